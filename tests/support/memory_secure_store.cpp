/*
 * Serves reads, writes and removals from one map guarded by a single mutex. Every call hands back
 * a future that is already finished, or already failed when that operation's failure flag is set.
 * install() swaps a fresh instance in as SecureStore's backend. The accessors below read and seed
 * the same map directly, without futures, so tests can arrange and inspect state around the code
 * under test.
 */
#include "support/memory_secure_store.h"

#include <QPromise>

#include "core/store/secure_store.h"
#include "core/store/secure_store_error.h"

namespace {

// Builds a future that is finished and holds the exception; a caller waiting on it or reading its
// result gets the SecureStoreError rethrown.
template <typename T>
QFuture<T> failed(const std::string& what) {
  QPromise<T> p;
  p.start();
  p.setException(std::make_exception_ptr(SecureStoreError(what)));
  p.finish();
  return p.future();
}

}  // namespace

std::shared_ptr<MemorySecureStore> MemorySecureStore::install() {
  auto memory = std::make_shared<MemorySecureStore>();
  SecureStore::setBackend(memory);
  return memory;
}

QFuture<std::optional<QString>> MemorySecureStore::read(const QString& key) {
  std::lock_guard lock(mutex_);
  // The flag is checked before the map is touched, so a failed read reports nothing and leaves the
  // map as it was.
  if (failReads_)
    return failed<std::optional<QString>>("SecureStore: could not read \"" + key.toStdString() + "\": injected failure");
  auto it = entries_.constFind(key);
  return QtFuture::makeReadyFuture(it == entries_.constEnd() ? std::optional<QString>()
                                                             : std::optional<QString>(*it));
}

QFuture<void> MemorySecureStore::write(const QString& key, const QString& value) {
  std::lock_guard lock(mutex_);
  if (failWrites_)
    return failed<void>("SecureStore: could not write \"" + key.toStdString() + "\": injected failure");
  // insert replaces an existing value, so writing a key twice keeps the last value and counts two
  // writes.
  entries_.insert(key, value);
  ++writes_;
  return QtFuture::makeReadyFuture();
}

QFuture<void> MemorySecureStore::remove(const QString& key) {
  std::lock_guard lock(mutex_);
  if (failRemoves_)
    return failed<void>("SecureStore: could not delete \"" + key.toStdString() + "\": injected failure");
  // Removing a key that is absent still succeeds and still counts as a write.
  entries_.remove(key);
  ++writes_;
  return QtFuture::makeReadyFuture();
}

void MemorySecureStore::setFailReads(bool fail) {
  std::lock_guard lock(mutex_);
  failReads_ = fail;
}

void MemorySecureStore::setFailWrites(bool fail) {
  std::lock_guard lock(mutex_);
  failWrites_ = fail;
}

void MemorySecureStore::setFailRemoves(bool fail) {
  std::lock_guard lock(mutex_);
  failRemoves_ = fail;
}

QMap<QString, QString> MemorySecureStore::entries() const {
  std::lock_guard lock(mutex_);
  // A copy is taken under the lock, so the caller can iterate it while other calls go on.
  return entries_;
}

std::optional<QString> MemorySecureStore::value(const QString& key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.constFind(key);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}

void MemorySecureStore::setValue(const QString& key, const QString& value) {
  std::lock_guard lock(mutex_);
  // Seeding ignores the failure flags and leaves writeCount alone, so setup does not show up as a
  // write.
  entries_.insert(key, value);
}

int MemorySecureStore::writeCount() const {
  std::lock_guard lock(mutex_);
  return writes_;
}
