// Sockets, sessions and the requests of the protocol: login, batches, RPC, transactions, bulk load.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <list>
#include <mutex>
#include <thread>

#include "internal.h"

namespace tds_standin {

extern const char* const kSchemaSql;

namespace {

constexpr std::uint8_t kPktBatch = 0x01, kPktRpc = 0x03, kPktReply = 0x04, kPktAttention = 0x06,
                       kPktBulk = 0x07, kPktTm = 0x0E, kPktLogin = 0x10, kPktPrelogin = 0x12;

// The peer went away, or a fault asks the server to behave as if it had.
struct Disconnect {};

struct Fault {
  enum Kind { Fail, NullOutputs, Delay, Drop } kind;
  std::string target;  // lower case
  int number = 0;
  std::string text;
  std::chrono::milliseconds how_long{0};
  DropPoint point = DropPoint::BeforeAnswer;
};

bool matches(const Fault& f, const std::string& procedure, const std::string& statement) {
  std::string t = f.target;
  std::string p = lower(procedure);
  if (!p.empty() && (p == t || "dbo." + p == t)) return true;
  return !statement.empty() && lower(statement).find(t) != std::string::npos;
}

// Splits a statement into the few tokens the EXEC forms need.
struct Tok {
  enum Kind { Word, Var, Number, String, Punct } kind;
  std::string s;
};

std::vector<Tok> tokenize(const std::string& text) {
  std::vector<Tok> out;
  std::size_t i = 0;
  auto word_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '@') {
      std::size_t j = i + 1;
      while (j < text.size() && (word_char(text[j]) || text[j] == '@')) ++j;
      out.push_back({Tok::Var, text.substr(i, j - i)});
      i = j;
    } else if (c == '\'' || ((c == 'N' || c == 'n') && i + 1 < text.size() && text[i + 1] == '\'')) {
      std::size_t j = i + (c == '\'' ? 1 : 2);
      std::string s;
      for (;;) {
        if (j >= text.size())
          throw SqlError(105, "Unclosed quotation mark after the character string '" + s + "'.", 15);
        if (text[j] == '\'') {
          if (j + 1 < text.size() && text[j + 1] == '\'') {
            s += '\'';
            j += 2;
            continue;
          }
          ++j;
          break;
        }
        s += text[j++];
      }
      out.push_back({Tok::String, s});
      i = j;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
      std::size_t j = i + 1;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
      out.push_back({Tok::Number, text.substr(i, j - i)});
      i = j;
    } else if (word_char(c) || c == '[') {
      std::size_t j = i;
      while (j < text.size() && (word_char(text[j]) || text[j] == '.' || text[j] == '[' || text[j] == ']'))
        ++j;
      out.push_back({Tok::Word, text.substr(i, j - i)});
      i = j;
    } else if (std::strchr(",;()=", c)) {
      out.push_back({Tok::Punct, std::string(1, c)});
      ++i;
    } else {
      throw SqlError(102, "Incorrect syntax near '" + std::string(1, c) + "'.", 15);
    }
  }
  return out;
}

std::string bare_table(std::string name) {
  std::string l = lower(name);
  for (std::string_view prefix : {"dbo.", "[dbo]."}) {
    if (l.starts_with(prefix)) {
      name = name.substr(prefix.size());
      l = l.substr(prefix.size());
    }
  }
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  return name;
}

SqlError syntax_near(const std::string& folded) {
  auto sp = folded.find(' ');
  return SqlError(102, "Incorrect syntax near '" + folded.substr(0, sp) + "'.", 15);
}

bool same_name(const std::string& a, const std::string& b) {
  return lower(a) == lower(b);
}

// Whether an argument of type `given` may be passed where `wanted` is declared. Varchar of size 0
// stands for a varchar of any size.
bool type_fits(const TypeDecl& given, const TypeDecl& wanted) {
  if (wanted.type == Sql::VarChar && wanted.size == 0) return given.type == Sql::VarChar;
  return given == wanted;
}

SqlError type_clash(const TypeDecl& given, const TypeDecl& wanted, const std::string& name) {
  return SqlError(206,
                  "Operand type clash: " + given.text() + " is incompatible with " + wanted.text() +
                      " (parameter " + name + ")",
                  16);
}

bool literal_fits(const Value& v, const TypeDecl& wanted) {
  if (v.is_null()) return true;
  if (wanted.is_integer()) return v.kind == Value::Int;
  if (wanted.is_text()) return v.kind == Value::Text;
  if (wanted.is_binary()) return v.kind == Value::Bytes;
  return false;
}

struct TableColumn {
  std::string name;
  TypeDecl type;
  bool nullable = true;
  bool identity = false;
  Value default_value;
  bool has_default = false;
};

std::vector<TableColumn> table_columns(sqlite3* db, const std::string& table) {
  std::vector<TableColumn> cols;
  std::string name = bare_table(table);
  // The name goes into statement texts later, so it must be a plain identifier of an existing table.
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
      }))
    throw SqlError(208, "Invalid object name '" + table + "'.");
  Stmt st(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)");
  st.bind(1, Value::text(name));
  int pks = 0;
  while (st.step()) {
    TableColumn c;
    c.name = *st.column(0).as_text();
    std::string type = *st.column(1).as_text();
    c.type = parse_type(type).value_or(TypeDecl{Sql::VarChar, kMax});
    if (lower(type) == "text") c.type = {Sql::VarChar, kMax};
    c.nullable = st.column(2).i == 0;
    c.identity = st.column(4).i > 0 && lower(type) == "integer";
    pks += st.column(4).i > 0 ? 1 : 0;
    Value d = st.column(3);
    if (!d.is_null()) {
      c.has_default = true;
      c.default_value = [&] {
        Stmt ev(db, "SELECT " + *d.as_text());
        return ev.step() ? ev.column(0) : Value::null();
      }();
    }
    cols.push_back(std::move(c));
  }
  if (pks > 1) {
    for (auto& c : cols) c.identity = false;
  }
  if (cols.empty()) throw SqlError(208, "Invalid object name '" + table + "'.");
  return cols;
}

struct PendingBulk {
  std::string table;
  std::vector<std::string> columns;
};

}  // namespace

// ---- server state ---------------------------------------------------------------------------

struct Server::Impl {
  ServerOptions options;
  int listen_fd = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::thread acceptor;

  std::mutex mu;  // guards everything below
  std::vector<Fault> faults;
  std::vector<ReceivedCall> calls;
  struct Conn {
    int fd;
    std::thread thread;
    bool finished = false;
  };
  std::list<Conn> conns;
  int next_spid = 51;

  void accept_loop();
  void serve(int fd, int spid);
  void reap();

