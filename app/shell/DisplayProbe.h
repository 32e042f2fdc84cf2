#pragma once

#include "ui/foundations/program/GraphicalSession.h"

// Whether a display server answers, asked the way the window system will ask
// it: an X connection (with the authorization of XAUTHORITY) that the server
// accepts, or a Wayland socket that accepts a connection. Each connection is
// closed again at once.
namespace DisplayProbe {

bool answers(const GraphicalSession::Display& display);

}  // namespace DisplayProbe
