#pragma once

#include <QMap>
#include <QString>

#include "core/security/security_storage.h"

// The security service's settings, memos and secure store, in memory, for view tests that need a
// real password and real ciphers without a box store or a keyring. `failWrites` makes every settings
// write throw (a store that cannot be written).
class MemorySecurityStorage : public SecurityStorage {
 public:
  QMap<QString, QString> settings;
  QMap<QString, MemoPtr> memos;
  QMap<QString, QString> secrets;
  bool failWrites = false;

  std::optional<QString> setting(const QString& key) override;
  void setSetting(const QString& key, const std::optional<QString>& value) override;
  QList<MemoPtr> allMemos() override;
  MemoPtr memo(const QString& id) override;
  void updateMemo(const MemoPtr& memo) override;
  void restoreMemo(const MemoPtr& memo) override;
  QFuture<std::optional<QString>> readSecret(const QString& key) override;
  QFuture<void> writeSecret(const QString& key, const QString& value) override;
  QFuture<void> removeSecret(const QString& key) override;
};
