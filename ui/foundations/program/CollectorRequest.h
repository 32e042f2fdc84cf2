#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string_view>

// The one-shot collector command of "--collector".
enum class CollectorRequest { status, check, start, pause, resume, restart, uninstall, uninstallAll };

namespace CollectorRequests {
inline constexpr std::array<CollectorRequest, 8> all{
    CollectorRequest::status,  CollectorRequest::check,   CollectorRequest::start,     CollectorRequest::pause,
    CollectorRequest::resume,  CollectorRequest::restart, CollectorRequest::uninstall, CollectorRequest::uninstallAll};
}  // namespace CollectorRequests

// "status", "check", "start", "pause", "resume", "restart", "uninstall", "uninstall-all".
std::string_view toString(CollectorRequest request);
// The request of exactly that raw text (case-sensitive), or none.
std::optional<CollectorRequest> parseCollectorRequest(std::string_view text);

namespace CollectorRequests {
// Whether the request only reads and reports ("status"); every other one may
// start, stop, pause or resume the collector, or remove or move its files.
bool onlyReads(CollectorRequest request);
}  // namespace CollectorRequests
