/*
 * Wraps QtKeychain's read, write and delete jobs as QFutures. Each call makes a self-deleting job
 * for this store's service and the given key, with the plain-text fallback off, and shares a
 * QPromise with the job's finished handler, which settles it. A missing entry reads as an empty
 * optional and deletes as success. Any other job error reaches the future as a SecureStoreError.
 * No result exists until the job finishes through the event loop.
 */
#include "core/store/keychain_secure_store.h"

#include <QPromise>
#include <memory>
#include <qt6keychain/keychain.h>

#include "core/store/secure_store_error.h"

namespace {

// Packs the failed action, the key and QtKeychain's error text into a SecureStoreError, held as an
// exception_ptr so that QPromise::setException can carry it.
std::exception_ptr jobError(const char* what, const QString& key, const QKeychain::Job* job) {
  return std::make_exception_ptr(SecureStoreError(
      std::string("SecureStore: could not ") + what + " \"" + key.toStdString() + "\": " +
      job->errorString().toStdString()));
}

template <typename Job>
Job* makeJob(const QString& service, const QString& key) {
  auto* job = new Job(service);
  // The job deletes itself once it has finished, so the handlers use only the job pointer they
  // receive and keep no other.
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  return job;
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QFuture<std::optional<QString>> KeychainSecureStore::read(const QString& key) {
  // Held by shared_ptr because the finished handler keeps a copy after this function returns,
  // which keeps the promise alive until it is settled.
  auto promise = std::make_shared<QPromise<std::optional<QString>>>();
  promise->start();
  auto* job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
  QObject::connect(job, &QKeychain::Job::finished, [promise, key](QKeychain::Job* j) {
    auto* rj = static_cast<QKeychain::ReadPasswordJob*>(j);
    if (j->error() == QKeychain::NoError) {
      promise->addResult(std::optional<QString>(rj->textData()));
    } else if (j->error() == QKeychain::EntryNotFound) {
      // A missing entry is an ordinary answer: the empty optional tells "no secret" apart from a
      // stored empty string.
      promise->addResult(std::optional<QString>());
    } else {
      promise->setException(jobError("read", key, j));
    }
    // Called on every branch, so anyone waiting on the future is always released.
    promise->finish();
  });
  // Started only after the handler is connected, so the finished signal cannot be missed.
  job->start();
  return promise->future();
}

QFuture<void> KeychainSecureStore::write(const QString& key, const QString& value) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* job = makeJob<QKeychain::WritePasswordJob>(service_, key);
  job->setTextData(value);
  QObject::connect(job, &QKeychain::Job::finished, [promise, key](QKeychain::Job* j) {
    if (j->error() != QKeychain::NoError) promise->setException(jobError("write", key, j));
    promise->finish();
  });
  job->start();
  return promise->future();
}

QFuture<void> KeychainSecureStore::remove(const QString& key) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  auto* job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
  QObject::connect(job, &QKeychain::Job::finished, [promise, key](QKeychain::Job* j) {
    // Deleting an entry that does not exist counts as success, so removing a key twice is
    // harmless.
    if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
      promise->setException(jobError("delete", key, j));
    promise->finish();
  });
  job->start();
  return promise->future();
}
