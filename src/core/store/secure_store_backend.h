#pragma once

#include <QFuture>
#include <QString>
#include <optional>

// Where named secret values are kept. Every operation is asynchronous; a failure reaches the
// future as a SecureStoreError. Futures complete on the thread that owns the backend (the UI
// thread), so continuations attached without a context run there.
class SecureStoreBackend {
 public:
  virtual ~SecureStoreBackend() = default;

  // The value of the entry, or nullopt when there is no such entry.
  virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
  // Creates or replaces the entry.
  virtual QFuture<void> write(const QString& key, const QString& value) = 0;
  // Deletes the entry; an absent entry is no error.
  virtual QFuture<void> remove(const QString& key) = 0;
};
