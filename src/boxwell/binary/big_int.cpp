/*
 * Builds the canonical decimal text a BigInt keeps, either from an int64 through std::to_string or
 * by parse, which checks every character before it drops a sign and extra leading zeros.
 */
#include "boxwell/binary/big_int.h"

#include "boxwell/util/boxwell_error.h"

namespace boxwell {

BigInt::BigInt(std::int64_t value) : text_(std::to_string(value)) {}

BigInt BigInt::parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) throw BoxwellError("Invalid big integer text.");
  for (std::size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') throw BoxwellError("Invalid big integer text.");
  }
  while (i + 1 < text.size() && text[i] == '0') ++i;
  BigInt result;
  const std::string_view digits = text.substr(i);
  // Zero-stripping stops one digit short of the end, so "-000" leaves digits "0" and the minus
  // sign is dropped.
  result.text_ = (negative && digits != "0") ? "-" + std::string(digits) : std::string(digits);
  return result;
}

}  // namespace boxwell
