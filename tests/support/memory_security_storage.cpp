/*
 * Implements the security storage over three public maps that tests fill and read directly, with
 * no locking. Secrets come back as already finished futures. Only settings writes can be made to
 * fail, and they fail by throwing.
 */
#include "support/memory_security_storage.h"

#include <stdexcept>

#include "core/base/clock.h"

std::optional<QString> MemorySecurityStorage::setting(const QString& key) {
  return settings.contains(key) ? std::optional<QString>(settings.value(key)) : std::nullopt;
}

void MemorySecurityStorage::setSetting(const QString& key, const std::optional<QString>& value) {
  if (failWrites) throw std::runtime_error("settings write failed");
  // An empty optional removes the setting rather than storing an empty string.
  if (value) {
    settings.insert(key, *value);
  } else {
    settings.remove(key);
  }
}

QList<MemoPtr> MemorySecurityStorage::allMemos() { return memos.values(); }

// An unknown id yields a default-constructed MemoPtr.
MemoPtr MemorySecurityStorage::memo(const QString& id) { return memos.value(id); }

void MemorySecurityStorage::updateMemo(const MemoPtr& memo) {
  // updateMemo stamps updatedAt from the clock before storing, while restoreMemo keeps the memo's
  // own timestamp.
  memo->updatedAt = Clock::now();
  memos.insert(memo->id, memo);
}

void MemorySecurityStorage::restoreMemo(const MemoPtr& memo) { memos.insert(memo->id, memo); }

QFuture<std::optional<QString>> MemorySecurityStorage::readSecret(const QString& key) {
  return QtFuture::makeReadyFuture(secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt);
}

QFuture<void> MemorySecurityStorage::writeSecret(const QString& key, const QString& value) {
  secrets.insert(key, value);
  return QtFuture::makeReadyFuture();
}

QFuture<void> MemorySecurityStorage::removeSecret(const QString& key) {
  secrets.remove(key);
  return QtFuture::makeReadyFuture();
}
