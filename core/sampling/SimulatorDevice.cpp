/*
 * Builds, names, hashes and converts simulator devices to and from JSON. The constructor
 * upper-cases the UDID but decoding stores it as written, so under == a decoded device can differ
 * from one constructed from the same text.
 */
#include "core/sampling/SimulatorDevice.h"

#include "base/UnicodeText.h"

namespace {

template <typename Json>
void encodeDevice(Json& json, const SimulatorDevice& device) {
  json = Json::object();
  json["udid"] = device.udid;
  if (device.name) json["name"] = *device.name;
  if (device.model) json["model"] = *device.model;
  if (device.runtime) json["runtime"] = *device.runtime;
}

// A missing key gives none; a present value that is not a string makes get throw, as does a
// missing udid in decodeDevice.
template <typename Json>
std::optional<std::string> optionalText(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end()) {
    return std::nullopt;
  }
  return found->template get<std::string>();
}

template <typename Json>
void decodeDevice(const Json& json, SimulatorDevice& device) {
  device.udid = json.at("udid").template get<std::string>();
  device.name = optionalText(json, "name");
  device.model = optionalText(json, "model");
  device.runtime = optionalText(json, "runtime");
}

void mixHash(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

SimulatorDevice::SimulatorDevice(std::string udid, std::optional<std::string> name,
                                 std::optional<std::string> model, std::optional<std::string> runtime)
    : udid(UnicodeText::upperCased(udid)), name(std::move(name)), model(std::move(model)), runtime(std::move(runtime)) {}

std::string SimulatorDevice::displayName() const {
  // An empty name falls to the platform form: runtime "iOS 17.2" and UDID "ABCDEF12-..." give "iOS
  // Simulator ABCDEF12".
  if (name && !name->empty()) {
    return *name + " (sim)";
  }
  const std::string text =
      platformName().value_or("") + " Simulator " + std::string(UnicodeText::prefixCharacters(udid, 8));
  // Trimming drops the leading blank left when there is no runtime, giving "Simulator ABCDEF12".
  return std::string(UnicodeText::trimmingBlanks(text));
}

std::optional<std::string> SimulatorDevice::platformName() const {
  if (!runtime) {
    return std::nullopt;
  }
  // Empty pieces from leading or doubled spaces are skipped, so "  iOS 17" gives "iOS".
  for (const auto piece : UnicodeText::splitByCharacter(*runtime, " ")) {
    if (!piece.empty()) {
      return std::string(piece);
    }
  }
  return std::nullopt;
}

std::optional<std::string> SimulatorDevice::details() const {
  if (model && runtime) {
    return *model + ", " + *runtime;
  }
  // When only one of the two is present it is returned alone, without a comma.
  if (model) {
    return model;
  }
  return runtime;
}

size_t std::hash<SimulatorDevice>::operator()(const SimulatorDevice& device) const noexcept {
  size_t seed = std::hash<std::string>{}(device.udid);
  for (const auto* field : {&device.name, &device.model, &device.runtime}) {
    // Mixing a presence flag for each field keeps a device with some text only as name apart from
    // one with the same text only as model.
    mixHash(seed, field->has_value() ? 1 : 0);
    if (field->has_value()) {
      mixHash(seed, std::hash<std::string>{}(**field));
    }
  }
  return seed;
}

void to_json(nlohmann::json& json, const SimulatorDevice& device) { encodeDevice(json, device); }
void to_json(nlohmann::ordered_json& json, const SimulatorDevice& device) { encodeDevice(json, device); }
void from_json(const nlohmann::json& json, SimulatorDevice& device) { decodeDevice(json, device); }
void from_json(const nlohmann::ordered_json& json, SimulatorDevice& device) { decodeDevice(json, device); }
