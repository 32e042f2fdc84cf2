/*
 * Formats live byte rates; the negated comparison also sends NaN to "0 B/s".
 */
#include "ui/features/now/LiveText.h"

#include "base/Numeric.h"
#include "core/reader/Format.h"

std::string LiveText::bytesPerSecond(double rate) {
  if (!(rate >= 1000)) {
    return "0 B/s";
  }
  return Format::fileBytes(Numeric::clampToUInt64(rate)) + "/s";
}
