/*
 * Maps each footprint source to and from its raw text through one shared table, picks the source
 * from how many samples carried a kernel footprint, and writes it to both JSON writer kinds as
 * that text.
 */
#include "core/reader/FootprintSource.h"

#include <string>

#include "base/EnumText.h"

namespace {

constexpr EnumText::Table<FootprintSource, 3> texts{{
    {FootprintSource::kernel, "kernel"},
    {FootprintSource::processes, "processes"},
    {FootprintSource::mixed, "mixed"},
}};

}  // namespace

std::string_view toString(FootprintSource source) {
  return EnumText::text(texts, source, FootprintSource::processes);
}

std::optional<FootprintSource> parseFootprintSource(std::string_view text) { return EnumText::value(texts, text); }

FootprintSource footprintSource(int64_t samplesWithAppFootprint, int64_t sampleCount) {
  // A count below 1, zero or negative, means no sample had a kernel figure.
  if (samplesWithAppFootprint < 1) {
    return FootprintSource::processes;
  }
  // A count that reaches sampleCount gives kernel: 5 of 5 is kernel, 3 of 5 is mixed.
  return samplesWithAppFootprint < sampleCount ? FootprintSource::mixed : FootprintSource::kernel;
}

void to_json(nlohmann::json& json, FootprintSource source) { json = std::string(toString(source)); }
void to_json(nlohmann::ordered_json& json, FootprintSource source) { json = std::string(toString(source)); }
