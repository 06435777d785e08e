// The stand-in against packets that no driver would send: lengths that lie, values cut short,
// random bytes. Whatever arrives, the server answers or closes that one connection, and goes on
// serving the others.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tds_standin/server.h"

using tds_standin::TestServer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, as put32 and put64 do too: 0x1234 goes out as 34 12. The packet header in
// message() is the other way round, high byte first, so these helpers can't build its length.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void put64(Bytes& b, std::uint64_t v) {
  for (int k = 0; k < 8; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
// Each character becomes two bytes, so lengths in bytes are twice the string size. The cast to an
// unsigned byte keeps a char above 127 from sign-extending into the high byte.
void ucs2(Bytes& b, const std::string& ascii) {
  for (char c : ascii) put16(b, static_cast<std::uint8_t>(c));
}

// A TDS client that writes its packets by hand.
class Raw {
 public:
  explicit Raw(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
  }
  ~Raw() { ::close(fd_); }
  // The object owns its descriptor and closes it in the destructor; a copy would close the same
  // number twice.
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;

  // Sends raw bytes; false once the server has closed the connection.
  bool write(const Bytes& b) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the whole test program.
    return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
  }
  // One message in one packet (or cut into packets of `chunk` bytes of payload).
  bool message(std::uint8_t type, const Bytes& payload, std::size_t chunk = 4000) {
    std::size_t off = 0;
    // The body runs once even for an empty payload, which then goes out as a bare header marked
    // last. A payload of 9000 bytes gives packets of 4000, 4000 and 1000, and only the third has
    // status 1. The chunk must be above zero, and with the 8 header bytes added must fit in 16
    // bits.
    do {
      std::size_t n = std::min(chunk, payload.size() - off);
      bool last = off + n == payload.size();
      Bytes p = {type,
                 static_cast<std::uint8_t>(last ? 1 : 0),
                 static_cast<std::uint8_t>((n + 8) >> 8),
                 static_cast<std::uint8_t>(n + 8),
                 0,
                 0,
                 1,
                 0};
      p.insert(p.end(), payload.begin() + static_cast<std::ptrdiff_t>(off),
               payload.begin() + static_cast<std::ptrdiff_t>(off + n));
      if (!write(p)) return false;
      off += n;
    } while (off < payload.size());
    return true;
  }
  // The payload of one answer; nullopt when the connection closed or nothing came in time.
  std::optional<Bytes> reply(std::chrono::milliseconds wait = std::chrono::milliseconds(5000)) {
    Bytes out;
    for (;;) {
      std::uint8_t h[8];
      if (!read(h, 8, wait)) return std::nullopt;
      std::size_t len = (static_cast<std::size_t>(h[2]) << 8) | h[3];
      // The length counts the header itself, so a smaller value would wrap around in the
      // subtraction below.
      if (len < 8) return std::nullopt;
      std::size_t at = out.size();
      out.resize(at + len - 8);
      if (!read(out.data() + at, len - 8, wait)) return std::nullopt;
      // The low status bit marks the last packet of a message; until it is seen, payloads are
      // joined in out. The wait applies to each poll, so an answer that trickles in can take
      // longer than that in total.
      if (h[1] & 1) return out;
    }
  }

  bool prelogin() {
    // Two five-byte entries (token, offset, length) and the 0xFF terminator take 11 bytes, so the
    // first value starts at offset 11 with 6 bytes and the second at 17 with 1. Offsets and
    // lengths are high byte first.
    Bytes pre = {0x00, 0, 11, 0, 6, 0x01, 0, 17, 0, 1, 0xFF, 16, 0, 0, 0, 0, 0, 0x02};
    return message(0x12, pre) && reply();
  }
  bool login(const std::string& user, const std::string& password) {
    if (!prelogin() || !message(0x10, login7(user, password))) return false;
    auto r = reply();
    // Success means that the byte 0xAD, the login acknowledgement token, occurs somewhere in the
    // answer; the tokens are not parsed.
    return r && std::find(r->begin(), r->end(), 0xAD) != r->end();
  }

  static Bytes login7(const std::string& user, const std::string& password) {
    // The fixed part is 94 bytes, and the strings follow it. Fields that are not set stay zero,
    // which gives them offset 0 and length 0.
    Bytes l(94, 0);
    auto at = [&](std::size_t pos, std::uint32_t v, int bytes) {
      for (int k = 0; k < bytes; ++k)
        l[pos + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    };
    at(4, 0x74000004, 4);
    at(8, 4096, 4);
    Bytes data;
    auto field = [&](std::size_t pos, const std::string& s, bool obfuscate) {
      // The offset is taken before the text is appended, and the length is in characters, not
      // bytes. A three-letter user sits at 94 with length 3 and fills 6 bytes, so the password
      // starts at 100.
      at(pos, static_cast<std::uint32_t>(94 + data.size()), 2);
      at(pos + 2, static_cast<std::uint32_t>(s.size()), 2);
      Bytes u;
      ucs2(u, s);
      for (auto& b : u) {
        // TDS password scrambling: swap the half-bytes, then XOR. 'a' is 0x61, swapped 0x16, sent
        // as 0xB3; its zero high byte is sent as 0xA5.
        if (obfuscate) b = static_cast<std::uint8_t>(((b << 4) | (b >> 4)) ^ 0xA5);
      }
      data.insert(data.end(), u.begin(), u.end());
    };
    field(40, user, false);
    field(44, password, true);
    field(68, "Paczki", false);
    l.insert(l.end(), data.begin(), data.end());
    // The total length goes in last because it is known only once the strings are attached.
    at(0, static_cast<std::uint32_t>(l.size()), 4);
    return l;
  }

 private:
  // Fills exactly n bytes or fails, looping because recv may hand over fewer than asked. Zero
  // bytes succeed at once, which lets reply() take a packet with no payload. After a failure some
  // bytes may already be consumed, so the stream can't be picked up again.
  bool read(std::uint8_t* p, std::size_t n, std::chrono::milliseconds wait) {
    while (n > 0) {
      pollfd pf{fd_, POLLIN, 0};
      if (::poll(&pf, 1, static_cast<int>(wait.count())) <= 0) return false;
      ssize_t got = ::recv(fd_, p, n, 0);
      if (got <= 0) return false;
      p += got;
      n -= static_cast<std::size_t>(got);
    }
    return true;
  }
  int fd_ = -1;
};

Bytes all_headers() {
  Bytes b;
  // The total of 22 includes its own four bytes; the single header inside is 18: its length (4),
  // type 2 (2), transaction descriptor (8) and outstanding request count (4).
  put32(b, 22);
  put32(b, 18);
  put16(b, 2);
  put64(b, 0);
  put32(b, 1);
  return b;
}

// An RPC to AUK_PobierzEtykiete whose one parameter carries `type_and_value` as sent.
Bytes rpc_with(const Bytes& type_and_value) {
  Bytes b = all_headers();
  std::string name = "AUK_PobierzEtykiete";
  put16(b, static_cast<std::uint16_t>(name.size()));
  ucs2(b, name);
  put16(b, 0);
  b.push_back(0);  // no parameter name
  b.push_back(0);  // input
  b.insert(b.end(), type_and_value.begin(), type_and_value.end());
  return b;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own server.
class TdsWire : public ::testing::Test {
 protected:
  TestServer server;

  std::unique_ptr<Raw> logged_in() {
    auto r = std::make_unique<Raw>(server.port());
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(r->login(server.options().login, server.options().password));
    return r;
  }
  // The server still logs a new client in and answers it.
  void expect_serving() {
    auto r = logged_in();
    Bytes batch = all_headers();
    ucs2(batch, "select @@spid");
    ASSERT_TRUE(r->message(0x01, batch));
    EXPECT_TRUE(r->reply().has_value()) << "no answer to a batch after the bad packet";
  }
};

TEST_F(TdsWire, ValuesWhoseLengthsLie) {
  struct Case {
    const char* why;
    Bytes type_and_value;
  };
  // The bytes are the type, its declared maximum, then the length of the value. In the first case
  // the declared maximum is 4 but the value claims 9; in the varchar case the length says 200 and
  // one byte follows.
  std::vector<Case> cases = {
      {"an INTN of nine bytes", {0x26, 4, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"an INTN of three bytes", {0x26, 4, 3, 1, 2, 3}},
      {"a FLTN of one byte at the end of the message", {0x6D, 8, 1, 0x40}},
      {"a BITN of two bytes", {0x68, 1, 2, 1, 1}},
      {"a varchar longer than the message", {0xA7, 10, 0, 0x15, 0x04, 0, 0xD0, 0, 200, 0, 'a'}},
      {"a PLP value that announces a terabyte",
       {0xA5, 0xFF, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}},
      {"a PLP chunk longer than the message",
       {0xA5, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
      {"a decimal of no bytes", {0x6A, 17, 18, 0, 1, 0}},
      {"an unknown type", {0x99, 1, 2, 3}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.why);
    // This connection stays open while expect_serving() logs in on a second one, so the server
    // must cope with both at once.
    auto r = logged_in();
    ASSERT_TRUE(r->message(0x03, rpc_with(k.type_and_value)));
    r->reply();  // an error or a closed connection, either will do
    expect_serving();
  }
}

TEST_F(TdsWire, RandomAndTruncatedPackets) {
  // Well-formed requests of each kind, then cut and flipped at random (a fixed seed, so a failure
  // repeats).
  Bytes batch = all_headers();
  ucs2(
      batch,
      "select ISNULL(tryb_testowy,0) from auk_paczka_operatorzy with (nolock) where kod_operatora = 'SHIPX'");
  Bytes rpc = all_headers();
  // Must equal the number of characters in the name on the next line.
  put16(rpc, 32);
  ucs2(rpc, "KS_ListaPaczekDoPobraniaEtykiety");
  put16(rpc, 0);
  rpc.insert(rpc.end(), {0, 0, 0x26, 4, 4, 7, 0, 0, 0, 0, 0, 0x26, 4, 4, 3, 0, 0, 0});
  Bytes tm = all_headers();
  put16(tm, 5);
  tm.push_back(0);
  tm.push_back(0);
  // One column description, ending in the name length 10, then a row holding "abc" and a closing
  // 13-byte token. The maximum of 20 matches the varchar(20) announced in connect().
  Bytes bulk = {0x81, 1, 0, 0, 0, 0, 0, 0x09, 0, 0xA7, 20, 0, 0x15, 0x04, 0, 0xD0, 0, 10};
  ucs2(bulk, "KOD_PUNKTU");
  bulk.insert(bulk.end(), {0xD1, 3, 0, 'a', 'b', 'c', 0xFD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // sp_executesql (ProcID 10): the statement as nvarchar(max) in chunks, its definitions, a value.
  Bytes exec = all_headers();
  // 0xFFFF where the name length would be says that a procedure number follows instead of a name.
  put16(exec, 0xFFFF);
  put16(exec, 10);
  put16(exec, 0);
  auto nvarchar_max = [&](const std::string& text) {
    exec.insert(exec.end(), {0, 0, 0xE7, 0xFF, 0xFF, 0x15, 0x04, 0, 0xD0, 0});
    put64(exec, text.size() * 2);
    // An odd length puts the extra character in the second chunk: the 41 characters of the
    // definitions go as 40 and 42 bytes, matching the announced total of 82. The zero chunk
    // written last ends the value.
    put32(exec, static_cast<std::uint32_t>(text.size() / 2 * 2));  // two chunks of half the text each
    ucs2(exec, text.substr(0, text.size() / 2));
    put32(exec, static_cast<std::uint32_t>((text.size() - text.size() / 2) * 2));
    ucs2(exec, text.substr(text.size() / 2));
    put32(exec, 0);
  };
  nvarchar_max(
      "DECLARE @punkty varchar(max); EXEC AUK_aPaczka_points @id_firmy = @id_firmy, @kod_operatora = "
      "@kod_operatora, @punkty = @punkty OUTPUT; SELECT @punkty");
  nvarchar_max("@id_firmy int, @kod_operatora varchar(30)");
  // The values carry no names, so their order must follow the definitions: the int first, then the
  // varchar, whose three characters are appended next.
  exec.insert(exec.end(), {0, 0, 0x26, 4, 4, 1, 0, 0, 0, 0, 0, 0xA7, 30, 0, 0x15, 0x04, 0, 0xD0, 0, 3, 0});
  exec.insert(exec.end(), {'D', 'P', 'D'});

  // How far a connection must have got before the seed's request makes sense on it.
  enum Stage { Prelogin, LoggedIn, BulkAnnounced };
  struct Seed {
    Stage stage;
    std::uint8_t type;
    Bytes payload;
  };
  std::vector<Seed> seeds = {
      {LoggedIn, 0x01, batch},
      {LoggedIn, 0x03, rpc},
      {LoggedIn, 0x03, exec},
      {LoggedIn, 0x0E, tm},
      {BulkAnnounced, 0x07, bulk},
      {Prelogin, 0x10, Raw::login7(server.options().login, server.options().password)}};

  // Each request as built is one the server accepts, so the mutations start from sound ground.
  auto connect = [&](Stage stage) {
    std::unique_ptr<Raw> r;
    if (stage == Prelogin) {
      r = std::make_unique<Raw>(server.port());
      EXPECT_TRUE(r->prelogin());
    } else {
      r = logged_in();
    }
    if (stage == BulkAnnounced) {
      Bytes announce = all_headers();
      ucs2(announce, "insert bulk AUK_PACZKOMATY ([KOD_PUNKTU] varchar(20))");
      EXPECT_TRUE(r->message(0x01, announce));
      // The answer to the announcement has to be read here, or the caller's reply() would return
      // it in place of the answer to the bulk data.
      EXPECT_TRUE(r->reply());
    }
    return r;
  };
  for (const auto& s : seeds) {
    auto r = connect(s.stage);
    ASSERT_TRUE(r->message(s.type, s.payload));
    auto answer = r->reply();
    // A DONE token is 13 bytes long, so the size check keeps the pointer below inside the answer.
    // Bit 0x02 of its status means an error.
    ASSERT_TRUE(answer && answer->size() >= 13);
    const std::uint8_t* done = answer->data() + answer->size() - 13;
    EXPECT_TRUE((done[0] == 0xFD || done[0] == 0xFE) && !(done[1] & 0x02))
        << "seed of type " << int{s.type} << " refused: " << std::string(answer->begin(), answer->end());
  }

  std::mt19937 rng(20240501);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int sent = 0;
  for (; sent < 400 && std::chrono::steady_clock::now() < deadline; ++sent) {
    // Takes the seeds in turn, so each kind of request gets an almost equal share: with six seeds,
    // round 7 uses the second.
    const Seed& s = seeds[static_cast<std::size_t>(sent) % seeds.size()];
    Bytes p = s.payload;
    switch (rng() % 3) {
      case 0:
        // The new length runs from 0 to the full size, so a packet may end up empty or uncut.
        p.resize(rng() % (p.size() + 1));
        break;
      case 1:
        // One to four bytes are overwritten; the same position may be hit twice. The modulo needs
        // a payload that isn't empty, which holds for each seed.
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n; ++k)
          p[rng() % p.size()] = static_cast<std::uint8_t>(rng());
        break;
      default:
        // Keeps a random prefix and replaces the rest, at least one byte, without changing the
        // length.
        for (std::size_t k = rng() % p.size(); k < p.size(); ++k) p[k] = static_cast<std::uint8_t>(rng());
    }
    // A new login or prelogin each round also checks that the previous packet did not stop the
    // server from taking clients.
    auto r = connect(s.stage);
    r->message(s.type, p);
    r->reply(std::chrono::milliseconds(2000));
  }
  // A server that left requests hanging would use up the deadline at two seconds a round, about
  // ten rounds, and fail here.
  EXPECT_GT(sent, 40);
  expect_serving();
}

}  // namespace
