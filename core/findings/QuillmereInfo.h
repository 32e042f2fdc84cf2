#pragma once

#include <cstdint>
#include <string_view>

#include "QuillmereBuildVersion.h"

// Which build the core library is. Both programs carry the same library, so
// they report the same version.
namespace QuillmereInfo {

// The version text, from the build's generated header ("0.1.6").
inline constexpr std::string_view version = QUILLMERE_BUILD_VERSION;

// The build number.
inline constexpr int64_t build = 7;

}  // namespace QuillmereInfo
