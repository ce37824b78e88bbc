/*
 * Checks a box name byte by byte and then as UTF-8, throwing BoxwellError with the reason on the
 * first failed rule, and folds only ASCII capitals to lower case.
 */
#include "boxwell/backend/box_name.h"

#include <cstdint>

#include "boxwell/util/boxwell_error.h"

namespace boxwell {

namespace {

bool isValidUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte too near the end to have all its continuation bytes is refused.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point each sequence length may encode, so overlong forms fail; e.g. C0 80
    // decodes to 0, below 0x80.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    // C1 control characters (U+0080 to U+009F) are refused like C0 ones.
    if (cp >= 0x80 && cp <= 0x9F) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

std::string BoxName::normalize(const std::string& name) {
  // Declared void but always throws, so each failed check below ends normalize.
  auto refuse = [&](const std::string& why) -> void {
    throw BoxwellError("Invalid box name: " + why + ".");
  };
  if (name.empty()) refuse("the name is empty");
  if (name.size() > kMaxBytes) refuse("the name is longer than 255 bytes");
  for (char ch : name) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x20 || c == 0x7F) refuse("the name holds a control character");
    if (ch == '/' || ch == '\\') refuse("the name holds a path separator");
  }
  if (!isValidUtf8(name)) refuse("the name is not valid UTF-8 text");
  if (name == "." || name == "..") refuse("the name is a folder reference");
  std::string lower = name;
  for (char& ch : lower) {
    // Only A to Z change; every byte of a multi-byte character is 0x80 or above and stays as it
    // is.
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return lower;
}

}  // namespace boxwell
