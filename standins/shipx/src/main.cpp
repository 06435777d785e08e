// paczki-shipx-server: the ShipX points stand-in as a program, for the Wine tests, the demo and
// the benchmark. Prints "port N" once it listens; SIGINT or SIGTERM stop it.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "shipx_standin/server.h"

namespace {

int Usage() {
  std::cerr << "usage: paczki-shipx-server [--listen 127.0.0.1] [--port N] [--log FILE]\n"
               "         [--page FILE]... | [--seed PAGE.json] [--total POINTS] [--per-page N]\n"
               "         [--fail PAGE:empty|PAGE:status=CODE|PAGE:broken|PAGE:slow=MS]...\n";
  return 2;
}

int ToInt(const std::string& s) {
  std::size_t used = 0;
  const int v = std::stoi(s, &used);
  if (used != s.size() || v < 0) throw std::invalid_argument("not a number: " + s);
  return v;
}

shipx_standin::Fault ParseFault(const std::string& kind) {
  using shipx_standin::FaultKind;
  if (kind == "empty") return {FaultKind::EmptyBody, 200, {}, {}};
  if (kind == "broken") return {FaultKind::BrokenConnection, 200, {}, {}};
  if (kind.rfind("status=", 0) == 0) return {FaultKind::ErrorStatus, ToInt(kind.substr(7)), {}, {}};
  if (kind.rfind("slow=", 0) == 0)
    return {FaultKind::Slow, 200, {}, std::chrono::milliseconds(ToInt(kind.substr(5)))};
  throw std::invalid_argument("unknown fault: " + kind);
}

}  // namespace

int main(int argc, char** argv) try {
  shipx_standin::ServerOptions options;
  std::vector<std::string> page_files;
  std::string seed = shipx_standin::DataDir() + "/points-pl-page1-per500.json";
  int total = 500, per_page = 500;
  std::string log;
  std::vector<std::pair<int, shipx_standin::Fault>> faults;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--listen")
      options.listen = v;
    else if (a == "--port") {
      const int p = ToInt(v);
      if (p > 65535) return Usage();
      options.port = static_cast<std::uint16_t>(p);
    } else if (a == "--page")
      page_files.push_back(v);
    else if (a == "--seed")
      seed = v;
    else if (a == "--total")
      total = ToInt(v);
    else if (a == "--per-page")
      per_page = ToInt(v);
    else if (a == "--log")
      log = v;
    else if (a == "--fail") {
      const auto colon = v.find(':');
      if (colon == std::string::npos) return Usage();
      faults.emplace_back(ToInt(v.substr(0, colon)), ParseFault(v.substr(colon + 1)));
    } else
      return Usage();
  }

  std::vector<std::string> pages;
  if (!page_files.empty()) {
    for (const auto& f : page_files) pages.push_back(shipx_standin::ReadFile(f));
  } else {
    pages = shipx_standin::GeneratePages(shipx_standin::ReadFile(seed), total, per_page);
  }

  // The signals are taken by sigwait below, not by the server's threads.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  shipx_standin::Server server(options);
  server.set_pages(std::move(pages));
  for (auto& [page, fault] : faults) server.fail_page(page, fault);
  if (!log.empty()) server.log_to(log);
  std::cout << "port " << server.port() << std::endl;
  int sig = 0;
  sigwait(&stop, &sig);
  server.stop();
  return 0;
} catch (const std::exception& e) {
  std::cerr << "paczki-shipx-server: " << e.what() << '\n';
  return 1;
}
