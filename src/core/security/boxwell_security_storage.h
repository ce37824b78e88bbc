#pragma once

#include "core/security/security_storage.h"

// The security service's storage on the app's own stores: the settings box through
// BoxwellService and the platform's credential storage through SecureStore.
class BoxwellSecurityStorage : public SecurityStorage {
 public:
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
