#include "core/reader/JsonText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json_text_test {

// Each text as a JSON string, and what it is printed as: what a terminal
// would act on is escaped, everything else is kept as it is.
TEST(JsonTextTest, WhatWouldLeaveTheLineIsEscapedAndReadsBack) {
  struct Case {
    const char* what;
    std::string text;
    std::string printed;
  };
  const std::vector<Case> cases{
      {"C0 controls by the writer", "a\nb\x1b[31m\x07", "\"a\\nb\\u001b[31m\\u0007\""},
      {"DEL", "x\x7fy", "\"x\\u007fy\""},
      {"C1 controls, the one-byte CSI among them", "\u0080\u0085\u009b\u009f", "\"\\u0080\\u0085\\u009b\\u009f\""},
      {"line and paragraph separators", "a\u2028b\u2029", "\"a\\u2028b\\u2029\""},
      {"bidirectional controls", "\u202a\u202e\u2066\u2069exe", "\"\\u202a\\u202e\\u2066\\u2069exe\""},
      {"invisible format characters", "\u200b\u200e\u200f\u061c\ufeff\u00ad",
       "\"\\u200b\\u200e\\u200f\\u061c\\ufeff\\u00ad\""},
      {"beyond U+FFFF as surrogates", "\U000e0001\U000e0041", "\"\\udb40\\udc01\\udb40\\udc41\""},
      {"letters, marks and joiners kept", "Café \u05D0 \U0001F468\u200D\U0001F469",
       "\"Café \u05D0 \U0001F468\u200D\U0001F469\""},
      {"invalid UTF-8 as U+FFFD", "a\xff" "b", "\"a\uFFFDb\""},
      {"quotation mark and backslash by the writer", "\"\\", "\"\\\"\\\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string printed = JsonText::printed(JsonForm::Json(c.text));
    EXPECT_EQ(printed, c.printed);
    if (c.text.find('\xff') == std::string::npos) {
      EXPECT_EQ(JsonForm::Json::parse(printed).get<std::string>(), c.text);
    }
  }
  // Keys are texts too; the writer's own line feeds and indent stay.
  const JsonForm::Json object{{"k\u009b", JsonForm::Json::array({1, "\u2028"})}};
  EXPECT_EQ(JsonText::printed(object), "{\n  \"k\\u009b\": [\n    1,\n    \"\\u2028\"\n  ]\n}");
}

}  // namespace json_text_test
