/*
 * Checks keys against the key rule, either as a yes-or-no answer or by throwing a BoxwellError
 * that names the broken limit, and gives keys a text form and a hash.
 */
#include "boxwell/binary/key.h"

#include "boxwell/util/boxwell_error.h"
#include "boxwell/util/utf8.h"

namespace boxwell {

bool Key::isStorable() const {
  if (isInt()) return asInt() >= 0 && asInt() <= kMaxIntKey;
  const std::string_view text = asText();
  return text.size() <= kMaxTextKeyBytes && Utf8::isValid(text);
}

void Key::checkStorable() const {
  if (isInt()) {
    if (asInt() < 0 || asInt() > kMaxIntKey) {
      throw BoxwellError("Integer keys need to be in the range 0 to 4294967295, got " +
                         std::to_string(asInt()) + ".");
    }
    return;
  }
  const std::string_view text = asText();
  // Length is checked before UTF-8 validity, so a key that breaks both rules reports its byte
  // count.
  if (text.size() > kMaxTextKeyBytes) {
    throw BoxwellError("Text keys can be at most 255 UTF-8 bytes long, got " +
                       std::to_string(text.size()) + " bytes.");
  }
  if (!Utf8::isValid(text)) throw BoxwellError("Text keys need to be valid UTF-8.");
}

std::string Key::toString() const { return isInt() ? std::to_string(asInt()) : std::string(asText()); }

}  // namespace boxwell

// Text hashes are XORed with a constant; equal keys always share a kind (see operator==), so they
// still hash equally.
std::size_t std::hash<boxwell::Key>::operator()(const boxwell::Key& key) const noexcept {
  if (key.isInt()) return std::hash<std::int64_t>{}(key.asInt());
  return std::hash<std::string_view>{}(key.asText()) ^ 0x9E3779B97F4A7C15ULL;
}
