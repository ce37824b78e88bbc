#pragma once

#include <QMap>
#include <QString>
#include <memory>
#include <mutex>

#include "core/store/secure_store_backend.h"

// A secure store in memory, for tests: futures are ready when returned. Failures can be injected
// per operation; an injected failure changes nothing and fails with SecureStoreError.
class MemorySecureStore : public SecureStoreBackend {
 public:
  // Installs a fresh one as SecureStore's backend and returns it.
  static std::shared_ptr<MemorySecureStore> install();

  QFuture<std::optional<QString>> read(const QString& key) override;
  QFuture<void> write(const QString& key, const QString& value) override;
  QFuture<void> remove(const QString& key) override;

  void setFailReads(bool fail);
  void setFailWrites(bool fail);
  void setFailRemoves(bool fail);

  // What is stored now.
  QMap<QString, QString> entries() const;
  std::optional<QString> value(const QString& key) const;
  void setValue(const QString& key, const QString& value);  // seeds an entry directly

  int writeCount() const;  // successful writes and removals

 private:
  mutable std::mutex mutex_;
  QMap<QString, QString> entries_;
  bool failReads_ = false;
  bool failWrites_ = false;
  bool failRemoves_ = false;
  int writes_ = 0;
};
