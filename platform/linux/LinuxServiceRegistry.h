#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/ServiceRegistry.h"

namespace platform {

class Logind;

// The hardware services built from /sys (whose root is given) and, for the
// user idle time, from logind:
//   "AppleSmartBattery": the first battery of <sys>/class/power_supply;
//   "AppleDCPExpert": the DRM connectors of <sys>/class/drm;
//   "IOAccelerator": the DRM cards that report gpu_busy_percent;
//   "IOHIDSystem": logind's idle hint (no service without logind).
// Within a reading each class is looked up once, and the DRM folder, which
// serves two classes, is listed once. Nothing here throws.
class LinuxServiceRegistry final : public ServiceRegistry {
 public:
  // `logind` may be null (no idle time); `monotonicNs` reads CLOCK_MONOTONIC.
  LinuxServiceRegistry(std::filesystem::path sysRoot, Logind* logind, std::function<uint64_t()> monotonicNs);

  std::optional<std::vector<PropertyValue::Dictionary>> services(std::string_view className) override;
  void beginReading() override;
  void endReading() override;

 private:
  std::optional<std::vector<PropertyValue::Dictionary>> lookUp(std::string_view className);
  // The DRM folder's entries: listed afresh, or once per reading.
  std::optional<std::vector<std::string>> drmNames();

  std::filesystem::path sysRoot_;
  Logind* logind_;
  std::function<uint64_t()> monotonicNs_;
  std::mutex mutex_;
  int readings_ = 0;
  std::map<std::string, std::optional<std::vector<PropertyValue::Dictionary>>, std::less<>> answers_;
  std::optional<std::optional<std::vector<std::string>>> drmNames_;
};

namespace linuxservices {

// The battery's properties (see ServiceRegistry) from the first battery of
// <sys>/class/power_supply: charge in µAh → mAh, or energy ÷ design voltage;
// current with its sign from `status`; voltage `voltage_min_design` where
// present, else `voltage_now`; external power = a mains supply online. None
// without a present system battery.
std::optional<PropertyValue::Dictionary> readBattery(const std::filesystem::path& sysRoot);
// The entries of <sys>/class/drm, sorted; none when it cannot be listed.
std::optional<std::vector<std::string>> drmEntries(const std::filesystem::path& sysRoot);
// From such a listing, one controller per DRM connector: role "DCP" for a
// built-in panel (eDP, LVDS, DSI), "DCPEXT<n>" for others; power state 1
// when connected and its dpms is "On", else 0. None without a listing.
std::optional<std::vector<PropertyValue::Dictionary>> displayControllers(
    const std::filesystem::path& sysRoot, const std::optional<std::vector<std::string>>& drmNames);
// From such a listing, one accelerator per card with a readable
// device/gpu_busy_percent.
std::vector<PropertyValue::Dictionary> accelerators(const std::filesystem::path& sysRoot,
                                                    const std::optional<std::vector<std::string>>& drmNames);

}  // namespace linuxservices
}  // namespace platform
