// paczki-shipx-server: the ShipX points stand-in as a program, for the Wine tests, the demo and
// the benchmark. Prints "port N" once it listens; SIGINT or SIGTERM stop it.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "shipx_standin/server.h"

namespace {

// The result is the exit status for a wrong command line, 2, while an exception ends the program
// with 1.
int Usage() {
  std::cerr
      << "usage: paczki-shipx-server [--listen 127.0.0.1] [--port N] [--log FILE]\n"
         "         [--page FILE]... | [--seed PAGE.json] [--total POINTS] [--per-page N]\n"
         "         [--no-compress] [--rate-mbit MBIT] [--delay-ms MS] [--total-pages PAGE:VALUE]...\n"
         "         [--fail PAGE:FAULT]...   FAULT: empty | status=CODE | status-page=CODE | broken |\n"
         "                 slow=MS | trickle=MS[/BYTES] | body-trickle=MS[/BYTES][/length|close|chunked] |\n"
         "                 body-pause=MS[/BYTES][/FRAMING] | endless | endless-chunk-size |\n"
         "                 redirect[-CODE][*TIMES]=URL | gzip-bomb=BYTES | gzip-members=N |\n"
         "                 gzip-cut=BYTES | gzip-trailing=TEXT\n";
  return 2;
}

}  // namespace

// The try covers the whole body, so a bad number, an unreadable file or a port in use all end in
// the one message below.
int main(int argc, char** argv) try {
  shipx_standin::ServerOptions options;
  std::vector<std::string> page_files;
  std::string seed = shipx_standin::DataDir() + "/points-pl-page1-per500.json";
  int total = 500, per_page = 500;
  std::string log;
  std::vector<std::pair<int, std::string>> faults;
  std::vector<std::pair<int, std::string>> announced;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // This is the one option without a value, so it must be handled before the next argument is
    // taken as one.
    if (a == "--no-compress") {
      options.compress = false;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--listen")
      options.listen = v;
    else if (a == "--port") {
      const int p = shipx_standin::ToInt(v);
      if (p > 65535) return Usage();
      options.port = static_cast<std::uint16_t>(p);
    } else if (a == "--page")
      page_files.push_back(v);
    else if (a == "--seed")
      seed = v;
    else if (a == "--total")
      total = shipx_standin::ToInt(v);
    else if (a == "--per-page")
      per_page = shipx_standin::ToInt(v);
    else if (a == "--log")
      log = v;
    else if (a == "--rate-mbit")
      options.rate = shipx_standin::ToNumber(v) * 1000000 / 8;
    else if (a == "--delay-ms")
      options.delay = std::chrono::milliseconds(shipx_standin::ToNumber(v));
    else if (a == "--fail" || a == "--total-pages") {
      // Only the first colon splits, so an address in a redirect keeps its own. The page's range
      // can't be checked yet, because the pages are made after the loop.
      const auto colon = v.find(':');
      if (colon == std::string::npos) return Usage();
      (a == "--fail" ? faults : announced)
          .emplace_back(shipx_standin::ToInt(v.substr(0, colon)), v.substr(colon + 1));
    } else
      return Usage();
  }

  std::vector<std::string> pages;
  // Files given with --page replace generation altogether; --seed, --total and --per-page then
  // have no effect.
  if (!page_files.empty()) {
    for (const auto& f : page_files) pages.push_back(shipx_standin::ReadFile(f));
  } else {
    pages = shipx_standin::GeneratePages(shipx_standin::ReadFile(seed), total, per_page);
  }
  // This comes before the faults are parsed, so a status-page fault copies the page with its
  // changed total.
  for (const auto& [page, value] : announced) {
    if (page < 1 || static_cast<std::size_t>(page) > pages.size()) return Usage();
    auto& body = pages[static_cast<std::size_t>(page - 1)];
    body = shipx_standin::WithTotalPages(std::move(body), value);
  }

  // The signals are taken by sigwait below, not by the server's threads.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  // Threads inherit the mask, so it must be set before the Server starts its own. Otherwise a
  // signal could reach one of them and end the process by default.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::vector<std::pair<int, shipx_standin::Fault>> parsed;
  for (const auto& [page, kind] : faults) {
    // A fault may name a page beyond the last one; it is parsed with an empty page text.
    const bool has = page >= 1 && static_cast<std::size_t>(page) <= pages.size();
    parsed.emplace_back(page, shipx_standin::ParseFault(
                                  kind, has ? pages[static_cast<std::size_t>(page - 1)] : std::string()));
  }
  shipx_standin::Server server(options);
  // The server accepts from its construction on, so pages, faults and log are set before the port
  // is printed. A client that waits for that line finds everything in place.
  server.set_pages(std::move(pages));
  for (auto& [page, fault] : parsed) server.fail_page(page, fault);
  if (!log.empty()) server.log_to(log);
  // endl flushes, so a parent reading through a pipe gets the line at once.
  std::cout << "port " << server.port() << std::endl;
  int sig = 0;
  sigwait(&stop, &sig);
  server.stop();
  return 0;
} catch (const std::exception& e) {
  std::cerr << "paczki-shipx-server: " << e.what() << '\n';
  return 1;
}
