// The shared suites' stand-in in the Wine build: requests go over loopback to paczki-tds-fixture
// (a native program, started by with-tds-server.sh), which gives this connection a fresh TDS
// stand-in; message boxes are the real MessageBoxW, owned by the test host's window, each read and
// closed with OK by a hook on the test's thread.
#include <winsock2.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/handle.h"
#include "tests/support/db/db_fixture.h"
#include "tests/wine/frame/dialog_hook.h"

namespace paczki::db::testing {
namespace {

using UniqueSocket = platform::UniqueAny<SOCKET, &closesocket, INVALID_SOCKET>;

// More than any test shows; a box beyond them would stay open until the watchdog ends the run.
constexpr int kAnsweredBoxes = 8;

class OverLoopback final : public StandIn {
 public:
  OverLoopback() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
    const char* port = std::getenv("PACZKI_TDS_CONTROL_PORT");
    if (!port) throw std::runtime_error("PACZKI_TDS_CONTROL_PORT is not set: run through with-tds-server.sh");
    socket_.reset(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket_ || ::connect(socket_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
      throw std::runtime_error("cannot reach paczki-tds-fixture on port " + std::string(port));
    ForgetMessageBoxes();
  }
  ~OverLoopback() override {
    socket_.reset();
    WSACleanup();
  }

  wire::Rows Call(const std::string& method, std::vector<tds_standin::SqlArg> args) override {
    const std::string request = wire::EncodeRequest({method, std::move(args)});
    for (std::size_t done = 0; done < request.size();) {
      const int n = ::send(socket_.get(), request.data() + done, static_cast<int>(request.size() - done), 0);
      if (n <= 0) throw std::runtime_error("send to paczki-tds-fixture failed");
      done += static_cast<std::size_t>(n);
    }
    const SOCKET s = socket_.get();
    auto read = [s](char* buffer, std::size_t size) {
      for (std::size_t done = 0; done < size;) {
        const int n = ::recv(s, buffer + done, static_cast<int>(size - done), 0);
        if (n <= 0) throw std::runtime_error("paczki-tds-fixture closed the connection");
        done += static_cast<std::size_t>(n);
      }
    };
    wire::Reader<decltype(read)> in(read);
    return wire::DecodeAnswer(in);
  }

  std::vector<Box> MessageBoxes() override {
    std::vector<Box> out;
    for (const paczki_test::SeenDialog& d : hook_->Seen())
      out.push_back({paczki_test::Utf8(d.text), paczki_test::Utf8(d.caption), d.icon != nullptr});
    return out;
  }
  void ForgetMessageBoxes() override {
    hook_.reset();
    hook_ = std::make_unique<paczki_test::DialogHook>(host_.get());
    for (int i = 0; i < kAnsweredBoxes; ++i) hook_->Then(paczki_test::DialogHook::Press(IDOK));
  }

 private:
  UniqueSocket socket_;
  paczki_test::Watchdog watchdog_{120000};
  paczki_test::HostWindow host_;
  std::unique_ptr<paczki_test::DialogHook> hook_;
};

}  // namespace

std::unique_ptr<StandIn> StartStandIn() {
  return std::make_unique<OverLoopback>();
}

}  // namespace paczki::db::testing
