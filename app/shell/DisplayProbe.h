#pragma once

#include <vector>

#include "ui/foundations/program/GraphicalSession.h"

struct xcb_connection_t;

// Whether a display server answers, asked the way the window system will ask
// it: an X connection (with the authorization of XAUTHORITY) that the server
// accepts, or a Wayland socket that accepts a connection.
//
// An X server resets when its last client leaves, and closes every connection
// it is still setting up as it does: on a display where no other client stays
// connected (no window manager, no panel), a client that leaves while the app
// connects makes that connection fail, though the server is there. So an X
// server that still listens on its local socket after a failed connection is
// asked again, a few times; and the X connection that answered stays open
// until `release` (or the probe's end), so that the server keeps a client and
// cannot reset while the window system connects after the probe. An X server
// that answers but has no screen of the number the display's name gives
// (":0.1" where there is only screen 0) cannot show a window either.
class DisplayProbe {
 public:
  static constexpr int x11Attempts = 5;

  DisplayProbe() = default;
  ~DisplayProbe();
  DisplayProbe(const DisplayProbe&) = delete;
  DisplayProbe& operator=(const DisplayProbe&) = delete;

  GraphicalSession::Answer ask(const GraphicalSession::Display& display);
  // Closes the X connections kept open.
  void release();

 private:
  std::vector<xcb_connection_t*> held_;
};
