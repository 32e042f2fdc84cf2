#include "core/sampling/SimulatorDevice.h"

#include <algorithm>
#include <cctype>


namespace {

std::string upperCased(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The first `count` characters (code points) of a UTF-8 text.
std::string prefixCharacters(const std::string& text, size_t count) {
  size_t index = 0;
  size_t seen = 0;
  while (index < text.size()) {
    const auto byte = static_cast<unsigned char>(text[index]);
    if ((byte & 0xC0) != 0x80) {
      if (seen == count) {
        break;
      }
      ++seen;
    }
    ++index;
  }
  return text.substr(0, index);
}

std::string trimmedOfBlanks(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return "";
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

template <typename Json>
void encodeDevice(Json& json, const SimulatorDevice& device) {
  json = Json::object();
  json["udid"] = device.udid;
  if (device.name) json["name"] = *device.name;
  if (device.model) json["model"] = *device.model;
  if (device.runtime) json["runtime"] = *device.runtime;
}

}  // namespace

SimulatorDevice::SimulatorDevice(std::string udid, std::optional<std::string> name,
                                 std::optional<std::string> model, std::optional<std::string> runtime)
    : udid(upperCased(std::move(udid))), name(std::move(name)), model(std::move(model)), runtime(std::move(runtime)) {}

std::string SimulatorDevice::displayName() const {
  if (name && !name->empty()) {
    return *name + " (sim)";
  }
  return trimmedOfBlanks(platformName().value_or("") + " Simulator " + prefixCharacters(udid, 8));
}

std::optional<std::string> SimulatorDevice::platformName() const {
  if (!runtime) {
    return std::nullopt;
  }
  // Splitting at " " with empty pieces dropped: the first non-empty piece.
  size_t start = runtime->find_first_not_of(' ');
  if (start == std::string::npos) {
    return std::nullopt;
  }
  size_t end = runtime->find(' ', start);
  return runtime->substr(start, end == std::string::npos ? std::string::npos : end - start);
}

size_t std::hash<SimulatorDevice>::operator()(const SimulatorDevice& device) const noexcept {
  size_t seed = std::hash<std::string>{}(device.udid);
  auto mix = [&seed](const std::optional<std::string>& field) {
    const size_t flag = field.has_value() ? 1 : 0;
    seed ^= flag + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    if (field) {
      seed ^= std::hash<std::string>{}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
  };
  mix(device.name);
  mix(device.model);
  mix(device.runtime);
  return seed;
}

void to_json(nlohmann::json& json, const SimulatorDevice& device) { encodeDevice(json, device); }
void to_json(nlohmann::ordered_json& json, const SimulatorDevice& device) { encodeDevice(json, device); }

void from_json(const nlohmann::json& json, SimulatorDevice& device) {
  device.udid = json.at("udid").get<std::string>();
  device.name = json.contains("name") ? std::optional(json["name"].get<std::string>()) : std::nullopt;
  device.model = json.contains("model") ? std::optional(json["model"].get<std::string>()) : std::nullopt;
  device.runtime = json.contains("runtime") ? std::optional(json["runtime"].get<std::string>()) : std::nullopt;
}