  std::optional<Fault> find_fault(Fault::Kind kind, const std::string& procedure,
                                  const std::string& statement) {
    std::lock_guard lock(mu);
    for (const auto& f : faults) {
      if (f.kind == kind && matches(f, procedure, statement)) return f;
    }
    return std::nullopt;
  }
  void record(ReceivedCall call) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(call));
  }
};

namespace {

// One client connection.
class Session {
 public:
  Session(Server::Impl& server, int fd, int spid) : srv_(server), fd_(fd), spid_(spid) {}
  ~Session() {
    if (db_) {
      // A connection that goes away inside a transaction leaves nothing of it behind.
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close_v2(db_);
    }
  }
  void run();

 private:
  Server::Impl& srv_;
  int fd_;
  int spid_;
  sqlite3* db_ = nullptr;
  bool logged_in_ = false;
  bool tds71_ = false;
  Response response() const {
    Response r;
    r.tds71 = tds71_;
    return r;
  }
  std::size_t packet_size_ = 4096;
  std::uint8_t packet_id_ = 1;
  std::uint64_t tran_counter_ = 0;
  Bytes tran_;  // descriptor of the open transaction, empty when none
  std::optional<PendingBulk> bulk_;
  std::map<std::int32_t, std::pair<std::string, std::string>> prepared_;  // handle -> (defs, statement)
  std::int32_t next_handle_ = 1;

  // Reads a message; a bulk-load message stops after its first packet so that the load streams.
  bool read_message(std::uint8_t& type, Bytes& data);
  bool read_packet(std::uint8_t& type, Bytes& data);
  void read_exact(void* p, std::size_t n);
  void send(const Bytes& payload);
  void finish(Response& r, bool rpc);

  void prelogin(const Bytes& data);
  bool login(const Bytes& data);
  void batch(const Bytes& data);
  void rpc(const Bytes& data);
  void transaction(const Bytes& data);
  // The connection's one transaction, shared by batch statements and transaction-manager requests.
  void begin_transaction(Response& r);
  void end_transaction(Response& r, bool commit);
  void bulk_load(Bytes& data, bool complete);

