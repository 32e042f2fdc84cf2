#pragma once

#include <bit>
#include <cstdint>
#include <optional>

// An optional figure in the room of one double, where std::optional<double>
// takes two: absence is one NaN of a payload of its own, which no arithmetic
// gives (an invalid operation gives the default NaN) and no database row holds
// (SQLite keeps no NaN at all). Every present value keeps its exact bits, a
// NaN's too, except a NaN given with the absent one's bits, which is kept as
// the default NaN. Reads like std::optional<double>: the findings data's rows
// hold millions of such figures.
class OptionalFigure {
 public:
  constexpr OptionalFigure() = default;
  constexpr OptionalFigure(std::nullopt_t) {}
  constexpr OptionalFigure(double value) : bits_(bitsOf(value)) {}
  constexpr OptionalFigure(const std::optional<double>& value) : bits_(value ? bitsOf(*value) : absentBits) {}

  constexpr bool has_value() const { return bits_ != absentBits; }
  constexpr explicit operator bool() const { return has_value(); }
  // Only for a present figure, as for std::optional.
  constexpr double operator*() const { return std::bit_cast<double>(bits_); }
  double value() const {
    if (!has_value()) {
      throw std::bad_optional_access();
    }
    return **this;
  }
  constexpr double value_or(double otherwise) const { return has_value() ? **this : otherwise; }
  constexpr void reset() { bits_ = absentBits; }

  constexpr operator std::optional<double>() const {
    return has_value() ? std::optional<double>(**this) : std::nullopt;
  }

  // As std::optional<double> compares: absent equals absent only, present
  // figures compare as doubles (a NaN equals nothing).
  friend constexpr bool operator==(const OptionalFigure& x, const OptionalFigure& y) {
    return x.has_value() && y.has_value() ? *x == *y : x.has_value() == y.has_value();
  }

 private:
  // A quiet NaN with a payload that no operation produces.
  static constexpr uint64_t absentBits = 0x7ff8'0000'a85e'47f1;
  static constexpr uint64_t defaultNaNBits = 0x7ff8'0000'0000'0000;

  static constexpr uint64_t bitsOf(double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    return bits == absentBits ? defaultNaNBits : bits;
  }

  uint64_t bits_ = absentBits;
};
