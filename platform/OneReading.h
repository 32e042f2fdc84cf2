#pragma once

namespace platform {

// Marks one reading of a source (HostStatistics, ServiceRegistry) for as
// long as it lives: within it, what several calls derive from one file or
// listing is read once and shared, so a reading costs each read once.
template <typename Source>
class OneReading {
 public:
  explicit OneReading(Source& source) : source_(source) { source_.beginReading(); }
  ~OneReading() { source_.endReading(); }
  OneReading(const OneReading&) = delete;
  OneReading& operator=(const OneReading&) = delete;

 private:
  Source& source_;
};

}  // namespace platform
