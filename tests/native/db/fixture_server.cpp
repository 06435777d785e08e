// paczki-tds-fixture: the TDS stand-in for the Wine runs of the shared database suites. It listens
// on an ephemeral loopback port (the first stdout line is "port N") and gives every connection to
// that port a fresh tds_standin::TestServer for as long as the connection lasts; the requests on it
// (stand_in_wire.h) seed the server's database, set its faults and read what it received, exactly
// as the native suites do in process. One connection at a time: the Wine suites run one test after
// another. SIGINT/SIGTERM stop it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "platform/posix/handles.h"
#include "stand_in_dispatch.h"

namespace {

using paczki::platform::posix::UniqueFd;
namespace wire = paczki::db::testing::wire;

std::atomic<int> g_client{-1};

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send");
    done += static_cast<std::size_t>(n);
  }
}

struct EndOfConnection {};

void Serve(int fd) {
  tds_standin::TestServer server;
  auto read = [fd](char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::recv(fd, buffer + done, size - done, 0);
      if (n <= 0) throw EndOfConnection{};
      done += static_cast<std::size_t>(n);
    }
  };
  wire::Reader<decltype(read)> in(read);
  for (;;) {
    const wire::Request request = wire::DecodeRequest(in);
    std::string answer;
    try {
      answer = wire::EncodeAnswer(paczki::db::testing::Dispatch(server, request));
    } catch (const std::exception& e) {
      answer = wire::EncodeFailure(e.what());
    }
    WriteAll(fd, answer);
  }
}

}  // namespace

int main() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  UniqueFd listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (!listener || ::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener.get(), 4) != 0 ||
      ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("paczki-tds-fixture");
    return 1;
  }
  std::cout << "port " << ntohs(addr.sin_port) << std::endl;

  // A signal ends the wait for a connection and the connection being served.
  std::atomic<bool> stopping{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&set, &sig);
    stopping = true;
    ::shutdown(listener.get(), SHUT_RDWR);
    if (const int c = g_client.load(); c >= 0) ::shutdown(c, SHUT_RDWR);
  });
  signals.detach();

  while (!stopping) {
    UniqueFd client(::accept(listener.get(), nullptr, nullptr));
    if (!client) continue;
    g_client = client.get();
    try {
      Serve(client.get());
    } catch (const EndOfConnection&) {
    } catch (const std::exception& e) {
      std::cerr << "paczki-tds-fixture: " << e.what() << "\n";
    }
    g_client = -1;
  }
  return 0;
}
