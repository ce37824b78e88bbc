#pragma once

#include <QString>

#include "core/store/secure_store_backend.h"

// The system's secret service through QtKeychain (the Secret Service on Linux, the Credential
// Manager on Windows, the Keychain on macOS). Never falls back to a plain-text file. Needs a
// running event loop on the calling thread: the jobs finish through it.
class KeychainSecureStore : public SecureStoreBackend {
 public:
  explicit KeychainSecureStore(QString service);

  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;

 private:
  QString service_;
};
