#pragma once

#include <string>

namespace boxwell {

// Box names become file names in the store's folder ("<name>.boxwell", "<name>.lock",
// "<name>.boxwellc"), so a name is checked before anything touches the file system.
class BoxName {
 public:
  // At most this many UTF-8 bytes (the limit of a box name inside an object list).
  static constexpr size_t kMaxBytes = 255;

  // The lower-cased name (ASCII letters are folded; other characters are kept as they are).
  // Throws BoxwellError for a name that is empty, longer than kMaxBytes, not valid UTF-8,
  // "." or "..", or that holds a path separator ('/' or '\'), NUL or another control character.
  static std::string normalize(const std::string& name);
};

}  // namespace boxwell
