// A stand-in for the ShipX points service: a local HTTP/1.1 server (loopback only) that answers
// GET /v1/points?page=N&per_page=M from pages held in memory, records every request it got and
// fails chosen pages on demand. Pages come from files (the real page in data/) or are generated
// from a real page at any total (names made unique), so a benchmark can ask for 100,000 points.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shipx_standin {

// One request as it arrived.
struct Request {
  std::string method;                                        // "GET"
  std::string path;                                          // "/v1/points"
  std::string query;                                         // "page=1&per_page=500", as sent
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received
  std::optional<int> page;                                   // the query's page, when a number
  std::optional<int> per_page;

  // The value of the first header of that name (compared without regard to case).
  std::optional<std::string> header(const std::string& name) const;
};

enum class FaultKind {
  EmptyBody,         // 200 with no body
  ErrorStatus,       // `status` with `body` (a JSON object of the service's error form by default)
  BrokenConnection,  // the headers announce the whole page, half of it is sent, the socket closes
  Slow,              // the page itself, after `delay`
};

struct Fault {
  FaultKind kind = FaultKind::EmptyBody;
  int status = 500;
  std::string body;  // for ErrorStatus; empty gives {"status":N,"error":"...","message":"..."}
  std::chrono::milliseconds delay{0};
};

struct ServerOptions {
  std::string listen = "127.0.0.1";  // a 127.x.x.x address; anything else is refused
  std::uint16_t port = 0;            // 0 picks a free port
};

class Server {
 public:
  explicit Server(ServerOptions options = {});  // listens and serves at once; throws on failure
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:N": the base address the client puts "/v1/points" after.
  std::string base_url() const;

  // Page N (from 1) answers with bodies[N - 1], byte for byte. A page after the last answers with
  // no items and the number of pages as total_pages (so no pages at all gives total_pages 0).
  void set_pages(std::vector<std::string> bodies);
  void fail_page(int page, Fault fault);
  void clear_faults();

  std::vector<Request> requests() const;
  void clear_requests();
  // Each request is also written as one line to this file (see FormatRequest); "" writes none.
  void log_to(const std::string& path);

  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// "GET /v1/points?page=1&per_page=500 | Content-Type: application/json | Host: ..."
std::string FormatRequest(const Request& request);

// The folder of the bundled real page (data/points-pl-page1-per500.json).
std::string DataDir();
std::string ReadFile(const std::string& path);

// A page in the service's form: href, count, page, per_page, total_pages, items (each a JSON
// object's text, inserted as it is), meta.
std::string MakePage(const std::vector<std::string>& items, int page, int per_page, int total_pages,
                     int count);

// `total` points in pages of `per_page`, made from the items of `seed_page` (a page in the
// service's form) taken round and round; every copy after the first gets its name suffixed with
// "-K" (K the round), so the names stay unique and short. The last page may be shorter.
std::vector<std::string> GeneratePages(const std::string& seed_page, int total, int per_page);

}  // namespace shipx_standin
