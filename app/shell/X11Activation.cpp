/*
 * Sends two EWMH client messages to the root of the connection's first screen: one moves the
 * window to the desktop named by the root's _NET_CURRENT_DESKTOP property, the other activates it.
 * Atoms are looked up without being created, so an atom no client has interned skips its message.
 * Nothing is sent without a QGuiApplication, off X11 or without a screen.
 */
#include "app/shell/X11Activation.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace X11Activation {

namespace {

// EWMH's source indication of a pager, for a request that comes from the
// person.
constexpr uint32_t personSource = 2;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  // The reply is malloc'd by xcb; free of a null reply does nothing.
  std::free(reply);
  return found;
}

// A request to the window manager about `window`, as EWMH has clients send them.
void send(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
          std::initializer_list<uint32_t> data) {
  // Zeroed, so the data words a caller does not fill are sent as 0.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  size_t index = 0;
  for (const uint32_t value : data) {
    event.data.data32[index++] = value;
  }
  // propagate 0 with the substructure masks on the root: the form EWMH gives for messages a window
  // manager intercepts.
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

}  // namespace

void request(QWindow& window) {
  // qGuiApp is null without a QGuiApplication, and the X11 interface is null on other platforms.
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  const xcb_screen_t* screen = connection != nullptr ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data : nullptr;
  if (screen == nullptr) {
    return;
  }
  // winId creates the native window when it does not exist yet.
  const auto id = xcb_window_t(window.winId());
  // Onto the desktop the person is on, where the window manager keeps desktops.
  const xcb_atom_t current = atom(connection, "_NET_CURRENT_DESKTOP");
  const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
  if (current != XCB_ATOM_NONE && desktop != XCB_ATOM_NONE) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, current, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    // Only a single 32-bit CARDINAL, 4 bytes, is read as a desktop number.
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
      const uint32_t here = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
      send(connection, screen->root, id, desktop, {here, personSource});
    }
    std::free(reply);
  }
  if (const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW"); active != XCB_ATOM_NONE) {
    // Source indication, timestamp and 0 for the requester's currently active window.
    send(connection, screen->root, id, active, {personSource, XCB_CURRENT_TIME, 0});
  }
  // Flushed, so both messages leave at once instead of waiting in the buffer.
  xcb_flush(connection);
}

}  // namespace X11Activation
