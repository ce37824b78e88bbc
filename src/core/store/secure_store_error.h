#pragma once

#include <stdexcept>
#include <string>

// A failure of the secure credential storage. Its text names the entry and the platform's reason,
// never the secret value.
class SecureStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
