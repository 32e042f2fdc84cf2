#include "app/shell/DisplayProbe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <cstring>

namespace DisplayProbe {

namespace {

bool x11Answers(const std::string& name) {
  if (name.empty()) {
    return false;
  }
  xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
  const bool answered = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answered;
}

bool waylandAnswers(const std::string& path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket < 0) {
    return false;
  }
  const int result = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::close(socket);
  return result == 0;
}

}  // namespace

bool answers(const GraphicalSession::Display& display) {
  return display.kind == GraphicalSession::Display::Kind::x11 ? x11Answers(display.address)
                                                               : waylandAnswers(display.address);
}

}  // namespace DisplayProbe
