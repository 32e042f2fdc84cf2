#include "core/reader/FootprintSource.h"

#include <string>

std::string_view toString(FootprintSource source) {
  switch (source) {
    case FootprintSource::kernel:
      return "kernel";
    case FootprintSource::processes:
      return "processes";
    case FootprintSource::mixed:
      return "mixed";
  }
  return "processes";
}

std::optional<FootprintSource> parseFootprintSource(std::string_view text) {
  for (const FootprintSource source : allFootprintSources) {
    if (toString(source) == text) {
      return source;
    }
  }
  return std::nullopt;
}

FootprintSource footprintSource(int64_t samplesWithAppFootprint, int64_t sampleCount) {
  if (samplesWithAppFootprint < 1) {
    return FootprintSource::processes;
  }
  return samplesWithAppFootprint < sampleCount ? FootprintSource::mixed : FootprintSource::kernel;
}

void to_json(nlohmann::json& json, FootprintSource source) { json = std::string(toString(source)); }
void to_json(nlohmann::ordered_json& json, FootprintSource source) { json = std::string(toString(source)); }
