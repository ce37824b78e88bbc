#include "boxwell/binary/frame.h"

namespace boxwell {

std::string Frame::toString() const {
  const std::string len = length ? std::to_string(*length) : std::string("null");
  if (deleted) return "Frame.deleted(key: " + key.toString() + ", length: " + len + ")";
  return "Frame(key: " + key.toString() + ", value: " + (value ? value->toString() : "null") +
         ", length: " + len + ", offset: " + std::to_string(offset) + ")";
}

}  // namespace boxwell

std::size_t std::hash<boxwell::Frame>::operator()(const boxwell::Frame& frame) const noexcept {
  // Key, length and deleted flag: equal frames have equal hashes (values are not hashed, which
  // keeps the hash consistent with value equality without hashing deep contents).
  std::size_t h = std::hash<boxwell::Key>{}(frame.key);
  h ^= std::hash<std::uint64_t>{}(frame.length ? *frame.length + 1 : 0) * 31;
  h ^= frame.deleted ? 0x5bd1e995u : 0;
  return h;
}
