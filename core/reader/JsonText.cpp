#include "core/reader/JsonText.h"

#include <cstdio>
#include <optional>

#include "core/reader/DisplayText.h"

namespace JsonText {

std::string printed(const JsonForm::Json& json) {
  // Below U+0080 only DEL is left: the writer escapes the rest inside texts,
  // and the line feeds between members are its own.
  return DisplayText::withEscapes(json.dump(2, ' ', false, JsonForm::Json::error_handler_t::replace),
                                  [](char32_t scalar) -> std::optional<std::string> {
                                    // Scalars below DEL are left to the writer, which escapes
                                    // those JSON requires; any scalar escapes does not flag passes
                                    // through unchanged.
                                    if (scalar < 0x7F || !DisplayText::escapes(scalar)) {
                                      return std::nullopt;
                                    }
                                    // Sixteen bytes hold the longest form, twelve characters and
                                    // the terminator.
                                    char code[16];
                                    if (scalar <= 0xFFFF) {
                                      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(scalar));
                                    } else {
                                      const auto offset = static_cast<unsigned>(scalar - 0x10000);
                                      std::snprintf(code, sizeof code, "\\u%04x\\u%04x", 0xD800 + (offset >> 10),
                                                    0xDC00 + (offset & 0x3FF));
                                    }
                                    return code;
                                  });
}

}  // namespace JsonText
