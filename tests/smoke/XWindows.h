#pragma once

// What the smoke programs ask of the X server and its window manager about
// top-level windows, over a connection of their own: the managed windows and
// the process that made each, whether a window is mapped, iconified or
// hidden, which window is active, and the requests a person makes by the
// window manager (iconify a window, change the virtual desktop) or by the
// mouse (a click where the pointer is put, through the XTEST extension).

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

class XWindows {
 public:
  // WM_STATE's states.
  static constexpr uint32_t withdrawnState = 0;
  static constexpr uint32_t normalState = 1;
  static constexpr uint32_t iconicState = 3;

  XWindows() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_) == 0) {
      root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
  }
  ~XWindows() { xcb_disconnect(connection_); }
  XWindows(const XWindows&) = delete;
  XWindows& operator=(const XWindows&) = delete;

  bool connected() const { return root_ != 0; }

  // The windows the window manager manages (_NET_CLIENT_LIST).
  std::vector<xcb_window_t> clients() { return cardinals(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW); }

  // The managed window of process `pid` titled `title`, if there is one.
  std::optional<xcb_window_t> client(uint32_t pid, const std::string& title) {
    for (const xcb_window_t window : clients()) {
      const std::vector<uint32_t> owner = cardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
      if (!owner.empty() && owner.front() == pid && text(window, "_NET_WM_NAME") == title) {
        return window;
      }
    }
    return std::nullopt;
  }

  // WM_STATE's state, withdrawnState where the window manager set none.
  uint32_t wmState(xcb_window_t window) {
    const std::vector<uint32_t> state = cardinals(window, "WM_STATE", atom("WM_STATE"));
    return state.empty() ? withdrawnState : state.front();
  }

  // Whether _NET_WM_STATE holds the state `name` ("_NET_WM_STATE_HIDDEN").
  bool hasNetState(xcb_window_t window, const char* name) {
    const xcb_atom_t wanted = atom(name);
    for (const uint32_t state : cardinals(window, "_NET_WM_STATE", XCB_ATOM_ATOM)) {
      if (state == wanted) {
        return true;
      }
    }
    return false;
  }

  // Mapped, and every window above it up to the root too.
  bool viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
  }

  // _NET_ACTIVE_WINDOW, 0 when none is active.
  xcb_window_t active() {
    const std::vector<uint32_t> window = cardinals(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    return window.empty() ? 0 : window.front();
  }

  // The window's area on the root window, without the window manager's frame.
  struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
  };
  std::optional<Area> area(xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    std::optional<Area> result;
    if (geometry != nullptr && origin != nullptr) {
      result = Area{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    }
    std::free(geometry);
    std::free(origin);
    return result;
  }

  // Asks the window manager to iconify the window, as its minimize button does
  // (ICCCM's WM_CHANGE_STATE).
  void iconify(xcb_window_t window) { sendToRoot(window, "WM_CHANGE_STATE", {iconicState, 0, 0, 0, 0}); }

  // Asks the window manager to show virtual desktop `desktop` (from 0).
  void showDesktop(uint32_t desktop) { sendToRoot(root_, "_NET_CURRENT_DESKTOP", {desktop, 0, 0, 0, 0}); }

  // Moves the pointer to (x, y) on the root window and clicks `button` there
  // (1 left, 3 right) as the mouse does: the server delivers the press and
  // the release, and grabs, as for a real one. False without XTEST.
  bool click(int x, int y, uint8_t button) {
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xtestExtension);
    if (xtest == nullptr || xtest->present == 0) {
      return false;
    }
    fakeInput(XCB_MOTION_NOTIFY, 0, x, y);
    fakeInput(XCB_BUTTON_PRESS, button, 0, 0);
    fakeInput(XCB_BUTTON_RELEASE, button, 0, 0);
    return xcb_flush(connection_) > 0;
  }

  std::optional<uint32_t> currentDesktop() {
    const std::vector<uint32_t> desktop = cardinals(root_, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL);
    return desktop.empty() ? std::nullopt : std::optional<uint32_t>(desktop.front());
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  // A property of 32-bit items of `type`.
  std::vector<uint32_t> cardinals(xcb_window_t window, const char* name, xcb_atom_t type) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), type, 0, 4096), nullptr);
    std::vector<uint32_t> values;
    if (reply != nullptr && reply->format == 32) {
      const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }

  std::string text(xcb_window_t window, const char* name) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), atom("UTF8_STRING"), 0, 4096), nullptr);
    std::string value;
    if (reply != nullptr && reply->format == 8) {
      value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   size_t(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return value;
  }

  // A client message to the root window, as the window manager expects them.
  void sendToRoot(xcb_window_t window, const char* type, const std::vector<uint32_t>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    for (size_t index = 0; index < data.size() && index < 5; ++index) {
      event.data.data32[index] = data[index];
    }
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

  // XTEST's FakeInput request (minor opcode 2): one event as if from the
  // core pointer, at once; a motion goes to (x, y) on the root window. xcb
  // fills in the opcodes and the length.
  void fakeInput(uint8_t type, uint8_t detail, int x, int y) {
    struct Request {
      uint8_t majorOpcode;
      uint8_t minorOpcode;
      uint16_t length;
      uint8_t type;
      uint8_t detail;
      uint16_t pad0;
      uint32_t time;
      uint32_t root;
      uint32_t pad1[2];
      int16_t rootX;
      int16_t rootY;
      uint32_t pad2[2];
    };
    static_assert(sizeof(Request) == 36);
    Request request{};
    request.type = type;
    request.detail = detail;
    request.root = root_;
    request.rootX = int16_t(x);
    request.rootY = int16_t(y);
    const xcb_protocol_request_t protocol{1, &xtestExtension, 2, 1};
    // xcb uses the two entries before the request's own.
    iovec parts[3]{};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_send_request(connection_, 0, &parts[2], &protocol);
  }

  static inline xcb_extension_t xtestExtension{"XTEST", 0};

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};
