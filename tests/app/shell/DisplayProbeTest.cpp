#include "app/shell/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace display_probe_test {

// An X server of the test's own on the abstract socket of a display number
// nothing else uses (no socket file is made): it closes its first `closes`
// clients after their setup request, as an X server closes every connection
// it is still setting up when it resets, and accepts the next one with the
// smallest setup a client takes (one screen, without depths), then waits
// until that client leaves.
// Connections that send nothing (a look whether it listens) are counted
// apart.
class ResettingServer {
 public:
  explicit ResettingServer(int closes) : closes_(closes) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (number_ = 4000; number_ < 5000; ++number_) {
      if (bindAbstract("/tmp/.X11-unix/X" + std::to_string(number_))) {
        break;
      }
    }
    ::listen(listener_, 16);
    thread_ = std::thread([this] { serve(); });
  }
  ~ResettingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  std::string display() const { return ":" + std::to_string(number_); }
  // X clients closed during setup, and those set up.
  int closed() const { return closed_; }
  int setUp() const { return setUp_; }
  // Whether the client set up has left again.
  bool left() const { return left_; }

 private:
  bool bindAbstract(const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  }

  void serve() {
    while (true) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) {
        return;
      }
      std::array<char, 12> request{};
      if (::recv(client, request.data(), request.size(), MSG_WAITALL) != static_cast<ssize_t>(request.size())) {
        ::close(client);
        continue;
      }
      if (closed_ < closes_) {
        ++closed_;
        ::close(client);
        continue;
      }
      // Status 1 (success), protocol 11.0, 18 words more: no vendor, no
      // formats, one screen of 40 bytes.
      std::array<uint8_t, 80> setup{};
      setup[0] = 1;
      setup[2] = 11;
      setup[6] = 18;
      setup[28] = 1;
      setup[16] = 0xff;
      setup[17] = 0xff;
      setup[18] = 0x1f;
      setup[26] = 0xff;
      setup[27] = 0xff;
      ++setUp_;
      ::send(client, setup.data(), setup.size(), MSG_NOSIGNAL);
      char byte = 0;
      while (::recv(client, &byte, 1, 0) > 0) {
      }
      left_ = true;
      ::close(client);
    }
  }

  int closes_;
  int listener_ = -1;
  int number_ = 0;
  std::atomic<int> closed_{0};
  std::atomic<int> setUp_{0};
  std::atomic<bool> left_{false};
  std::thread thread_;
};

using Kind = GraphicalSession::Answer::Kind;

GraphicalSession::Display x11(const std::string& name) {
  return {GraphicalSession::Display::Kind::x11, "DISPLAY", name, name};
}

// A server that resets while the app connects is there all the same: the
// probe asks again, and keeps the connection that answered open until it is
// released, so that the server keeps a client while Qt connects.
TEST(DisplayProbeTest, AServerThatClosesAConnectionDuringSetupIsAskedAgainAndKeptOpen) {
  ResettingServer server(DisplayProbe::x11Attempts - 1);
  DisplayProbe probe;
  EXPECT_EQ(probe.ask(x11(server.display())).kind, Kind::answers);
  EXPECT_EQ(server.closed(), DisplayProbe::x11Attempts - 1);
  EXPECT_EQ(server.setUp(), 1);
  EXPECT_FALSE(server.left());
  probe.release();
  // The server sees the client leave; it then has nobody left to wait for.
  while (!server.left()) {
    std::this_thread::yield();
  }
}

TEST(DisplayProbeTest, AServerThatNeverSetsUpAConnectionOrNoServerDoesNotAnswer) {
  {
    ResettingServer server(DisplayProbe::x11Attempts);
    DisplayProbe probe;
    EXPECT_EQ(probe.ask(x11(server.display())).kind, Kind::silent);
    EXPECT_EQ(server.closed(), DisplayProbe::x11Attempts);
    EXPECT_EQ(server.setUp(), 0);
  }
  // Nobody listens at a display whose server has gone.
  std::string gone;
  {
    ResettingServer server(0);
    gone = server.display();
  }
  DisplayProbe probe;
  EXPECT_EQ(probe.ask(x11(gone)).kind, Kind::silent);
  EXPECT_EQ(probe.ask(x11("")).kind, Kind::silent);
}

// A name that asks for a screen the server does not have gets that answer,
// and its connection is not kept.
TEST(DisplayProbeTest, AScreenTheServerDoesNotHaveIsAnsweredAsMissing) {
  ResettingServer server(0);
  DisplayProbe probe;
  for (const std::string screen : {".1", ".5"}) {
    const GraphicalSession::Answer answer = probe.ask(x11(server.display() + screen));
    EXPECT_EQ(answer, (GraphicalSession::Answer{Kind::screenMissing, std::stoi(screen.substr(1)), 1})) << screen;
  }
  EXPECT_EQ(probe.ask(x11(server.display() + ".0")).kind, Kind::answers);
}

}  // namespace display_probe_test
