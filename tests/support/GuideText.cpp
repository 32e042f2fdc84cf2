#include "tests/support/GuideText.h"

#include <sstream>

namespace testing_support {

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> result;
  std::istringstream stream{std::string(text)};
  for (std::string line; std::getline(stream, line);) {
    result.push_back(line);
  }
  return result;
}

std::vector<std::string> guideExamples(std::string_view guide) {
  const std::string exampleIndent(9, ' ');
  std::vector<std::string> examples;
  bool inExample = false;
  for (const std::string& line : lines(guide)) {
    const bool exampleLine = line.rfind(exampleIndent, 0) == 0 && line.size() > 9 && line[9] != ' ';
    const bool continuation = inExample && line.rfind(exampleIndent + " ", 0) == 0;
    if (exampleLine || continuation) {
      if (!inExample) {
        examples.emplace_back();
      }
      examples.back() += line + "\n";
      inExample = true;
    } else {
      inExample = false;
    }
  }
  return examples;
}

}  // namespace testing_support
