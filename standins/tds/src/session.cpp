// One client connection: its packets, the login, how answers end, the faults that act before an
// answer, and the connection's transaction.
#include <poll.h>
#include <sys/socket.h>

#include <cstring>

#include "session.h"

namespace tds_standin {

// Serves one client connection: run() reads a message at a time and hands it, by packet type, to
// the login, batch, RPC, transaction or bulk code. Nothing but prelogin and login is served until
// login() has succeeded; it opens db_ and settles packet_size_ and tds71_, on which packet
// splitting and token layout then depend. trancount_, tran_ and SQLite's own transaction change
// together in begin_transaction() and end_transaction(). A Disconnect unwinds out of run(), while
// transaction() turns a SqlError into an error token. The destructor takes the session out of the
// server's counters and rolls back what is open.
Session::~Session() {
  if (logged_in_) --srv_.open_sessions;
  if (trancount_ > 0) --srv_.open_transactions;
  // db_ can be set even after a failed login, since sqlite3_open_v2 usually hands back a handle
  // along with its error; that handle is closed here too.
  if (db_) {
    // A connection that goes away inside a transaction leaves nothing of it behind.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
}

// recv may return fewer bytes than asked for, so the loop goes on until n bytes are in. An orderly
// close (0) and an error (-1) both end the session. With n = 0, as for a packet without a body,
// nothing is read.
void Session::read_exact(void* p, std::size_t n) {
  auto c = static_cast<std::uint8_t*>(p);
  while (n > 0) {
    ssize_t got = ::recv(fd_, c, n, 0);
    if (got <= 0) throw Disconnect{};
    c += got;
    n -= static_cast<std::size_t>(got);
  }
}

// Appends the packet's body to data, so that repeated calls join a message, and returns whether
// the status byte marks its last packet.
bool Session::read_packet(std::uint8_t& type, Bytes& data) {
  std::uint8_t h[8];
  read_exact(h, 8);
  // The length is big-endian and counts the 8 header bytes: 0x01 0x08 is 264, which leaves a body
  // of 256. A length under 8 would wrap around in the unsigned subtraction below.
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
  // Later packets report their type here, so the caller keeps the type of the first one.
  std::uint8_t next = 0;
  while (!last) last = read_packet(next, data);
  return true;
}

// Splits the payload into packets of at most packet_size_ bytes, header included. With 4096, a
// payload of 5000 bytes goes out as bodies of 4088 and 912, and only the second is marked last.
void Session::send(const Bytes& payload) {
  std::size_t body = packet_size_ - 8;
  std::size_t off = 0;
  Bytes pkt;
  // The body runs at least once, so that an empty payload still sends one packet, marked last.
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
    // The packet number is one byte and wraps from 255 to 0.
    pkt[6] = packet_id_++;
    pkt.insert(pkt.end(), payload.begin() + static_cast<std::ptrdiff_t>(off),
               payload.begin() + static_cast<std::ptrdiff_t>(off + n));
    const std::uint8_t* p = pkt.data();
    std::size_t left = pkt.size();
    while (left > 0) {
      // MSG_NOSIGNAL makes a write to a closed peer return an error here instead of raising
      // SIGPIPE, which would by default end the whole server process.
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
  auto& b = r.writer.out;
  const std::size_t n = tds71_ ? 9 : 13;
  // A cancelled request answers with the attention acknowledgement alone, so everything built so
  // far is dropped. The flag is reset for the next request.
  if (cancelled_) {
    b.clear();
    r.error = false;
    r.done(kDone, kDoneAttn, 0);
    cancelled_ = false;
  } else if (b.size() >= n && b[b.size() - n] == (rpc ? kDoneProc : kDone)) {
    // The token's status follows its type byte, low byte first, so the "more" bit is cleared in
    // the byte after the token.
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
      // Returning ends the session: any other request before login gets no answer.
      return;
    } else if (type == kPktAttention) {
      // An attention read here found no request running, because one that arrives during a Delay
      // fault is taken by wait_or_attention(). It is acknowledged all the same.
      Response r = response();
      r.done(kDone, kDoneAttn, 0);
      send(r.writer.out);
    } else if (type == kPktBatch) {
      batch(data);
    } else if (type == kPktRpc) {
      rpc(data);
    } else if (type == kPktTm) {
      transaction(data);
    } else if (type == kPktBulk) {
      // Only the first packet has been read at this point; complete tells whether it was also the
      // last.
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
  // Each option has a 5-byte entry (token, offset, length) and one 0xFF byte ends the table. Five
  // options put the first data at 5 * 5 + 1 = 26, so the version takes bytes 26 to 31 and the
  // encryption byte is at 32.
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
  // The data must follow in table order, since the offsets were added up in that order.
  for (const auto& o : opts) w.raw(o.data.data(), o.data.size());
  send(w.out);
}

// Returns false once a refusal has been sent, and run() then ends the session.
bool Session::login(const Bytes& data) {
  Reader r(data.data(), data.size());
  r.u32();
  std::uint32_t version = r.u32();
  std::uint32_t packet = r.u32();
  r.take(24);
  // Reads an offset and length pair at a fixed place in the login record. The length counts UTF-16
  // units, hence the doubling when the end is checked against the data.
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
  // Must come before the first use of field() and text(), which read 4 bytes at their fixed place
  // without looking at the size.
  if (data.size() < 94) throw Disconnect{};
  std::string user = text(40);
  auto [poff, plen] = field(44);
  std::u16string pw(plen, u'\0');
  for (std::size_t i = 0; i < plen * 2; ++i) {
    // Undoes the login record's password encoding, in which the nibbles are swapped and the byte
    // is then XORed with 0xA5. A 0xB3 becomes 0x16 and then 0x61, the letter "a".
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
    send(resp.writer.out);
    return false;
  }
  if (version < 0x72000000) {
    ack_version = 0x71000001;
    tds71_ = true;
    // resp was made before the version was known, so it has to be told separately from the
    // session.
    resp.tds71 = true;
  } else if (version < 0x73000000) {
    ack_version = 0x72090002;
  } else if (version < 0x74000000) {
    ack_version = 0x730B0003;
  }
  if (user != srv_.options.login || password != srv_.options.password) {
    resp.error_token(SqlError(18456, "Login failed for user '" + user + "'.", 14));
    resp.done(kDone, kDoneError, 0);
    send(resp.writer.out);
    return false;
  }
  // A client that names no database gets the configured one; a name is compared without regard to
  // ASCII case.
  if (!database.empty() && !same_name(database, srv_.options.database)) {
    resp.error_token(SqlError(
        4060, "Cannot open database \"" + database + "\" requested by the login. The login failed.", 11));
    resp.error_token(SqlError(18456, "Login failed for user '" + user + "'.", 14));
    resp.done(kDone, kDoneError, 0);
    send(resp.writer.out);
    return false;
  }
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. NOMUTEX
  // requires that no two threads use this handle at the same time.
  if (sqlite3_open_v2(srv_.options.db_path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    resp.error_token(
        SqlError(4060, "Cannot open database \"" + srv_.options.database + "\" requested by the login.", 11));
    resp.done(kDone, kDoneError, 0);
    send(resp.writer.out);
    return false;
  }
  // A statement waits up to 30 seconds for another connection's lock before SQLite reports it as
  // busy.
  sqlite3_busy_timeout(db_, 30000);
  sql_exec(db_, "PRAGMA synchronous = OFF; PRAGMA cache_size = -65536");
  // A size outside this range is ignored and the 4096 default stays. The login answer below is
  // already split by the new size.
  if (packet >= 512 && packet <= 32767) packet_size_ = packet;

  resp.envchange_text(1, srv_.options.database, "master");
  resp.envchange_bytes(7, Bytes(kCollation, kCollation + 5), {});
  resp.envchange_text(2, "us_english", "");
  resp.info(5701, "Changed database context to '" + srv_.options.database + "'.");
  // Built apart from the answer because the token states its length ahead of its content.
  Writer ack;
  ack.u8(1);
  for (int k = 3; k >= 0; --k) ack.u8(static_cast<std::uint8_t>(ack_version >> (8 * k)));
  ack.bvarchar("paczki-tds-server");
  ack.u8(16);
  ack.u8(0);
  ack.u8(0x0F);
  ack.u8(0xA0);
  resp.writer.u8(0xAD);
  resp.writer.u16(static_cast<std::uint16_t>(ack.out.size()));
  resp.writer.raw(ack.out.data(), ack.out.size());
  resp.envchange_text(4, std::to_string(packet_size_), std::to_string(packet_size_));
  resp.done(kDone, 0, 0);
  // Counted before the client can read its acknowledgement, so that a client that asks at once
  // finds its session.
  logged_in_ = true;
  ++srv_.logins;
  ++srv_.open_sessions;
  send(resp.writer.out);
  return true;
}

// Requests carry ALL_HEADERS from TDS 7.2 on.
void skip_all_headers(Reader& r) {
  // The total includes its own 4 bytes, so a smaller value is malformed and would wrap in the
  // subtraction.
  std::uint32_t total = r.u32();
  if (total < 4) throw Disconnect{};
  r.take(total - 4);
}

// Returns true if an attention arrives within the time and false once it has passed. The remaining
// time is worked out anew each round, so other messages, which are read and dropped, don't prolong
// the wait.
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
  // Delay comes first, so a request hit by several faults waits before it is dropped or fails.
  if (auto f = srv_.find_fault(Fault::Delay, procedure, statement)) {
    if (wait_or_attention(f->how_long)) {
      // Set before the throw: batch() then writes no error token, and finish() sends the attention
      // acknowledgement instead.
      cancelled_ = true;
      throw SqlError(0, "cancelled");
    }
  }
  if (auto f = srv_.find_fault(Fault::Drop, procedure, statement); f && f->point == DropPoint::BeforeAnswer)
    throw Disconnect{};
  if (auto f = srv_.find_fault(Fault::Fail, procedure, statement)) throw SqlError(f->number, f->text);
}

void Session::begin_transaction(Response& r) {
  // Only the step from 0 to 1 reaches SQLite, which refuses a BEGIN inside a transaction.
  if (trancount_++ > 0) return;
  sql_exec(db_, "BEGIN");
  tran_.assign(8, 0);
  // Counting up before the copy gives each transaction of the session a descriptor of its own, the
  // first one being 1.
  ++tran_counter_;
  std::memcpy(tran_.data(), &tran_counter_, 8);
  r.envchange_bytes(8, tran_, {});
  ++srv_.open_transactions;
}

void Session::end_transaction(Response& r, bool commit) {
  if (trancount_ == 0)
    throw SqlError(commit ? 3902 : 3903,
                   commit ? "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."
                          : "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.");
  // At a count of 2, a commit only lowers it to 1 and the next one reaches SQLite; a rollback goes
  // from 2 straight to 0.
  if (commit && trancount_ > 1) {
    --trancount_;
    return;
  }
  // Runs before any state is cleared, so that a COMMIT that SQLite refuses leaves the count and
  // the descriptor in place.
  sql_exec(db_, commit ? "COMMIT" : "ROLLBACK");
  // The client is told the old descriptor, so this has to precede the clear.
  r.envchange_bytes(commit ? 9 : 10, {}, tran_);
  tran_.clear();
  trancount_ = 0;
  --srv_.open_transactions;
}

void Session::procedure_exit(Response& r, const Procedure& p, int trancount_at_call) {
  if (trancount_ == trancount_at_call) return;
  // Written as a token, not thrown, so the results already in the answer stay. A procedure called
  // at 0 that leaves a transaction open reports previous count 0, current count 1.
  r.error_token(SqlError(266,
                         "Transaction count after EXECUTE indicates a mismatching number of BEGIN and COMMIT "
                         "statements. Previous count = " +
                             std::to_string(trancount_at_call) +
                             ", current count = " + std::to_string(trancount_) + "."),
                p.name);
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
      // The isolation level and the transaction name are read past and not applied.
      r.u8();
      if (!r.done()) r.bvarchar();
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
      // The request may begin the next transaction at once (what a client in manual-commit mode
      // sends for SQLEndTran): recorded as a begin of its own.
      if (flags & 0x01) {
        r.u8();
        if (!r.done()) r.bvarchar();
        // Records a copy, because call is used again for the begin that follows.
        srv_.record(call);
        call.statement = "begin";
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
  // Failed requests are recorded too, and before the answer goes out, so that a client that has
  // read it finds the call.
  srv_.record(std::move(call));
  send(resp.writer.out);
}

}  // namespace tds_standin
