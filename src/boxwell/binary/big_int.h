#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace boxwell {

// An integer of any size, kept only as its canonical decimal text (nothing in the store computes
// with it). Canonical: no '+', no leading zeros, "-" only before a non-zero number.
class BigInt {
 public:
  BigInt() : text_("0") {}
  explicit BigInt(std::int64_t value);

  // Parses an optional sign and one or more ASCII digits; throws BoxwellError otherwise.
  static BigInt parse(std::string_view text);

  const std::string& toString() const { return text_; }

  friend bool operator==(const BigInt&, const BigInt&) = default;

 private:
  std::string text_;
};

}  // namespace boxwell
