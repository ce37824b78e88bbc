#pragma once

#include <stdexcept>
#include <string>

// A failure of the security service. Its text never holds a password, a key or a plaintext.
class SecurityError : public std::runtime_error {
 public:
  enum class Kind {
    format,          // not in the cipher form: "Invalid encrypted format"
    authentication,  // the tag did not verify (wrong key or damaged text)
    noKey,           // no key is loaded
    storage,         // the secure credential storage refused what the operation needs
    alreadySetUp,    // password data exists: a new set-up would lock what is secured under it
  };

  SecurityError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};