  // Text execution shared by batches and sp_executesql. `vars` holds the sp_executesql parameters.
  struct Var {
    TypeDecl type;
    Value value;
    bool output = false;
    bool local = false;
  };
  using Vars = std::vector<std::pair<std::string, Var>>;
  void run_text(const std::string& text, const std::vector<ParamDef>& defs, Vars& vars, bool in_proc,
                Response& r, ReceivedCall& call);
  void run_exec(const std::vector<Tok>& toks, Vars& vars, bool in_proc, Response& r, ReceivedCall& call);
  void call_procedure(const Procedure& p, std::vector<std::optional<Arg>>& args, std::vector<Value>& outs,
                      std::vector<ResultSet>& results, ReceivedCall& call);
  void sp_executesql(const std::string& stmt, const std::string& defs, std::vector<Arg>& values, Response& r,
                     ReceivedCall& call);
  void before_answer(const std::string& procedure, const std::string& statement);
  bool wait_or_attention(std::chrono::milliseconds how_long);
  bool cancelled_ = false;
};

void Session::read_exact(void* p, std::size_t n) {
  auto c = static_cast<std::uint8_t*>(p);
  while (n > 0) {
    ssize_t got = ::recv(fd_, c, n, 0);
    if (got <= 0) throw Disconnect{};
    c += got;
    n -= static_cast<std::size_t>(got);
  }
}

bool Session::read_packet(std::uint8_t& type, Bytes& data) {
  std::uint8_t h[8];
  read_exact(h, 8);
  std::size_t len = (static_cast<std::size_t>(h[2]) << 8) | h[3];
  if (len < 8) throw Disconnect{};
  std::size_t at = data.size();
  data.resize(at + len - 8);
  read_exact(data.data() + at, len - 8);
  type = h[0];
  return h[1] & 0x01;
}

bool Session::read_message(std::uint8_t& type, Bytes& data) {
  data.clear();
  bool last = read_packet(type, data);
  if (type == kPktBulk) return last;
  std::uint8_t next = 0;
  while (!last) last = read_packet(next, data);
  return true;
}

void Session::send(const Bytes& payload) {
  std::size_t body = packet_size_ - 8;
  std::size_t off = 0;
  Bytes pkt;
  do {
    std::size_t n = std::min(body, payload.size() - off);
    bool last = off + n == payload.size();
    pkt.assign(8, 0);
    pkt[0] = kPktReply;
    pkt[1] = last ? 0x01 : 0x00;
    pkt[2] = static_cast<std::uint8_t>((n + 8) >> 8);
    pkt[3] = static_cast<std::uint8_t>(n + 8);
    pkt[4] = static_cast<std::uint8_t>(spid_ >> 8);
    pkt[5] = static_cast<std::uint8_t>(spid_);
    pkt[6] = packet_id_++;
    pkt.insert(pkt.end(), payload.begin() + static_cast<std::ptrdiff_t>(off),
               payload.begin() + static_cast<std::ptrdiff_t>(off + n));
    const std::uint8_t* p = pkt.data();
    std::size_t left = pkt.size();
    while (left > 0) {
      ssize_t sent = ::send(fd_, p, left, MSG_NOSIGNAL);
      if (sent <= 0) throw Disconnect{};
      p += sent;
      left -= static_cast<std::size_t>(sent);
    }
    off += n;
  } while (off < payload.size());
}

// Ends an answer: the last DONE of a message carries no "more" bit. Every answer ends in a DONE
// token (13 bytes, 9 under TDS 7.1); a batch ends with DONE, an RPC with DONEPROC.
void Session::finish(Response& r, bool rpc) {
  auto& b = r.w.b;
  const std::size_t n = tds71_ ? 9 : 13;
  if (cancelled_) {
    b.clear();
    r.error = false;
    r.done(kDone, kDoneAttn, 0);
    cancelled_ = false;
  } else if (b.size() >= n && b[b.size() - n] == (rpc ? kDoneProc : kDone)) {
    b[b.size() - n + 1] &= static_cast<std::uint8_t>(~kDoneMore);
  } else {
    r.done(kDone, 0, 0);
  }
  send(b);
}

void Session::run() {
  std::uint8_t type = 0;
  Bytes data;
  for (;;) {
    bool complete = read_message(type, data);
    if (type == kPktPrelogin && !logged_in_) {
      prelogin(data);
    } else if (type == kPktLogin && !logged_in_) {
      if (!login(data)) return;
    } else if (!logged_in_) {
      return;
    } else if (type == kPktAttention) {
      Response r = response();
      r.done(kDone, kDoneAttn, 0);
      send(r.w.b);
    } else if (type == kPktBatch) {
      batch(data);
    } else if (type == kPktRpc) {
      rpc(data);
    } else if (type == kPktTm) {
      transaction(data);
    } else if (type == kPktBulk) {
      bulk_load(data, complete);
    } else {
      return;
    }
  }
}

void Session::prelogin(const Bytes&) {
  Writer w;
  const std::uint8_t version[6] = {16, 0, 0x0F, 0xA0, 0, 0};
  struct Opt {
    std::uint8_t token;
    Bytes data;
  };
  // Encryption 0x02: not supported, so the client stays on plain TCP.
  std::vector<Opt> opts = {
      {0x00, Bytes(version, version + 6)}, {0x01, {0x02}}, {0x02, {0x00}}, {0x03, {}}, {0x04, {0x00}}};
  std::size_t off = opts.size() * 5 + 1;
  for (const auto& o : opts) {
    w.u8(o.token);
    w.u8(static_cast<std::uint8_t>(off >> 8));
    w.u8(static_cast<std::uint8_t>(off));
    w.u8(static_cast<std::uint8_t>(o.data.size() >> 8));
    w.u8(static_cast<std::uint8_t>(o.data.size()));
    off += o.data.size();
  }
  w.u8(0xFF);
  for (const auto& o : opts) w.raw(o.data.data(), o.data.size());
  send(w.b);
}

bool Session::login(const Bytes& data) {
  Reader r(data.data(), data.size());
  r.u32();
  std::uint32_t version = r.u32();
  std::uint32_t packet = r.u32();
  r.take(24);
  auto field = [&](std::size_t at) -> std::pair<std::size_t, std::size_t> {
    Reader f(data.data() + at, 4);
    std::size_t off = f.u16();
    std::size_t len = f.u16();
    if (off + len * 2 > data.size()) throw Disconnect{};
    return {off, len};
  };
  auto text = [&](std::size_t at) {
    auto [off, len] = field(at);
    Reader f(data.data() + off, len * 2);
    return f.ucs2(len);
  };
  if (data.size() < 94) throw Disconnect{};
  std::string user = text(40);
  auto [poff, plen] = field(44);
  std::u16string pw(plen, u'\0');
  for (std::size_t i = 0; i < plen * 2; ++i) {
    std::uint8_t b = data[poff + i] ^ 0xA5;
    b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
    if (i % 2 == 0) {
      pw[i / 2] = b;
    } else {
      pw[i / 2] = static_cast<char16_t>(pw[i / 2] | (b << 8));
    }
  }
  std::string password = utf16_to_utf8(pw);
  std::string database = text(68);

  Response resp = response();
  std::uint32_t ack_version = 0x74000004;
  // The client names its version little-endian; LOGINACK answers in network order.
  if (version < 0x71000000) {
    resp.error_token(SqlError(18452, "Login failed. The login is from an unsupported TDS version.", 14));
    resp.done(kDone, kDoneError, 0);
    send(resp.w.b);
    return false;
  }
  if (version < 0x72000000) {
    ack_version = 0x71000001;
    tds71_ = true;
    resp.tds71 = true;
  } else if (version < 0x73000000) {
    ack_version = 0x72090002;
  } else if (version < 0x74000000) {
    ack_version = 0x730B0003;
  }
  if (user != srv_.options.login || password != srv_.options.password) {
    resp.error_token(SqlError(18456, "Login failed for user '" + user + "'.", 14));
    resp.done(kDone, kDoneError, 0);
    send(resp.w.b);
    return false;
  }
  if (!database.empty() && !same_name(database, srv_.options.database)) {
    resp.error_token(SqlError(
        4060, "Cannot open database \"" + database + "\" requested by the login. The login failed.", 11));
    resp.error_token(SqlError(18456, "Login failed for user '" + user + "'.", 14));
    resp.done(kDone, kDoneError, 0);
    send(resp.w.b);
    return false;
  }
  if (sqlite3_open_v2(srv_.options.db_path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    resp.error_token(
        SqlError(4060, "Cannot open database \"" + srv_.options.database + "\" requested by the login.", 11));
    resp.done(kDone, kDoneError, 0);
    send(resp.w.b);
    return false;
  }
  sqlite3_busy_timeout(db_, 30000);
  sql_exec(db_, "PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
  if (packet >= 512 && packet <= 32767) packet_size_ = packet;

  resp.envchange_text(1, srv_.options.database, "master");
  resp.envchange_bytes(7, Bytes(kCollation, kCollation + 5), {});
  resp.envchange_text(2, "us_english", "");
  resp.info(5701, "Changed database context to '" + srv_.options.database + "'.");
  Writer ack;
  ack.u8(1);
  for (int k = 3; k >= 0; --k) ack.u8(static_cast<std::uint8_t>(ack_version >> (8 * k)));
  ack.bvarchar("paczki-tds-server");
  ack.u8(16);
  ack.u8(0);
  ack.u8(0x0F);
  ack.u8(0xA0);
  resp.w.u8(0xAD);
  resp.w.u16(static_cast<std::uint16_t>(ack.b.size()));
  resp.w.raw(ack.b.data(), ack.b.size());
  resp.envchange_text(4, std::to_string(packet_size_), std::to_string(packet_size_));
  resp.done(kDone, 0, 0);
  send(resp.w.b);
  logged_in_ = true;
  return true;
}

// Requests carry ALL_HEADERS from TDS 7.2 on.
void skip_all_headers(Reader& r) {
  std::uint32_t total = r.u32();
  if (total < 4) throw Disconnect{};
  r.take(total - 4);
}

bool Session::wait_or_attention(std::chrono::milliseconds how_long) {
  auto until = std::chrono::steady_clock::now() + how_long;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) {
      std::uint8_t type = 0;
      Bytes data;
      read_message(type, data);
      if (type == kPktAttention) return true;
    }
  }
}

// Faults that act before a statement or procedure answers.
void Session::before_answer(const std::string& procedure, const std::string& statement) {
  if (auto f = srv_.find_fault(Fault::Delay, procedure, statement)) {
    if (wait_or_attention(f->how_long)) {
      cancelled_ = true;
      throw SqlError(0, "cancelled");
    }
  }
  if (auto f = srv_.find_fault(Fault::Drop, procedure, statement); f && f->point == DropPoint::BeforeAnswer)
    throw Disconnect{};
  if (auto f = srv_.find_fault(Fault::Fail, procedure, statement)) throw SqlError(f->number, f->text);
}

void Session::batch(const Bytes& data) {
  Reader r(data.data(), data.size());
  if (!tds71_) skip_all_headers(r);
  std::string text = r.ucs2(r.left() / 2);
  ReceivedCall call{"batch", "", "", fold_space(text), {}, 0};
  Response resp = response();
  Vars vars;
  try {
    run_text(text, {}, vars, false, resp, call);
  } catch (const SqlError& e) {
    if (!cancelled_) {
      resp.error_token(e);
      resp.done(kDone, 0, 0);
    }
  }
  srv_.record(std::move(call));
  finish(resp, false);
}

void Session::run_text(const std::string& text, const std::vector<ParamDef>& defs, Vars& vars, bool in_proc,
                       Response& r, ReceivedCall& call) {
  std::string folded = fold_space(text);
  std::string l = lower(folded);
  std::uint8_t done_token = in_proc ? kDoneInProc : kDone;

  std::vector<std::string> positional;
  if (const Statement* st = find_statement(folded, positional)) {
    call.procedure = "";
    std::vector<ParamDef> renamed = defs;
    for (auto& d : renamed) {
      for (std::size_t k = 0; k < positional.size(); ++k) {
        if (lower(d.name) == "@p" + std::to_string(k + 1)) d.name = positional[k];
      }
    }
    for (auto& v : vars) {
      for (std::size_t k = 0; k < positional.size(); ++k) {
        if (lower(v.first) == "@p" + std::to_string(k + 1)) v.first = positional[k];
      }
    }
    const std::vector<ParamDef>& defs_seen = renamed;
    if (!(st->params_optional && defs_seen.empty())) {
      for (const auto& want : st->params) {
        auto it = std::find_if(defs_seen.begin(), defs_seen.end(),
                               [&](const ParamDef& d) { return same_name(d.name, want.name); });
        if (it == defs_seen.end())
          throw SqlError(137, "Must declare the scalar variable \"" + want.name + "\".", 15);
        if (!type_fits(it->type, want.type)) throw type_clash(it->type, want.type, want.name);
        if (it->output)
          throw SqlError(8162, "The formal parameter \"" + it->name +
                                   "\" was not declared as an OUTPUT parameter, but the actual parameter "
                                   "passed in requested output.");
      }
      for (const auto& d : defs_seen) {
        if (std::none_of(st->params.begin(), st->params.end(),
                         [&](const ParamDef& p) { return same_name(p.name, d.name); }))
          throw SqlError(8145, d.name + " is not a parameter for this statement.", 16);
      }
    }
    std::vector<Value> in;
    for (const auto& want : st->params) {
      auto it = std::find_if(vars.begin(), vars.end(),
                             [&](const auto& v) { return same_name(v.first, want.name); });
      in.push_back(it == vars.end() ? Value::null() : it->second.value);
    }
    before_answer(st->target, folded);
    std::vector<ResultSet> results;
    std::int64_t n = st->run(db_, in, results);
    for (const auto& rs : results) r.result(rs, in_proc);
    if (results.empty()) r.done(done_token, kDoneMore | kDoneCount, static_cast<std::uint64_t>(n));
    return;
  }

  // Session settings that clients send on their own.
  if (l.starts_with("set ") && l.find(';') == std::string::npos && !l.starts_with("set fmtonly")) {
    std::vector<std::string> words;
    for (std::size_t i = 0, j; i < l.size(); i = j + 1) {
      j = l.find(' ', i);
      if (j == std::string::npos) j = l.size();
      words.push_back(l.substr(i, j - i));
    }
    bool ok = (words.size() == 3 && (words[2] == "on" || words[2] == "off")) ||
              (words.size() == 3 && words[1] == "textsize") ||
              (words.size() >= 5 && words[1] == "transaction" && words[2] == "isolation") ||
              (words.size() == 3 && (words[1] == "language" || words[1] == "dateformat" ||
                                     words[1] == "datefirst" || words[1] == "lock_timeout"));
    if (!ok) throw syntax_near(folded);
    r.done(done_token, kDoneMore, 0);
    return;
  }
  if (l == "use " + lower(srv_.options.database) || l == "use [" + lower(srv_.options.database) + "]") {
    r.done(done_token, kDoneMore, 0);
    return;
  }
  if (l == "select @@trancount") {
    r.result(ResultSet{{{"", {Sql::Int, 0}, false}}, {{Value::integer(tran_.empty() ? 0 : 1)}}}, in_proc);
    return;
  }
  if (l == "select @@spid") {
    r.result(ResultSet{{{"", {Sql::SmallInt, 0}, false}}, {{Value::integer(spid_)}}}, in_proc);
    return;
  }

  // Bulk copy asks for a table's columns first, then announces the load.
  if (l.starts_with("set fmtonly on select * from ") && l.ends_with(" set fmtonly off")) {
    std::string table = folded.substr(29, folded.size() - 29 - 16);
    call.statement = folded;
    auto cols = table_columns(db_, table);
    std::vector<Column> meta;
    for (const auto& c : cols) meta.push_back({c.name, c.type, c.nullable, c.identity});
    r.colmetadata(meta);
    r.done(done_token, kDoneMore | kDoneCount, 0);
    return;
  }
  if (l.starts_with("insert bulk ")) {
    std::string rest = folded.substr(12);
    auto paren = rest.find('(');
    PendingBulk b;
    b.table = bare_table(fold_space(rest.substr(0, paren)));
    if (paren != std::string::npos) {
      auto close = rest.rfind(')');
      std::string list =
          rest.substr(paren + 1, close == std::string::npos ? std::string::npos : close - paren - 1);
      // "with (...)" options follow the list; the list ends at the parenthesis that closes it.
      int depth = 0;
      std::string cur;
      std::vector<std::string> items;
      for (std::size_t i = 0; i < list.size(); ++i) {
        char c = list[i];
        if (c == '(') ++depth;
        if (c == ')') {
          if (depth == 0) break;
          --depth;
        }
        if (c == ',' && depth == 0) {
          items.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      items.push_back(cur);
      for (auto item : items) {
        item = fold_space(item);
        std::string name;
        if (!item.empty() && item[0] == '[') {
          name = item.substr(1, item.find(']') - 1);
        } else {
          name = item.substr(0, item.find(' '));
        }
        if (!name.empty()) b.columns.push_back(name);
      }
    }
    table_columns(db_, b.table);
    before_answer(b.table, folded);
    bulk_ = b;
    r.done(done_token, kDoneMore, 0);
    return;
  }

  if (l == "begin tran" || l == "begin transaction" || l == "commit" || l == "commit tran" ||
      l == "commit transaction" || l == "rollback" || l == "rollback tran" || l == "rollback transaction") {
    if (l.starts_with("begin")) {
      if (tran_.empty()) begin_transaction(r);
    } else {
      end_transaction(r, l.starts_with("commit"));
    }
    r.done(done_token, kDoneMore, 0);
    return;
  }

  auto toks = tokenize(text);
  if (!toks.empty() && toks[0].kind == Tok::Word &&
      (lower(toks[0].s) == "exec" || lower(toks[0].s) == "execute" || lower(toks[0].s) == "declare")) {
    run_exec(toks, vars, in_proc, r, call);
    return;
  }
  throw syntax_near(folded);
}

// DECLARE @a type, ...; EXEC proc @p = @a [OUTPUT], ...; SELECT @a, ...
void Session::run_exec(const std::vector<Tok>& toks, Vars& vars, bool in_proc, Response& r,
                       ReceivedCall& call) {
  std::size_t i = 0;
  auto at_end = [&] { return i >= toks.size(); };
  auto is = [&](const char* punct) { return !at_end() && toks[i].kind == Tok::Punct && toks[i].s == punct; };
  auto word = [&](const char* w) { return !at_end() && toks[i].kind == Tok::Word && lower(toks[i].s) == w; };
  auto fail_here = [&]() -> SqlError {
    return SqlError(102, "Incorrect syntax near '" + (at_end() ? std::string(";") : toks[i].s) + "'.", 15);
  };
  auto find_var = [&](const std::string& name) {
    return std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return same_name(v.first, name); });
  };

  std::vector<std::string> locals;
  if (word("declare")) {
    ++i;
    for (;;) {
      if (at_end() || toks[i].kind != Tok::Var) throw fail_here();
      std::string name = toks[i++].s;
      if (word("as")) ++i;
      if (at_end() || toks[i].kind != Tok::Word) throw fail_here();
      std::string type = toks[i++].s;
      if (is("(")) {
        type += "(";
        ++i;
        while (!at_end() && !is(")")) type += toks[i++].s;
        if (!is(")")) throw fail_here();
        ++i;
        type += ")";
      }
      auto t = parse_type(type);
      if (!t)
        throw SqlError(2715,
                       "Column, parameter, or variable " + name + ": Cannot find data type " + type + ".");
      if (find_var(name) != vars.end())
        throw SqlError(134,
                       "The variable name '" + name +
                           "' has already been declared. Variable names must be unique within a query batch "
                           "or stored procedure.",
                       15);
      vars.push_back({name, Var{*t, Value::null(), false, true}});
      locals.push_back(name);
      if (is(",")) {
        ++i;
        continue;
      }
      break;
    }
    if (is(";")) ++i;
  }
  if (!(word("exec") || word("execute"))) throw fail_here();
  ++i;
  if (at_end() || toks[i].kind != Tok::Word) throw fail_here();
  std::string proc_name = toks[i++].s;
  const Procedure* proc = find_procedure(proc_name);
  if (!proc) throw SqlError(2812, "Could not find stored procedure '" + proc_name + "'.");
  call.procedure = proc->name;

  struct ExecArg {
    std::string param;
    std::string var;  // "" for a literal
    Value literal;
    bool output = false;
  };
  std::vector<ExecArg> eargs;
  while (!at_end() && !is(";") && !word("select")) {
    ExecArg a;
    if (toks[i].kind == Tok::Var && i + 1 < toks.size() && toks[i + 1].kind == Tok::Punct &&
        toks[i + 1].s == "=") {
      a.param = toks[i].s;
      i += 2;
    }
    if (at_end()) throw fail_here();
    const Tok& v = toks[i++];
    if (v.kind == Tok::Var) {
      a.var = v.s;
    } else if (v.kind == Tok::Number) {
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(v.s.data(), v.s.data() + v.s.size(), n);
      if (ec != std::errc() || end != v.s.data() + v.s.size())
        throw SqlError(8115, "Arithmetic overflow error converting expression to data type bigint.");
      a.literal = Value::integer(n);
    } else if (v.kind == Tok::String) {
      a.literal = Value::text(v.s);
    } else if (v.kind == Tok::Word && lower(v.s) == "null") {
      a.literal = Value::null();
    } else {
      --i;
      throw fail_here();
    }
    if (word("output") || word("out")) {
      a.output = true;
      ++i;
    }
    eargs.push_back(a);
    if (is(",")) {
      ++i;
      continue;
    }
    break;
  }
  if (is(";")) ++i;
  std::vector<std::string> selected;
  if (word("select")) {
    ++i;
    for (;;) {
      if (at_end() || toks[i].kind != Tok::Var) throw fail_here();
      if (find_var(toks[i].s) == vars.end())
        throw SqlError(137, "Must declare the scalar variable \"" + toks[i].s + "\".", 15);
      selected.push_back(toks[i++].s);
      if (is(",")) {
        ++i;
        continue;
      }
      break;
    }
    if (is(";")) ++i;
  }
  if (!at_end()) throw fail_here();

  // Bind the arguments to the procedure's parameters.
  std::vector<std::optional<Arg>> args(proc->params.size());
  std::vector<std::string> bound_var(proc->params.size());
  std::size_t position = 0;
  bool named = false;
  for (const auto& a : eargs) {
    std::size_t idx;
    if (!a.param.empty()) {
      named = true;
      auto it = std::find_if(proc->params.begin(), proc->params.end(),
                             [&](const ParamDef& d) { return same_name(d.name, a.param); });
      if (it == proc->params.end())
        throw SqlError(8145, a.param + " is not a parameter for procedure " + proc->name + ".");
      idx = static_cast<std::size_t>(it - proc->params.begin());
    } else {
      if (named)
        throw SqlError(
            119,
            "Must pass parameter number " + std::to_string(position + 1) +
                " and subsequent parameters as '@name = value'. After the form '@name = value' has been "
                "used, all subsequent parameters must be passed in the form '@name = value'.",
            15);
      idx = position++;
      if (idx >= proc->params.size())
        throw SqlError(8144, "Procedure or function " + proc->name + " has too many arguments specified.");
    }
    if (args[idx])
      throw SqlError(8143, "Parameter '" + proc->params[idx].name + "' was supplied multiple times.");
    Arg arg;
    arg.name = proc->params[idx].name;
    arg.output = a.output;
    if (!a.var.empty()) {
      auto v = find_var(a.var);
      if (v == vars.end()) throw SqlError(137, "Must declare the scalar variable \"" + a.var + "\".", 15);
      arg.type = v->second.type;
      arg.value = v->second.value;
      if (a.output && !v->second.local && !v->second.output)
        throw SqlError(8162, "The formal parameter \"" + a.var +
                                 "\" was not declared as an OUTPUT parameter, but the actual parameter "
                                 "passed in requested output.");
    } else {
      if (a.output)
        throw SqlError(179, "Cannot use the OUTPUT option when passing a constant to a stored procedure.",
                       15);
      arg.type_known = false;
      arg.value = a.literal;
    }
    args[idx] = arg;
    bound_var[idx] = a.var;
  }

  std::vector<Value> outs;
  std::vector<ResultSet> results;
  call_procedure(*proc, args, outs, results, call);
  for (std::size_t k = 0; k < proc->params.size(); ++k) {
    if (proc->params[k].output && args[k]->output && !bound_var[k].empty()) {
      auto v = find_var(bound_var[k]);
      v->second.value = convert_to(outs[k], v->second.type);
    }
  }
  for (const auto& rs : results) r.result(rs, true);
  if (!in_proc) {
    r.return_status(0);
    r.done(kDoneProc, kDoneMore, 0);
  }
  if (!selected.empty()) {
    ResultSet rs;
    std::vector<Value> row;
    for (const auto& name : selected) {
      auto v = find_var(name);
      rs.columns.push_back({"", v->second.type, true, false});
      row.push_back(v->second.value);
    }
    rs.rows.push_back(std::move(row));
    r.result(rs, in_proc);
  } else if (in_proc) {
    r.done(kDoneInProc, kDoneMore, 0);
  }
}

// Checks the arguments against the definition and runs the procedure.
void Session::call_procedure(const Procedure& p, std::vector<std::optional<Arg>>& args,
                             std::vector<Value>& outs, std::vector<ResultSet>& results, ReceivedCall& call) {
  std::vector<Value> in(p.params.size());
  for (std::size_t k = 0; k < p.params.size(); ++k) {
    const ParamDef& def = p.params[k];
    if (!args[k])
      throw SqlError(201, "Procedure or function '" + p.name + "' expects parameter '" + def.name +
                              "', which was not supplied.");
    const Arg& a = *args[k];
    if (a.type_known ? !type_fits(a.type, def.type) : !literal_fits(a.value, def.type))
      throw type_clash(a.type_known ? a.type : def.type, def.type, def.name);
    if (def.output && !a.output)
      throw SqlError(8162, "The formal parameter \"" + def.name +
                               "\" was declared as an OUTPUT parameter, but the actual parameter passed in "
                               "did not request output.");
    if (!def.output && a.output)
      throw SqlError(8162, "The formal parameter \"" + def.name +
                               "\" was not declared as an OUTPUT parameter, but the actual parameter passed "
                               "in requested output.");
    in[k] = convert_to(a.value, def.type);
  }
  call.procedure = p.name;
  call.params.clear();
  for (std::size_t k = 0; k < p.params.size(); ++k) {
    const Arg& a = *args[k];
    call.params.push_back({p.params[k].name, a.type_known ? a.type.text() : p.params[k].type.text(), a.output,
                           a.value.as_text()});
  }
  before_answer(p.name, call.statement);
  outs.assign(p.params.size(), Value::null());
  p.run(db_, in, outs, results);
  if (srv_.find_fault(Fault::NullOutputs, p.name, "")) {
    for (auto& o : outs) o = Value::null();
  }
  for (std::size_t k = 0; k < p.params.size(); ++k) outs[k] = convert_to(outs[k], p.params[k].type);
}

void Session::sp_executesql(const std::string& stmt, const std::string& defs_text, std::vector<Arg>& values,
                            Response& r, ReceivedCall& call) {
  std::vector<ParamDef> defs = parse_param_defs(defs_text);
  call.statement = fold_space(stmt);
  bool by_name = std::any_of(values.begin(), values.end(), [](const Arg& a) { return !a.name.empty(); });
  if (values.size() > defs.size())
    throw SqlError(8144, "Procedure or function has too many arguments specified.");
  Vars vars;
  for (std::size_t k = 0; k < defs.size(); ++k) {
    const ParamDef& d = defs[k];
    const Arg* a = nullptr;
    if (by_name) {
      for (const auto& v : values) {
        if (same_name(v.name, d.name)) a = &v;
      }
    } else if (k < values.size()) {
      a = &values[k];
    }
    if (!a)
      throw SqlError(8178, "The parameterized query '(" + fold_space(defs_text) + ")" + call.statement +
                               "' expects the parameter '" + d.name + "', which was not supplied.");
    if (!type_fits(a->type, d.type)) throw type_clash(a->type, d.type, d.name);
    vars.push_back({d.name, Var{d.type, convert_to(a->value, d.type), d.output, false}});
    call.params.push_back({d.name, d.type.text(), d.output, a->value.as_text()});
  }
  run_text(stmt, defs, vars, true, r, call);
}

void Session::rpc(const Bytes& data) {
  Reader rd(data.data(), data.size());
  if (!tds71_) skip_all_headers(rd);
  std::uint16_t len = rd.u16();
  std::string name;
  if (len == 0xFFFF) {
    switch (rd.u16()) {
      case 10:
        name = "sp_executesql";
        break;
      case 11:
        name = "sp_prepare";
        break;
      case 12:
        name = "sp_execute";
        break;
      case 13:
        name = "sp_prepexec";
        break;
      case 15:
        name = "sp_unprepare";
        break;
      default:
        name = "sp_unknown";
        break;
    }
  } else {
    name = rd.ucs2(len);
  }
  rd.u16();
  std::vector<Arg> args;
  std::vector<WireType> wire;
  Response resp = response();
  ReceivedCall call{"rpc", name, "", "", {}, 0};
  try {
    while (!rd.done()) {
      std::uint8_t peek = *rd.pos();
      if (peek == 0x80 || peek == 0xFF)
        break;  // a second RPC in the same message is not used by clients here
      Arg a;
      a.name = rd.bvarchar();
      std::uint8_t status = rd.u8();
      a.output = status & 0x01;
      WireType t = read_type_info(rd, false);
      a.type = t.decl();
      a.value = read_value(rd, t, false);
      args.push_back(std::move(a));
      wire.push_back(t);
    }
    std::string l = lower(name);
    if (l.starts_with("dbo.")) l = l.substr(4);
    if (l == "sp_executesql" || l == "sp_prepexec" || l == "sp_execute") {
      std::string stmt, defs;
      std::vector<Arg> values;
      std::int32_t handle = 0;
      auto text_arg = [&](std::size_t k, const char* pname) {
        if (k >= args.size() || !args[k].type.is_text() || !args[k].type.is_wide())
          throw SqlError(214, "Procedure expects parameter '" + std::string(pname) +
                                  "' of type 'ntext/nchar/nvarchar'.");
        return args[k].value.as_text().value_or("");
      };
      if (l == "sp_executesql") {
        stmt = text_arg(0, "@statement");
        if (args.size() > 1) defs = text_arg(1, "@params");
        values.assign(args.begin() + std::min<std::ptrdiff_t>(2, static_cast<std::ptrdiff_t>(args.size())),
                      args.end());
      } else if (l == "sp_prepexec") {
        defs = text_arg(1, "@params");
        stmt = text_arg(2, "@stmt");
        handle = next_handle_++;
        prepared_[handle] = {defs, stmt};
        values.assign(args.begin() + 3, args.end());
      } else {
        if (args.empty() || args[0].value.kind != Value::Int)
          throw SqlError(8179, "Could not find prepared statement with handle 0.");
        auto it = prepared_.find(static_cast<std::int32_t>(args[0].value.i));
        if (it == prepared_.end())
          throw SqlError(
              8179, "Could not find prepared statement with handle " + std::to_string(args[0].value.i) + ".");
        defs = it->second.first;
        stmt = it->second.second;
        values.assign(args.begin() + 1, args.end());
      }
      for (auto& v : values) v.name.clear();
      sp_executesql(stmt, defs, values, resp, call);
      resp.return_status(0);
      if (l == "sp_prepexec") {
        resp.return_value(0, args[0].name, {Sql::Int, 0}, Value::integer(handle));
      }
      resp.done(kDoneProc, 0, 0);
    } else if (l == "sp_unprepare") {
      if (!args.empty()) prepared_.erase(static_cast<std::int32_t>(args[0].value.i));
      resp.return_status(0);
      resp.done(kDoneProc, 0, 0);
    } else {
      const Procedure* p = find_procedure(name);
      if (!p) throw SqlError(2812, "Could not find stored procedure '" + name + "'.");
      std::vector<std::optional<Arg>> bound(p->params.size());
      std::vector<std::size_t> from(p->params.size(), SIZE_MAX);
      bool by_name = std::any_of(args.begin(), args.end(), [](const Arg& a) { return !a.name.empty(); });
      for (std::size_t k = 0; k < args.size(); ++k) {
        std::size_t idx = k;
        if (by_name) {
          auto it = std::find_if(p->params.begin(), p->params.end(),
                                 [&](const ParamDef& d) { return same_name(d.name, args[k].name); });
          if (it == p->params.end())
            throw SqlError(8145, args[k].name + " is not a parameter for procedure " + p->name + ".");
          idx = static_cast<std::size_t>(it - p->params.begin());
        } else if (idx >= p->params.size()) {
          throw SqlError(8144, "Procedure or function " + p->name + " has too many arguments specified.");
        }
        bound[idx] = args[k];
        from[idx] = k;
      }
      call.statement = p->name;
      std::vector<Value> outs;
      std::vector<ResultSet> results;
      call_procedure(*p, bound, outs, results, call);
      for (const auto& rs : results) resp.result(rs, true);
      resp.return_status(0);
      for (std::size_t k = 0; k < p->params.size(); ++k) {
        if (p->params[k].output)
          resp.return_value(static_cast<std::uint16_t>(from[k]), args[from[k]].name, p->params[k].type,
                            outs[k]);
      }
      resp.done(kDoneProc, 0, 0);
    }
  } catch (const SqlError& e) {
    if (!cancelled_) {
      resp.error_token(e, name);
      resp.done(kDoneProc, 0, 0);
    }
  }
  if (call.procedure.empty() && call.statement.empty()) call.statement = name;
  srv_.record(std::move(call));
  finish(resp, true);
}

void Session::begin_transaction(Response& r) {
  sql_exec(db_, "BEGIN");
  tran_.assign(8, 0);
  ++tran_counter_;
  std::memcpy(tran_.data(), &tran_counter_, 8);
  r.envchange_bytes(8, tran_, {});
}

void Session::end_transaction(Response& r, bool commit) {
  if (tran_.empty())
    throw SqlError(commit ? 3902 : 3903,
                   commit ? "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."
                          : "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
  sql_exec(db_, commit ? "COMMIT" : "ROLLBACK");
  r.envchange_bytes(commit ? 9 : 10, {}, tran_);
  tran_.clear();
}

void Session::transaction(const Bytes& data) {
  Reader r(data.data(), data.size());
  if (!tds71_) skip_all_headers(r);
  std::uint16_t kind = r.u16();
  Response resp = response();
  ReceivedCall call{"transaction", "", "", "", {}, 0};
  try {
    if (kind == 5) {
      call.statement = "begin";
      r.u8();
      if (!r.done()) r.bvarchar();
      if (!tran_.empty()) throw SqlError(3902, "A transaction is already open on this connection.");
      begin_transaction(resp);
    } else if (kind == 7 || kind == 8) {
      bool commit = kind == 7;
      call.statement = commit ? "commit" : "rollback";
      // A fault aimed at "commit" or "rollback" answers that request with its error, the
      // transaction left as it was.
      if (auto f = srv_.find_fault(Fault::Fail, "", call.statement)) throw SqlError(f->number, f->text);
      if (!r.done()) r.bvarchar();
      std::uint8_t flags = r.done() ? 0 : r.u8();
      end_transaction(resp, commit);
      if (flags & 0x01) {
        r.u8();
        if (!r.done()) r.bvarchar();
        begin_transaction(resp);
      }
    } else {
      throw SqlError(8510, "This transaction request is not supported.");
    }
    resp.done(kDone, 0, 0);
  } catch (const SqlError& e) {
    resp.error_token(e);
    resp.done(kDone, 0, 0);
  }
  srv_.record(std::move(call));
  send(resp.w.b);
}

void Session::bulk_load(Bytes& data, bool complete) {
  Response resp = response();
  ReceivedCall call{"bulk", "", "", "", {}, 0};
  bool own_tran = false;
  bool savepoint = false;
  std::size_t pos = 0;
  bool drop = false;
  // The rows are inserted while the rest of the message is still arriving. A value cut by a packet
  // boundary makes the row start again once the next packet is in.
  auto more = [&] {
    if (complete)
      throw SqlError(4804,
                     "While reading current row from host, a premature end-of-message was encountered.");
    // The rows of the first packet are in by now, so a drop here has a half load to undo.
    if (drop) throw Disconnect{};
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(pos));
    pos = 0;
    std::uint8_t type = 0;
    complete = read_packet(type, data);
  };
  try {
    if (!bulk_)
      throw SqlError(4804,
                     "While reading current row from host, a premature end-of-message was encountered.");
    PendingBulk b = *bulk_;
    bulk_.reset();
    call.statement = b.table;
    auto f = srv_.find_fault(Fault::Drop, b.table, b.table);
    drop = f && f->point == DropPoint::MidBulk;
    auto cols = table_columns(db_, b.table);
    std::vector<WireType> types;
    std::vector<std::string> names;
    for (;;) {
      try {
        Reader r(data.data() + pos, data.size() - pos, true);
        if (r.u8() != 0x81) throw SqlError(4804, "The bulk load carries no column metadata.");
        std::size_t n = r.u16();
        types.clear();
        names.clear();
        for (std::size_t k = 0; k < n; ++k) {
          r.u32();
          r.u16();
          types.push_back(read_type_info(r, true));
          names.push_back(r.bvarchar());
        }
        pos = static_cast<std::size_t>(r.pos() - data.data());
        break;
      } catch (const NeedMore&) {
        more();
      }
    }
    std::size_t n = types.size();
    // Columns of the load map by name onto the table; an identity column takes no value from it.
    std::vector<int> target(n, -1);
    std::string insert_cols, marks;
    int bound = 0;
    std::vector<const TableColumn*> dest(n, nullptr);
    for (std::size_t k = 0; k < n; ++k) {
      std::string cname = k < b.columns.size() ? b.columns[k] : names[k];
      auto it = std::find_if(cols.begin(), cols.end(),
                             [&](const TableColumn& c) { return same_name(c.name, cname); });
      if (it == cols.end()) throw SqlError(207, "Invalid column name '" + cname + "'.");
      call.params.push_back({it->name, types[k].decl().text(), false, std::nullopt});
      if (it->identity) continue;
      dest[k] = &*it;
      target[k] = ++bound;
      insert_cols += (insert_cols.empty() ? "" : ", ") + std::string("\"") + it->name + "\"";
      marks += marks.empty() ? "?" : ", ?";
    }
    if (tran_.empty()) {
      sql_exec(db_, "BEGIN");
      own_tran = true;
    } else {
      sql_exec(db_, "SAVEPOINT bulk");
      savepoint = true;
    }
    // Rows go in sixteen at a time: one statement per row costs SQLite about as much as the row.
    constexpr std::size_t kBatch = 16;
    const std::string insert = "INSERT INTO \"" + bare_table(b.table) + "\" (" + insert_cols + ") VALUES ";
    std::string many = insert;
    for (std::size_t r = 0; r < kBatch; ++r) many += (r ? ", (" : "(") + marks + ")";
    Stmt one(db_, insert + "(" + marks + ")");
    Stmt batch(db_, many);
    struct Cell {
      bool text = false;
      std::string s;  // UTF-8, when text
      Value v;        // otherwise
    };
    const auto width = static_cast<std::size_t>(bound);
    std::vector<Cell> cells(kBatch * width);
    std::size_t held = 0;
    auto bind_rows = [&](Stmt& st, std::size_t first, std::size_t count) {
      for (std::size_t r = 0; r < count; ++r) {
        for (std::size_t c = 0; c < width; ++c) {
          const Cell& cell = cells[(first + r) * width + c];
          int at = static_cast<int>(r * width + c + 1);
          if (cell.text) {
            sqlite3_bind_text(st.get(), at, cell.s.data(), static_cast<int>(cell.s.size()), SQLITE_STATIC);
          } else {
            st.bind(at, cell.v);
          }
        }
      }
      st.step();
      sqlite3_reset(st.get());
    };
    std::int64_t rows = 0;
    for (;;) {
      if (complete && pos == data.size()) break;
      try {
        Reader r(data.data() + pos, data.size() - pos, true);
        std::uint8_t tok = r.u8();
        if (tok == 0xFD || tok == 0xFE || tok == 0xFF) break;
        if (tok != 0xD1) throw SqlError(4804, "Unexpected token in the bulk load.");
        Cell* row = &cells[held * width];
        for (std::size_t k = 0; k < n; ++k) {
          const WireType& t = types[k];
          int at = target[k];
          Cell* cell = at > 0 ? &row[at - 1] : nullptr;
          if (!t.plp && (t.id == 0xA7 || t.id == 0xAF)) {
            std::size_t len = r.u16();
            if (len == 0xFFFF) {
              if (cell) {
                cell->text = false;
                cell->v = dest[k]->has_default ? dest[k]->default_value : Value::null();
              }
              continue;
            }
            auto p = r.take(len);
            if (!cell) continue;
            const TypeDecl& ct = dest[k]->type;
            if (ct.size != kMax && ct.is_text() && len > static_cast<std::size_t>(ct.size))
              throw SqlError(4815, "Received an invalid column length from the bcp client for colid " +
                                       std::to_string(k + 1) + ".");
            cell->text = true;
            std::string_view raw(reinterpret_cast<const char*>(p), len);
            if (std::all_of(p, p + len, [](std::uint8_t c) { return c < 0x80; })) {
              cell->s.assign(raw);
            } else {
              cell->s = cp1250_to_utf8(raw);
            }
            continue;
          }
          Value v = read_value(r, t, true);
          if (!cell) continue;
          if (v.is_null() && dest[k]->has_default) v = dest[k]->default_value;
          cell->text = false;
          cell->v = std::move(v);
        }
        pos = static_cast<std::size_t>(r.pos() - data.data());
      } catch (const NeedMore&) {
        more();
        continue;
      }
      ++rows;
      if (++held == kBatch) {
        bind_rows(batch, 0, kBatch);
        held = 0;
      }
    }
    for (std::size_t r = 0; r < held; ++r) bind_rows(one, r, 1);
    while (!complete) {
      data.clear();
      pos = 0;
      std::uint8_t type = 0;
      complete = read_packet(type, data);
    }
    if (own_tran) sql_exec(db_, "COMMIT");
    if (savepoint) sql_exec(db_, "RELEASE bulk");
    call.rows = rows;
    resp.done(kDone, kDoneCount, static_cast<std::uint64_t>(rows));
  } catch (const SqlError& e) {
    if (own_tran) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    if (savepoint) sqlite3_exec(db_, "ROLLBACK TO bulk; RELEASE bulk", nullptr, nullptr, nullptr);
    // The answer waits for the end of the message the client is still sending.
    while (!complete) {
      data.clear();
      std::uint8_t type = 0;
      complete = read_packet(type, data);
    }
    resp.error_token(e);
    resp.done(kDone, 0, 0);
  }
  srv_.record(std::move(call));
  send(resp.w.b);
}

}  // namespace

