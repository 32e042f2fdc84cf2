/*
 * Turns collector requests into their raw text and back, and tells the read-only status request
 * apart from the rest.
 */
#include "ui/foundations/program/CollectorRequest.h"

#include "base/EnumText.h"

std::string_view toString(CollectorRequest request) {
  switch (request) {
    case CollectorRequest::status:
      return "status";
    case CollectorRequest::check:
      return "check";
    case CollectorRequest::start:
      return "start";
    case CollectorRequest::pause:
      return "pause";
    case CollectorRequest::resume:
      return "resume";
    case CollectorRequest::restart:
      return "restart";
    case CollectorRequest::uninstall:
      return "uninstall";
    case CollectorRequest::uninstallAll:
      // The only raw value that differs from its enumerator's name: it uses a hyphen.
      return "uninstall-all";
  }
  // Reached only for a value outside the enum, such as one cast from an integer; it falls back to
  // "status".
  return "status";
}

std::optional<CollectorRequest> parseCollectorRequest(std::string_view text) {
  return EnumText::parse(CollectorRequests::all, text);
}

namespace CollectorRequests {

bool onlyReads(CollectorRequest request) { return request == CollectorRequest::status; }

}  // namespace CollectorRequests
