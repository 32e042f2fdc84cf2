#pragma once

#include <string_view>

// The product's web site: where a newer Quillmere can be downloaded. Every
// text and action that sends the user there takes these values.
namespace ProductWebsite {

inline constexpr std::string_view host = "quillmere.app";
// The secure address of `host`.
inline constexpr std::string_view url = "https://quillmere.app";
static_assert(url.substr(url.find("://") + 3) == host);

}  // namespace ProductWebsite
