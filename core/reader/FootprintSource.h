#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

// Where an app's largest footprint came from: the kernel's per-app figure in
// every sample, the sum of its recorded processes in every sample, or both.
enum class FootprintSource { kernel, processes, mixed };

inline constexpr std::array<FootprintSource, 3> allFootprintSources{FootprintSource::kernel,
                                                                    FootprintSource::processes,
                                                                    FootprintSource::mixed};

// "kernel", "processes", "mixed".
std::string_view toString(FootprintSource source);
// Exactly one of the three raw texts; anything else gives none.
std::optional<FootprintSource> parseFootprintSource(std::string_view text);

// `processes` when no sample had a kernel footprint, `mixed` when some but
// fewer than all samples did, else `kernel`.
FootprintSource footprintSource(int64_t samplesWithAppFootprint, int64_t sampleCount);

// Written as its raw text.
void to_json(nlohmann::json& json, FootprintSource source);
void to_json(nlohmann::ordered_json& json, FootprintSource source);
