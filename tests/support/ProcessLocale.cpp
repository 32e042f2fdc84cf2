/*
 * Switches the whole process to a named locale for the object's lifetime and restores the previous
 * one when it is destroyed.
 */
#include "tests/support/ProcessLocale.h"

#include <clocale>

namespace testing_support {

ProcessLocale::ProcessLocale(const char* name) {
  const char* current = std::setlocale(LC_ALL, nullptr);
  // The string setlocale returns may be overwritten by the next call, so it is copied before
  // switching.
  previous_ = current != nullptr ? current : "C";
  active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ProcessLocale::~ProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

}  // namespace testing_support
