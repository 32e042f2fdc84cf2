#include "app/shell/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Whether a local socket accepts a connection: `name` is a path, or with a
// leading NUL a name in the abstract namespace.
bool socketAccepts(const std::string& name) {
  sockaddr_un address{};
  if (name.empty() || name.size() >= sizeof address.sun_path) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, name.data(), name.size());
  const auto length = static_cast<socklen_t>(name.front() == '\0' ? offsetof(sockaddr_un, sun_path) + name.size()
                                                                  : sizeof address);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    return false;
  }
  const int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), length);
  ::close(socket);
  return result == 0;
}

// Whether the X display `name` is a local one whose server listens, on its
// abstract socket or its socket file, as libxcb finds them.
bool localX11ServerListens(const std::string& name) {
  char* host = nullptr;
  int display = 0;
  if (xcb_parse_display(name.c_str(), &host, &display, nullptr) == 0) {
    return false;
  }
  const std::string hostName = host != nullptr ? host : "";
  std::free(host);
  if (!hostName.empty() && hostName != "unix") {
    return false;
  }
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
  return socketAccepts(std::string(1, '\0') + path) || socketAccepts(path);
}

// The screen an X display name asks for: ":0.1" is screen 1, ":0" screen 0.
int screenNumber(const std::string& name) {
  char* host = nullptr;
  int display = 0;
  int screen = 0;
  if (xcb_parse_display(name.c_str(), &host, &display, &screen) == 0) {
    return 0;
  }
  std::free(host);
  return screen;
}

}  // namespace

DisplayProbe::~DisplayProbe() { release(); }

GraphicalSession::Answer DisplayProbe::ask(const GraphicalSession::Display& display) {
  using Answer = GraphicalSession::Answer;
  if (display.kind == GraphicalSession::Display::Kind::wayland) {
    return {socketAccepts(display.address) ? Answer::Kind::answers : Answer::Kind::silent};
  }
  if (display.address.empty()) {
    return {};
  }
  for (int attempt = 0; attempt < x11Attempts; ++attempt) {
    // Connected without asking for the screen (libxcb would refuse a missing
    // one without saying how many there are), which is then looked up.
    xcb_connection_t* connection = xcb_connect(display.address.c_str(), nullptr);
    if (xcb_connection_has_error(connection) == 0) {
      const int screen = screenNumber(display.address);
      const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
      if (screen < 0 || screen >= screens) {
        xcb_disconnect(connection);
        return {Answer::Kind::screenMissing, screen, screens};
      }
      held_.push_back(connection);
      return {Answer::Kind::answers};
    }
    xcb_disconnect(connection);
    if (!localX11ServerListens(display.address)) {
      return {};
    }
  }
  return {};
}

void DisplayProbe::release() {
  for (xcb_connection_t* connection : held_) {
    xcb_disconnect(connection);
  }
  held_.clear();
}
