#pragma once

#include <QFuture>
#include <QList>
#include <QString>
#include <optional>

#include "core/memos/memo.h"

// Everything the security service reads and writes outside its own memory: the three password
// settings, the memos (for re-encryption) and the secure credential storage. The default goes to
// BoxwellService and SecureStore; tests install their own to fail a write at a chosen point.
class SecurityStorage {
 public:
  virtual ~SecurityStorage() = default;

  // "pbkdf2Salt", "passwordHash" and "passwordChangedAt"; a write throws on failure.
  virtual std::optional<QString> setting(const QString& key) = 0;
  virtual void setSetting(const QString& key, const std::optional<QString>& value) = 0;

  virtual QList<MemoPtr> allMemos() = 0;
  // The stored version of one memo, nullptr when there is none (the default searches allMemos).
  virtual MemoPtr memo(const QString& id);
  // Sets `updatedAt` to now and stores the memo; throws on failure.
  virtual void updateMemo(const MemoPtr& memo) = 0;
  // Stores the memo as it is (puts an earlier version back); throws on failure.
  virtual void restoreMemo(const MemoPtr& memo) = 0;

  // Failures reach the futures.
  virtual QFuture<std::optional<QString>> readSecret(const QString& key) = 0;
  virtual QFuture<void> writeSecret(const QString& key, const QString& value) = 0;
  virtual QFuture<void> removeSecret(const QString& key) = 0;
};
