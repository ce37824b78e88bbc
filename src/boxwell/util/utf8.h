#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace boxwell {

// Strict UTF-8 helpers of the store: no overlong forms, no surrogates, nothing above U+10FFFF.
class Utf8 {
 public:
  // Whether bytes are well-formed UTF-8.
  static bool isValid(std::string_view bytes);
  static bool isValid(const std::uint8_t* data, std::size_t size);

  // Orders two texts by their UTF-16 code units (as the key order requires). Texts that are not
  // valid UTF-8 are compared by bytes from the first invalid sequence on.
  static int compareUtf16(std::string_view a, std::string_view b);

  // Each byte as one character U+0000 to U+00FF, in UTF-8.
  static std::string fromLatin1(const std::uint8_t* data, std::size_t size);
  // The text as one byte per character, or none when it is not valid UTF-8 or holds a character
  // above U+00FF.
  static std::optional<std::string> toLatin1(std::string_view text);
  // Number of characters (code points) of valid UTF-8.
  static std::size_t codePointCount(std::string_view text);
};

}  // namespace boxwell
