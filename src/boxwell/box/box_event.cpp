#include "boxwell/box/box_event.h"

#include <typeinfo>

namespace boxwell {

std::string BoxEvent::toString() const {
  return "BoxEvent(" + key.toString() + ", " + (value ? value->toString() : "null") + ")";
}

}  // namespace boxwell

std::size_t std::hash<boxwell::BoxEvent>::operator()(const boxwell::BoxEvent& event) const noexcept {
  // The type's hash, the key's and the value's kind, combined by exclusive or (values are not
  // hashed deeply; equal events still hash equally).
  std::size_t h = typeid(boxwell::BoxEvent).hash_code();
  h ^= std::hash<boxwell::Key>{}(event.key);
  h ^= event.value ? (static_cast<std::size_t>(event.value->kind()) + 1) * 0x9E3779B97F4A7C15ULL : 0;
  return h;
}
