/*
 * Gives Record its virtual destructor and a default type name: the typeid name of the dynamic
 * type, demangled.
 */
#include "boxwell/binary/record.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace boxwell {

Record::~Record() = default;

std::string Record::recordTypeName() const { return demangledTypeName(typeid(*this).name()); }

std::string demangledTypeName(const char* mangled) {
  int status = 0;
  // The demangler's buffer is malloc-allocated, hence std::free; a nonzero status or null result
  // falls back to the mangled text.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

}  // namespace boxwell
