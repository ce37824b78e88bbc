#pragma once

#include <string>

namespace boxwell {

// Root of every application record that a registered type adapter writes (the memo record, for
// instance). Records live in values as std::shared_ptr<Record>; the dynamic type of the object
// is what the type registry matches adapters against, so a record type must derive from Record
// (stored records derive from BoxwellObject, which does).
class Record {
 public:
  virtual ~Record();

  // The name used for this record's type in error texts ("Cannot write, unknown type: ...").
  // Defaults to the demangled C++ type name.
  virtual std::string recordTypeName() const;

 protected:
  Record() = default;
  Record(const Record&) = default;
  Record& operator=(const Record&) = default;
};

// Demangled name of a C++ type as reported by typeid (used for error texts only).
std::string demangledTypeName(const char* mangled);

}  // namespace boxwell
