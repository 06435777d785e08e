// paczki-tds-server: serves the host database over TDS until it is stopped.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tds_standin/server.h"

namespace {

int usage() {
  std::cerr
      << "usage: paczki-tds-server --db FILE --login USER --password PASS [--listen 127.0.0.1] [--port 0]\n"
         "                         [--database NAME] [--seed FILE.sql]\n"
         "The password may also come from the environment variable PACZKI_TDS_PASSWORD.\n";
  // Differs from the 1 that main returns when the server fails, so a script can tell a bad command
  // line from a failed start.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tds_standin::ServerOptions o;
  // Read before the arguments, so --password overrides the environment.
  if (const char* pw = std::getenv("PACZKI_TDS_PASSWORD")) o.password = pw;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Each option takes a value, so a last argument standing alone is a usage error.
    if (i + 1 >= argc) return usage();
    std::string v = argv[++i];
    if (a == "--listen") {
      o.listen = v;
    } else if (a == "--port") {
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.port);
      // The whole text must be a number that fits the port's type; "80x" is refused.
      if (ec != std::errc() || end != v.data() + v.size()) return usage();
    } else if (a == "--db") {
      o.db_path = v;
    } else if (a == "--login") {
      o.login = v;
    } else if (a == "--password") {
      o.password = v;
    } else if (a == "--database") {
      o.database = v;
    } else if (a == "--seed") {
      o.seed_file = v;
    } else {
      return usage();
    }
  }
  if (o.db_path.empty() || o.login.empty()) return usage();

  // The signals are waited for, not handled, so the server stops on the main thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked before the server is built, because new threads inherit the mask. A thread without it
  // could take the signal, and the process would end without reaching stop().
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A write to a connection the client has closed then fails with an error and does not end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    tds_standin::Server server(o);
    // Prints the port the server reports, and std::endl flushes it so that a program reading
    // through a pipe sees it at once.
    std::cout << "port " << server.port() << std::endl;
    int sig = 0;
    sigwait(&set, &sig);
    server.stop();
  } catch (const std::exception& e) {
    std::cerr << "paczki-tds-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
