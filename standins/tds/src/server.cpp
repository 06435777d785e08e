// The server: its database prepared once, the listening socket, the accept loop with a thread per
// connection (session.cpp), and the faults and received calls that tests set and read.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "session.h"

namespace tds_standin {

// Prepares the SQLite database, listens on a loopback address and runs a Session on its own thread
// for each accepted connection. The constructor checks the options, fills a new database, binds
// the socket and starts accept_loop last. serve runs a session and marks its entry in conns as
// finished; reap or stop then joins the thread and closes the socket. The mutex mu guards conns,
// which the accepting and serving threads share. The fault setters store their targets in lower
// case, the form that matches compares against.
extern const char* const kSchemaSql;

// Tells whether a fault applies to a call; the target must already be in lower case. Procedure Foo
// meets the targets foo and dbo.foo, while the statement test is a plain substring search: the
// target order also hits a text that reads from orders.
bool matches(const Fault& f, const std::string& procedure, const std::string& statement) {
  std::string t = f.target;
  std::string p = lower(procedure);
  if (!p.empty() && (p == t || "dbo." + p == t)) return true;
  return !statement.empty() && lower(statement).find(t) != std::string::npos;
}

// Body of a connection's thread. An exception leaving it would end the whole process, so those
// caught here end just this connection.
void Server::Impl::serve(int fd, int spid) {
  try {
    Session s(*this, fd, spid);
    s.run();
  } catch (const Disconnect&) {
  } catch (const std::exception&) {
  }
  ::shutdown(fd, SHUT_RDWR);
  // The socket is shut down but not closed: until the thread is joined the descriptor must stay
  // taken, or a new connection could get the same number and be marked finished in its place.
  std::lock_guard lock(mu);
  for (auto& c : conns) {
    if (c.fd == fd) c.finished = true;
  }
}

void Server::Impl::reap() {
  std::list<Conn> done;
  {
    std::lock_guard lock(mu);
    for (auto it = conns.begin(); it != conns.end();) {
      if (it->finished) {
        auto next = std::next(it);
        done.splice(done.end(), conns, it);
        it = next;
      } else {
        ++it;
      }
    }
  }
  for (auto& c : done) {
    c.thread.join();
    ::close(c.fd);
  }
}

void Server::Impl::accept_loop() {
  while (!stopping) {
    int fd = ::accept(listen_fd, nullptr, nullptr);
    if (fd < 0) {
      if (stopping) break;
      continue;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    reap();
    // Held until the thread is stored in its entry: serve takes the same lock at its end, so even
    // a session that ends at once finds a complete entry to mark.
    std::lock_guard lock(mu);
    conns.push_back({fd, {}, false});
    int spid = next_spid++;
    conns.back().thread = std::thread([this, fd, spid] { serve(fd, spid); });
  }
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  auto& o = impl_->options;
  if (o.db_path.empty()) throw std::runtime_error("no database file given");
  if (o.login.empty()) throw std::runtime_error("no login given");
  in_addr listen_on{};
  if (::inet_pton(AF_INET, o.listen.c_str(), &listen_on) != 1)
    throw std::runtime_error("not an IPv4 address: " + o.listen);
  // Logins travel unencrypted, so the server stays on the loopback network.
  if ((ntohl(listen_on.s_addr) >> 24) != 127)
    throw std::runtime_error("only loopback addresses (127.x.x.x) are served: " + o.listen);
  // Asked before the open, which creates a missing file. An existing database keeps its contents,
  // and the schema and seed file are skipped.
  bool fresh = !std::filesystem::exists(o.db_path);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(o.db_path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + o.db_path + ": " + msg);
  }
  try {
    if (fresh) {
      sql_exec(db, kSchemaSql);
      if (!o.seed_file.empty()) {
        std::string seed;
        {
          std::FILE* f = std::fopen(o.seed_file.c_str(), "rb");
          if (!f) throw std::runtime_error("cannot read " + o.seed_file);
          char buf[65536];
          std::size_t got;
          while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) seed.append(buf, got);
          std::fclose(f);
        }
        sql_exec(db, seed);
      }
    }
    sql_exec(db, "PRAGMA journal_mode = WAL");
  } catch (const SqlError& e) {
    sqlite3_close(db);
    // A half-prepared file would count as existing at the next start and get neither schema nor
    // seed, so it is removed.
    if (fresh) std::filesystem::remove(o.db_path);
    throw std::runtime_error(std::string("cannot prepare the database: ") + e.what());
  } catch (...) {
    sqlite3_close(db);
    if (fresh) std::filesystem::remove(o.db_path);
    throw;
  }
  sqlite3_close(db);

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(o.port);
  addr.sin_addr = listen_on;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    std::string msg = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error("cannot listen on " + o.listen + ":" + std::to_string(o.port) + ": " + msg);
  }
  // With port 0 the system picks a free port; getsockname tells which, and port() returns it.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  impl_->listen_fd = fd;
  impl_->port = ntohs(addr.sin_port);
  impl_->acceptor = std::thread([this] { impl_->accept_loop(); });
}

Server::~Server() {
  stop();
}

void Server::stop() {
  // The exchange lets one caller do the work; later calls, the destructor's included, return at
  // once.
  if (!impl_ || impl_->stopping.exchange(true)) return;
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  ::close(impl_->listen_fd);
  // Once the acceptor has ended no connection can be added, so the loops below reach them all.
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  {
    std::lock_guard lock(impl_->mu);
    for (auto& c : impl_->conns) ::shutdown(c.fd, SHUT_RDWR);
  }
  // Joined without holding mu: serve needs it to mark its entry, so keeping it here would
  // deadlock.
  for (auto& c : impl_->conns) {
    c.thread.join();
    ::close(c.fd);
  }
  impl_->conns.clear();
}

std::uint16_t Server::port() const {
  return impl_->port;
}
const ServerOptions& Server::options() const {
  return impl_->options;
}

void Server::fail(const std::string& target, int number, const std::string& text) {
  impl_->add_fault({Fault::Fail, lower(target), number, text, {}, {}});
}
void Server::fail_bulk_rows(const std::string& table, int number, const std::string& text) {
  impl_->add_fault({Fault::FailBulkRows, lower(table), number, text, {}, {}});
}
void Server::null_outputs(const std::string& procedure) {
  impl_->add_fault({Fault::NullOutputs, lower(procedure), 0, {}, {}, {}});
}
void Server::delay(const std::string& target, std::chrono::milliseconds how_long) {
  impl_->add_fault({Fault::Delay, lower(target), 0, {}, how_long, {}});
}
void Server::drop_connection(const std::string& target, DropPoint point) {
  impl_->add_fault({Fault::Drop, lower(target), 0, {}, {}, point});
}
void Server::leave_transaction_open(const std::string& procedure) {
  impl_->add_fault({Fault::LeaveTransactionOpen, lower(procedure), 0, {}, {}, {}});
}
void Server::clear_faults() {
  std::lock_guard lock(impl_->mu);
  impl_->faults.clear();
}
// The copy is made under the lock; calls recorded later do not show up in it.
std::vector<ReceivedCall> Server::calls() const {
  std::lock_guard lock(impl_->mu);
  return impl_->calls;
}
std::int64_t Server::logins() const {
  return impl_->logins;
}
std::int64_t Server::open_sessions() const {
  return impl_->open_sessions;
}
std::int64_t Server::open_transactions() const {
  return impl_->open_transactions;
}
void Server::clear_calls() {
  std::lock_guard lock(impl_->mu);
  impl_->calls.clear();
}

}  // namespace tds_standin