// ---- Server ---------------------------------------------------------------------------------

void Server::Impl::serve(int fd, int spid) {
  try {
    Session s(*this, fd, spid);
    s.run();
  } catch (const Disconnect&) {
  } catch (const std::exception&) {
  }
  ::shutdown(fd, SHUT_RDWR);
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
  if (!impl_ || impl_->stopping.exchange(true)) return;
  ::shutdown(impl_->listen_fd, SHUT_RDWR);
  ::close(impl_->listen_fd);
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  {
    std::lock_guard lock(impl_->mu);
    for (auto& c : impl_->conns) ::shutdown(c.fd, SHUT_RDWR);
  }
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
  std::lock_guard lock(impl_->mu);
  impl_->faults.push_back({Fault::Fail, lower(target), number, text, {}, {}});
}
void Server::null_outputs(const std::string& procedure) {
  std::lock_guard lock(impl_->mu);
  impl_->faults.push_back({Fault::NullOutputs, lower(procedure), 0, {}, {}, {}});
}
void Server::delay(const std::string& target, std::chrono::milliseconds how_long) {
  std::lock_guard lock(impl_->mu);
  impl_->faults.push_back({Fault::Delay, lower(target), 0, {}, how_long, {}});
}
void Server::drop_connection(const std::string& target, DropPoint point) {
  std::lock_guard lock(impl_->mu);
  impl_->faults.push_back({Fault::Drop, lower(target), 0, {}, {}, point});
}
void Server::clear_faults() {
  std::lock_guard lock(impl_->mu);
  impl_->faults.clear();
}
std::vector<ReceivedCall> Server::calls() const {
  std::lock_guard lock(impl_->mu);
  return impl_->calls;
}
void Server::clear_calls() {
  std::lock_guard lock(impl_->mu);
  impl_->calls.clear();
}

}  // namespace tds_standin
