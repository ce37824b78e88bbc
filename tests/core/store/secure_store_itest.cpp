// test-keyring
// test-main: core
#include "core/store/secure_store.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include "core/store/keychain_secure_store.h"

namespace {

// Runs the event loop until the future is done (the keychain answers through D-Bus).
template <typename T>
QFuture<T> settle(QFuture<T> f) {
  QFutureWatcher<T> watcher;
  QEventLoop loop;
  QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  watcher.setFuture(f);
  if (!f.isFinished()) loop.exec();
  EXPECT_TRUE(f.isFinished()) << "the secret service did not answer";
  return f;
}

TEST(SecureStoreKeyring, WritesReadsAndDeletesThroughTheSecretService) {
  SecureStore::setBackend(nullptr);  // the real keychain
  const QString key = "tavio_itest_" + QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString secret = QStringLiteral("s3cr3t-äö-") + QUuid::createUuid().toString();

  EXPECT_FALSE(settle(SecureStore::read(key)).result().has_value());
  settle(SecureStore::write(key, secret)).waitForFinished();
  EXPECT_EQ(settle(SecureStore::read(key)).result(), std::optional<QString>(secret));

  // A second store object (as after a restart) sees the same entry.
  KeychainSecureStore other(QString::fromLatin1(SecureStore::kServiceName));
  EXPECT_EQ(settle(other.read(key)).result(), std::optional<QString>(secret));

  settle(SecureStore::write(key, "replaced")).waitForFinished();
  EXPECT_EQ(settle(SecureStore::read(key)).result(), std::optional<QString>("replaced"));

  settle(SecureStore::remove(key)).waitForFinished();
  EXPECT_FALSE(settle(SecureStore::read(key)).result().has_value());
  // Deleting an absent entry is no error.
  EXPECT_NO_THROW(settle(SecureStore::remove(key)).waitForFinished());
}

}  // namespace
