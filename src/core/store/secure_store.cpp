/*
 * Forwards each read, write and remove to one process-wide backend. The backend is held behind a
 * mutex and is created lazily as the system keychain store on first use, or again after
 * setBackend(nullptr).
 */
#include "core/store/secure_store.h"

#include <mutex>

#include "core/store/keychain_secure_store.h"

namespace {
std::mutex& backendMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<SecureStoreBackend>& currentBackend() {
  static std::shared_ptr<SecureStoreBackend> b;
  return b;
}
}  // namespace

std::shared_ptr<SecureStoreBackend> SecureStore::backend() {
  std::lock_guard lock(backendMutex());
  auto& b = currentBackend();
  // Creation happens only here under the lock, so concurrent first calls share a single keychain
  // backend.
  if (!b) b = std::make_shared<KeychainSecureStore>(QString::fromLatin1(kServiceName));
  return b;
}

void SecureStore::setBackend(std::shared_ptr<SecureStoreBackend> backend) {
  std::lock_guard lock(backendMutex());
  currentBackend() = std::move(backend);
}

QFuture<std::optional<QString>> SecureStore::read(const QString& key) { return backend()->read(key); }

QFuture<void> SecureStore::write(const QString& key, const QString& value) {
  return backend()->write(key, value);
}

QFuture<void> SecureStore::remove(const QString& key) { return backend()->remove(key); }
