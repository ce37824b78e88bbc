#pragma once

#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

#include "core/store/secure_store_backend.h"
#include "core/store/secure_store_error.h"

// The one way to the platform's secure credential storage (secrets never go to the settings box,
// a log line, an exception text or a file). Static, like the other services: the backend is the
// system keychain (KeychainSecureStore, service name "Tavio") unless a test installs another.
//
//   SecureStore::write("tavio_aes_key", key).then([] { ... }).onFailed([](const SecureStoreError& e) { ... });
//
// Tests install an in-memory backend of their own with `setBackend`.
class SecureStore {
 public:
  static constexpr const char* kServiceName = "Tavio";

  static QFuture<std::optional<QString>> read(const QString& key);
  static QFuture<void> write(const QString& key, const QString& value);
  static QFuture<void> remove(const QString& key);

  // Installs a backend (nullptr goes back to the system keychain).
  static void setBackend(std::shared_ptr<SecureStoreBackend> backend);
  static std::shared_ptr<SecureStoreBackend> backend();
};
