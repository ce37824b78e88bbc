/*
 * Keeps the process-wide security state (virgin, recovery or ready) and the loaded key, and runs
 * each password operation as one step of a serial queue. init reads the stored salt and verifier,
 * the stored key and any change record, and finishes or drops an interrupted password change.
 * Setup, verify, recover and change derive keys on a worker thread and move the state through
 * setState. A change writes its record before rewriting memos, in time slices, and undoes them on
 * failure. encryptText and decryptText use the loaded key at once. authenticate picks a dialog or
 * local authentication by state.
 */
#include "core/security/security_service.h"

#include <QDebug>
#include <QPointer>
#include <QElapsedTimer>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrent>
#include <exception>
#include <vector>

#include "core/base/clock.h"
#include "core/base/futures.h"
#include "core/base/serial_queue.h"
#include "core/security/boxwell_security_storage.h"
#include "core/security/password_change.h"
#include "core/security/segment_cipher.h"
#include "core/base/crypto.h"
#include "core/base/local_date_time.h"

namespace {

// These are the setting names used through storage() for the salt, the verifier and the change
// time.
const QString kSaltKey = QStringLiteral("pbkdf2Salt");
const QString kHashKey = QStringLiteral("passwordHash");
const QString kChangedAtKey = QStringLiteral("passwordChangedAt");

// All service state lives in one function-local static reached through d(). resetForTest returns
// it to these defaults, except for the storage.
struct ServiceData {
  SecurityState state = SecurityState::virgin;
  std::optional<SecureBytes> key;
  // While a password change is unfinished in this run, segments may already be under the new key.
  std::optional<SecureBytes> pendingKey;
  int iterations = SecurityService::kIterations;
  // When this is empty, randomBytes falls back to Crypto::randomBytes.
  std::function<QByteArray(int)> random;
  // This starts out null. storage() fills it with a BoxwellSecurityStorage on first use, unless
  // setStorage installed another storage before that.
  std::shared_ptr<SecurityStorage> storage;
  AuthenticationHooks hooks;
  // Password changes asked for and not ended, and who waits for them to end.
  int changes = 0;
  std::vector<std::shared_ptr<QPromise<void>>> changeWaiters;
};

ServiceData& d() {
  static ServiceData data;
  return data;
}

Observable<SecurityState>& notifier() {
  // The notifier is allocated on the heap and never deleted, so it stays usable during static
  // destruction.
  static auto* n = new Observable<SecurityState>(SecurityState::virgin);
  return *n;
}

SecurityStorage& storage() {
  if (!d().storage) d().storage = std::make_shared<BoxwellSecurityStorage>();
  return *d().storage;
}

void setState(SecurityState s, std::optional<SecureBytes> key) {
  // The key is loaded exactly in state ready.
  d().key = s == SecurityState::ready ? std::move(key) : std::nullopt;
  // Leaving ready also drops the fallback key, so pendingKey is only ever set while a key is
  // loaded.
  if (s != SecurityState::ready) d().pendingKey.reset();
  d().state = s;
  notifier().set(s);
}

QByteArray randomBytes(int n) {
  QByteArray out = d().random ? d().random(n) : Crypto::randomBytes(n);
  // A source that returns a different count is refused rather than used, so a short salt or IV
  // does not reach the cipher.
  if (out.size() != n) throw SecurityError(SecurityError::Kind::storage, "random source failed");
  return out;
}

QString nowText() {
  const DateTime now = Clock::now();
  // The time is stored in UTC text form. importSecurityData compares such texts directly.
  return LocalDateTime::format(now.toUtc());
}

QString b64(const QByteArray& a) { return QString::fromLatin1(a.toBase64()); }

QString b64(const SecureBytes& s) { return PasswordChange::encodeKey(s); }

// The verifier is the Base64 SHA-256 of the derived key, not of the password itself.
QString computeKeyHash(const SecureBytes& key) { return b64(Crypto::sha256(key.data(), key.size())); }

bool verifyKeyHash(const SecureBytes& key, const QString& verifier) {
  // Both Base64 texts are compared as UTF-8 bytes in constant time.
  return Crypto::constantTimeEquals(computeKeyHash(key).toUtf8(), verifier.toUtf8());
}

using PasswordChange::decodeKey;

// PBKDF2 on a worker thread; the password bytes are UTF-8 exactly as typed.
QFuture<SecureBytes> deriveKeyAsync(const QString& password, const QByteArray& salt) {
  QByteArray utf8 = password.toUtf8();
  // The UTF-8 copy is wiped as soon as it has been copied into SecureBytes, so only the
  // SecureBytes copy moves to the worker.
  SecureBytes pw = SecureBytes::fromByteArray(utf8);
  Crypto::wipe(utf8);
  // The iteration count is read on the calling thread when the derivation starts.
  const int iterations = d().iterations;
  // The worker owns the password bytes, the salt and the iteration count by value, so the caller's
  // copies may go away at once.
  return QtConcurrent::run([pw = std::move(pw), salt, iterations]() {
    return Crypto::pbkdf2HmacSha256(pw, salt, iterations, SecurityService::kKeyLength);
  });
}

using Queue = SerialQueue;
template <typename R>
using OpPtr = SerialQueue::OperationPtr<R>;

// A single queue is shared by every scheduled operation, so those operations run one after
// another.
Queue& queue() {
  static Queue q;
  return q;
}

template <typename R, typename Body>
QFuture<R> schedule(Body body) {
  return queue().schedule<R>(std::move(body));
}

template <typename T, typename F>
void whenFinished(QFuture<T> f, F fn) {
  SerialQueue::whenFinished(std::move(f), std::move(fn));
}

// Each call draws a fresh IV and throws SecurityError of kind storage if the random source fails.
QByteArray newIv() { return randomBytes(Crypto::kIvLength); }

using Futures::resultOr;
using Futures::succeeded;

using PasswordChange::Rewrite;
using ChangeRecord = PasswordChange::Record;

void writeMemos(const QList<Rewrite>& plan) {
  // The replacements are written in plan order. A throw stops the loop and leaves the earlier
  // writes in place.
  for (const Rewrite& r : plan) storage().updateMemo(r.replacement);
}

void writeNewPasswordData(const ChangeRecord& rec) {
  const QString salt = b64(rec.newSalt);
  const QString hash = computeKeyHash(rec.newKey);
  // Each setting is written only when it differs, so running this again after a partial write
  // changes only what is still old.
  if (storage().setting(kSaltKey) != salt) storage().setSetting(kSaltKey, salt);
  if (storage().setting(kHashKey) != hash) storage().setSetting(kHashKey, hash);
  if (storage().setting(kChangedAtKey) != rec.changedAt) storage().setSetting(kChangedAtKey, rec.changedAt);
}

// Loads whichever key of the record fits the stored verifier; the other one stays as a fallback
// for decryption until the change is finished at a later start.
void loadAfterFailedFinish(const ChangeRecord& rec) {
  const std::optional<QString> hash = storage().setting(kHashKey);
  if (hash && verifyKeyHash(rec.newKey, *hash)) {
    setState(SecurityState::ready, rec.newKey);
    // pendingKey is set after setState, because setState clears it. The other key then still opens
    // segments that were not yet moved.
    d().pendingKey = rec.oldKey;
  } else if (hash && verifyKeyHash(rec.oldKey, *hash)) {
    setState(SecurityState::ready, rec.oldKey);
    d().pendingKey = rec.newKey;
  } else {
    // Neither key fits the stored verifier, so the password must be entered again.
    setState(SecurityState::recovery, std::nullopt);
  }
}

// Writes the new salt, verifier and change time, then the key, then drops the record.
template <typename Op>
void finishChange(const std::shared_ptr<Op>& op, std::shared_ptr<ChangeRecord> rec, std::function<void()> then) {
  // The settings are written synchronously, so a throw here reaches the caller's catch before the
  // secure store is touched.
  writeNewPasswordData(*rec);
  op->await(storage().writeSecret(SecurityService::kKeyEntry, b64(rec->newKey)), [op, rec, then](QFuture<void> w) {
    // A failed key write is only logged. The record is still removed and then() still runs.
    if (!succeeded(w)) qWarning() << "[SecurityService] storing the key failed; the password will be asked again";
    op->await(storage().removeSecret(SecurityService::kChangeEntry), [rec, then](QFuture<void> r) {
      if (!succeeded(r)) qWarning() << "[SecurityService] removing the finished password change record failed";
      then();
    });
  });
}

// The stored salt (decoded) and verifier, when both are present and the salt decodes.
struct StoredPasswordData {
  QByteArray salt;
  QString verifier;
};

std::optional<StoredPasswordData> storedPasswordData() {
  const std::optional<QString> salt = storage().setting(kSaltKey);
  const std::optional<QString> hash = storage().setting(kHashKey);
  // A salt that does not decode counts as absent, so the callers answer false rather than failing.
  const std::optional<QByteArray> saltBytes = salt ? Crypto::decodeBase64(*salt) : std::nullopt;
  if (!saltBytes || !hash) return std::nullopt;
  return StoredPasswordData{*saltBytes, *hash};
}

}  // namespace

// --- state --------------------------------------------------------------------------------------

SecurityState SecurityService::state() { return d().state; }

// This is true only while a key is loaded. setState keeps a key only in ready.
bool SecurityService::isUnlocked() { return d().key.has_value(); }

Observable<SecurityState>& SecurityService::stateNotifier() { return notifier(); }

// --- init -----------------------------------------------------------------------------------------

QFuture<void> SecurityService::init() {
  // The settings are read synchronously. Then the stored key and after it the change record are
  // read, each awaited in turn inside the queued step.
  return schedule<void>([](OpPtr<void> op) {
    const std::optional<QString> salt = storage().setting(kSaltKey);
    const std::optional<QString> hash = storage().setting(kHashKey);
    // Without both settings there is no password yet, and the secure store is not read at all.
    if (!salt || !hash) {
      setState(SecurityState::virgin, std::nullopt);
      op->ok();
      return;
    }
    // The key is read before the record because the record branches below need both.
    op->await(storage().readSecret(kKeyEntry), [op, salt, hash](QFuture<std::optional<QString>> keyRead) {
      // A failed read counts as a missing key.
      const std::optional<QString> keyText = resultOr(keyRead, std::optional<QString>{});
      op->await(storage().readSecret(kChangeEntry), [op, salt, hash, keyText](QFuture<std::optional<QString>> recRead) {
        std::optional<SecureBytes> stored = decodeKey(keyText);
        // A stored key counts only when it decodes to a full key and matches the verifier.
        const bool storedFits = stored && verifyKeyHash(*stored, *hash);
        std::optional<ChangeRecord> parsed = ChangeRecord::parse(resultOr(recRead, std::optional<QString>{}));

        // This is the path without a change to finish: ready with the stored key when it fits, and
        // recovery otherwise, so the password is asked for.
        auto normal = [op, stored, storedFits] {
          if (storedFits) {
            setState(SecurityState::ready, stored);
          } else {
            setState(SecurityState::recovery, std::nullopt);
          }
          op->ok();
        };
        if (!parsed) {
          normal();
          return;
        }

        auto rec = std::make_shared<ChangeRecord>(std::move(*parsed));
        // Writes the given rewrites, then the new password data, the key and the removal of the
        // record. Any synchronous exception on the way loads whichever key fits, and init still
        // ends with ok.
        auto finishFrom = [op, rec](const QList<Rewrite>& plan) {
          try {
            writeMemos(plan);
            finishChange(op, rec, [op, rec] {
              setState(SecurityState::ready, rec->newKey);
              op->ok();
            });
          } catch (const std::exception& e) {
            qWarning() << "[SecurityService] finishing the password change failed:" << e.what();
            loadAfterFailedFinish(*rec);
            op->ok();
          }
        };

        // The new password data is written only after every memo, in finishChange. So a verifier
        // fitting the new key, or the new salt already stored, means only the password data is
        // left to finish.
        if (verifyKeyHash(rec->newKey, *hash) || *salt == b64(rec->newSalt)) {
          // The memos were all rewritten; the new password data is (partly) stored.
          finishFrom({});
          return;
        }
        // The stored data is still the old password's. A segment that opens with the new key shows
        // that memos were already rewritten, so the rest are rolled forward.
        if (verifyKeyHash(rec->oldKey, *hash)) {
          const QList<MemoPtr> memos = storage().allMemos();
          if (PasswordChange::anySegmentOpensWith(memos, rec->newKey)) {
            finishFrom(PasswordChange::planRollForward(memos, rec->oldKey, rec->newKey, newIv));
            return;
          }
          // Stopped before the first memo was rewritten: the change did not happen.
          op->await(storage().removeSecret(kChangeEntry), [op, rec](QFuture<void> r) {
            // Removing the record comes first, and then the old key is stored again. The old key
            // is the one that fits the stored verifier.
            if (!succeeded(r)) qWarning() << "[SecurityService] removing an unused password change record failed";
            op->await(storage().writeSecret(kKeyEntry, b64(rec->oldKey)), [op, rec](QFuture<void> w) {
              if (!succeeded(w)) qWarning() << "[SecurityService] storing the key failed";
              setState(SecurityState::ready, rec->oldKey);
              op->ok();
            });
          });
          return;
        }
        // A record that fits neither the verifier nor the salt is left in the secure store, and
        // the stored key decides the state.
        qWarning() << "[SecurityService] init: an unfinished password change does not match the stored password data";
        normal();
      });
    });
  });
}

// --- password operations ------------------------------------------------------------------------

QFuture<void> SecurityService::setupPassword(const QString& password) {
  return schedule<void>([password](OpPtr<void> op) {
    // This throws alreadySetUp before anything is written unless the service is virgin and neither
    // salt nor verifier is stored.
    if (d().state != SecurityState::virgin || storage().setting(kSaltKey) || storage().setting(kHashKey)) {
      throw SecurityError(SecurityError::Kind::alreadySetUp, "A password is already set up");
    }
    const QByteArray salt = randomBytes(kSaltLength);
    op->await(deriveKeyAsync(password, salt), [op, salt](QFuture<SecureBytes> derived) {
      SecureBytes key = derived.result();
      // The settings go first and the key after them. If the key write fails, this run is still
      // ready, but the next start finds no key and goes to recovery.
      storage().setSetting(kSaltKey, b64(salt));
      storage().setSetting(kHashKey, computeKeyHash(key));
      storage().setSetting(kChangedAtKey, nowText());
      op->await(storage().writeSecret(kKeyEntry, b64(key)), [op, key](QFuture<void> w) {
        if (!succeeded(w)) qWarning() << "[SecurityService] setupPassword: storing the key failed";
        setState(SecurityState::ready, key);
        op->ok();
      });
    });
  });
}

QFuture<bool> SecurityService::verifyPassword(const QString& password) {
  return schedule<bool>([password](OpPtr<bool> op) {
    // With no password data, or a salt that does not decode, the answer is false rather than an
    // error.
    const std::optional<StoredPasswordData> stored = storedPasswordData();
    if (!stored) {
      op->ok(false);
      return;
    }
    const QByteArray& saltBytes = stored->salt;
    const std::optional<QString> hash = stored->verifier;
    // This only compares: neither the stored data nor the state changes.
    op->await(deriveKeyAsync(password, saltBytes),
              [op, hash](QFuture<SecureBytes> derived) { op->ok(verifyKeyHash(derived.result(), *hash)); });
  });
}

QFuture<bool> SecurityService::recoverWithPassword(const QString& password) {
  return schedule<bool>([password](OpPtr<bool> op) {
    const std::optional<StoredPasswordData> stored = storedPasswordData();
    if (!stored) {
      op->ok(false);
      return;
    }
    const QByteArray& saltBytes = stored->salt;
    const std::optional<QString> hash = stored->verifier;
    op->await(deriveKeyAsync(password, saltBytes), [op, hash](QFuture<SecureBytes> derived) {
      SecureBytes key = derived.result();
      // A wrong password gives false, and nothing is written.
      if (!verifyKeyHash(key, *hash)) {
        op->ok(false);
        return;
      }
      // A fitting key is both stored for the next start and loaded now. A failed write is only
      // logged.
      op->await(storage().writeSecret(kKeyEntry, b64(key)), [op, key](QFuture<void> w) {
        if (!succeeded(w)) qWarning() << "[SecurityService] recoverWithPassword: storing the key failed";
        setState(SecurityState::ready, key);
        op->ok(true);
      });
    });
  });
}

namespace {

// The memos of a change are written in slices of about this long, so the event loop runs between.
constexpr qint64 kSliceMs = 4;

// A memo counts as changed since planning when its update time, its content or its segment list
// differs.
bool sameVersion(const Memo& a, const Memo& b) {
  return a.updatedAt == b.updatedAt && a.content == b.content && a.encryptedSegments == b.encryptedSegments;
}

// The count is decremented without going below zero. Waiters are finished only when it reaches
// zero, and the list is moved out first, so finish() runs on a list no one else holds.
void endChange() {
  if (d().changes > 0) --d().changes;
  if (d().changes > 0) return;
  auto waiters = std::move(d().changeWaiters);
  d().changeWaiters.clear();
  for (auto& w : waiters) w->finish();
}

// The memo writing of one change: which rewrites are done, and what to put back on failure.
struct ChangeWrite {
  std::shared_ptr<ChangeRecord> rec;
  QList<Rewrite> plan;
  QList<Rewrite> written;  // original = the version that was stored just before our write
  qsizetype next = 0;
  // This records whether the service was ready when writing began. Only then are pendingKey and
  // key changed for this run.
  bool wasReady = false;
};

// Writes the next slice of the plan and schedules the one after it; `done` runs once every memo
// is written, `failed` with the store's error when a write fails. A memo that changed since it
// was planned is re-encrypted from its stored version; one that is gone stays gone.
void writeSlices(std::shared_ptr<ChangeWrite> w, std::function<void()> done,
                 std::function<void(std::exception_ptr)> failed) {
  QElapsedTimer slice;
  slice.start();
  try {
    // w->next survives across slices, so a rescheduled call continues with the memo where the
    // previous one stopped.
    for (; w->next < w->plan.size(); ++w->next) {
      // The check runs before each memo, so a call writes at least one memo before it yields.
      if (slice.elapsed() >= kSliceMs) {
        // The rest is posted with a zero timer onto SerialQueue::uiContext(). The shared
        // ChangeWrite and the callbacks travel with it.
        QTimer::singleShot(0, SerialQueue::uiContext(), [w, done, failed] { writeSlices(w, done, failed); });
        return;
      }
      const Rewrite& planned = w->plan[w->next];
      const MemoPtr stored = storage().memo(planned.original->id);
      // A memo deleted since planning is neither written nor recorded, so a rollback does not
      // bring it back.
      if (!stored) continue;
      MemoPtr replacement = planned.replacement;
      if (!sameVersion(*stored, *planned.original)) {
        // A memo edited since planning is planned again from its stored version, trying the old
        // key, the new key and the loaded key in that order.
        std::vector<const SecureBytes*> from{&w->rec->oldKey, &w->rec->newKey};
        if (d().key) from.push_back(&*d().key);
        const QList<Rewrite> again = PasswordChange::plan({stored}, from, w->rec->newKey, newIv);
        // plan returns nothing for a memo whose segments are now empty, and such a memo stays as
        // it is stored.
        if (again.isEmpty()) continue;
        replacement = again.first().replacement;
      }
      storage().updateMemo(replacement);
      // The stored version, not the planned original, is kept, so a rollback puts back exactly
      // what this write replaced.
      w->written.append({stored, replacement});
    }
  } catch (...) {
    // The first failure stops the writing, and later memos stay unwritten. The failed callback
    // then decides what to restore.
    failed(std::current_exception());
    return;
  }
  done();
}

}  // namespace

QFuture<bool> SecurityService::changePassword(const QString& oldPassword, const QString& newPassword) {
  // The change is counted before it is queued, so isChangingPassword is true while it waits behind
  // other operations. endChange balances the count when the inner future finishes.
  ++d().changes;
  QFuture<bool> inner = schedule<bool>([oldPassword, newPassword](OpPtr<bool> op) {
    const std::optional<StoredPasswordData> stored = storedPasswordData();
    if (!stored) {
      op->ok(false);
      return;
    }
    const QByteArray& saltBytes = stored->salt;
    const std::optional<QString> hash = stored->verifier;
    op->await(deriveKeyAsync(oldPassword, saltBytes), [op, hash, newPassword](QFuture<SecureBytes> oldDerived) {
      SecureBytes oldKey = oldDerived.result();
      // A wrong old password gives false, with no record and no memo written.
      if (!verifyKeyHash(oldKey, *hash)) {
        op->ok(false);
        return;
      }
      // The new password always gets a new random salt, separate from the old one.
      const QByteArray newSalt = randomBytes(kSaltLength);
      op->await(deriveKeyAsync(newPassword, newSalt), [op, oldKey, newSalt](QFuture<SecureBytes> newDerived) {
        auto rec = std::make_shared<ChangeRecord>(ChangeRecord{newSalt, newDerived.result(), oldKey, nowText()});
        // Everything is re-encrypted before anything is written, on a worker; segments written
        // under a change that is still unfinished in this run open with its key.
        std::vector<SecureBytes> from{rec->oldKey};
        if (d().pendingKey) from.push_back(*d().pendingKey);
        if (d().key) from.push_back(*d().key);
        // The memo list is read before the worker starts. writeSlices catches memos that change
        // afterwards, one by one.
        const QList<MemoPtr> memos = storage().allMemos();
        const SecureBytes to = rec->newKey;
        // The worker hands its error over as it is (a concurrent run would wrap it).
        struct Planned {
          QList<Rewrite> plan;
          std::exception_ptr error;
        };
        // The memos, keys and target key are copied into the worker, which reseals every segment
        // before anything is stored.
        QFuture<Planned> planning = QtConcurrent::run([memos, from, to] {
          Planned out;
          try {
            std::vector<const SecureBytes*> keys;
            // These pointers point into the worker's own copy of the keys, which lives for the
            // whole plan call.
            for (const SecureBytes& k : from) keys.push_back(&k);
            out.plan = PasswordChange::plan(memos, keys, to, newIv);
          } catch (...) {
            out.error = std::current_exception();
          }
          return out;
        });
        op->await(planning, [op, rec](QFuture<Planned> planned) {
          Planned result = planned.result();
          // A planning error ends the operation with its original exception, and nothing has been
          // written yet.
          if (result.error) std::rethrow_exception(result.error);
          auto w = std::make_shared<ChangeWrite>();
          w->rec = rec;
          w->plan = std::move(result.plan);
          // The record is written before any memo, so init can finish a change that is interrupted
          // after this point.
          op->await(storage().writeSecret(kChangeEntry, rec->serialize()), [op, w](QFuture<void> recorded) {
            if (!succeeded(recorded)) {
              // Without a record no memo is rewritten, so a change that could not be resumed is
              // refused.
              throw SecurityError(SecurityError::Kind::storage,
                                  "The password cannot be changed: the secure credential storage is unavailable");
            }
            w->wasReady = d().state == SecurityState::ready;
            // Memos already rewritten open with the new key while the rest is written.
            if (w->wasReady) d().pendingKey = w->rec->newKey;

            auto failWriting = [op, w](std::exception_ptr error) {
              // Put the memos written so far back; if that works, the change did not happen.
              bool restored = true;
              // Memos are restored newest first. The loop stops at the first restore that throws.
              for (qsizetype i = w->written.size() - 1; i >= 0 && restored; --i) {
                try {
                  storage().restoreMemo(w->written[i].original);
                } catch (...) {
                  restored = false;
                }
              }
              if (!restored) {
                // Finished at the next start; until then segments under the new key open as well.
                op->fail(error);
                return;
              }
              // Every write was undone, so the fallback key goes again. The record is then
              // removed, and the operation still fails with the write error.
              if (w->wasReady) d().pendingKey.reset();
              op->await(storage().removeSecret(kChangeEntry), [op, error](QFuture<void> r) {
                if (!succeeded(r)) qWarning() << "[SecurityService] removing an unused password change record failed";
                op->fail(error);
              });
            };
            auto finish = [op, w] {
              try {
                finishChange(op, w->rec, [op, w] {
                  if (w->wasReady) {
                    // The key is switched in place without setState, so the state stays ready and
                    // the notifier is not triggered.
                    d().key = w->rec->newKey;
                    d().pendingKey.reset();
                  }
                  op->ok(true);
                });
              } catch (...) {
                // The memos are under the new key, the stored password data not yet all new: the
                // record finishes it at the next start.
                op->fail(std::current_exception());
              }
            };
            // The first slice runs synchronously inside this queued step, and later slices follow
            // from the event loop.
            writeSlices(w, finish, failWriting);
          });
        });
      });
    });
  });
  // The caller gets a future of its own: a future holds one continuation, and this one is ours.
  auto outer = std::make_shared<QPromise<bool>>();
  // The outer promise is started at once, so its future counts as running until the inner one
  // ends.
  outer->start();
  whenFinished(inner, [outer](QFuture<bool> f) {
    // endChange runs before the result is passed on, so a continuation on the returned future
    // already sees this change uncounted.
    endChange();
    try {
      // f.result() rethrows an inner failure, which then becomes the outer future's exception.
      outer->addResult(f.result());
    } catch (...) {
      outer->setException(std::current_exception());
    }
    outer->finish();
  });
  return outer->future();
}

bool SecurityService::isChangingPassword() { return d().changes > 0; }

QFuture<void> SecurityService::whenNoPasswordChange() {
  // The future is ready at once when no change is counted. Otherwise endChange finishes it when
  // the count reaches zero, or resetForTest does.
  if (d().changes == 0) return QtFuture::makeReadyFuture();
  auto waiter = std::make_shared<QPromise<void>>();
  waiter->start();
  d().changeWaiters.push_back(waiter);
  return waiter->future();
}

// --- segments -------------------------------------------------------------------------------------

QString SecurityService::encryptText(const QString& plainText) {
  // New segments use only the loaded key, never pendingKey.
  if (!d().key) throw SecurityError(SecurityError::Kind::noKey, "No encryption key is loaded");
  QByteArray utf8 = plainText.toUtf8();
  // Each call seals with a fresh IV, so equal plaintexts give different ciphertexts.
  QString out = SegmentCipher::seal(*d().key, utf8, newIv());
  Crypto::wipe(utf8);
  return out;
}

QString SecurityService::decryptText(const QString& cipherText) {
  if (!d().key) throw SecurityError(SecurityError::Kind::noKey, "No encryption key is loaded");
  const SegmentCipher::Parts parts = SegmentCipher::parse(cipherText);
  std::optional<SecureBytes> plain = SegmentCipher::open(parts, *d().key);
  // pendingKey is tried only when the loaded key fails. It opens segments under the other key of a
  // change that is unfinished in this run.
  if (!plain && d().pendingKey) plain = SegmentCipher::open(parts, *d().pendingKey);
  if (!plain) throw SecurityError(SecurityError::Kind::authentication, "Decryption failed");
  // Malformed UTF-8 becomes U+FFFD.
  return QString::fromUtf8(reinterpret_cast<const char*>(plain->data()), static_cast<qsizetype>(plain->size()));
}

// --- peer data ----------------------------------------------------------------------------------

QFuture<void> SecurityService::importSecurityData(const std::optional<QString>& salt, const std::optional<QString>& hash,
                                                  const std::optional<QString>& changedAt) {
  return schedule<void>([salt, hash, changedAt](OpPtr<void> op) {
    // The salt and the verifier must both decode from Base64 to exactly 32 bytes.
    auto decodesTo32 = [](const std::optional<QString>& t) {
      const std::optional<QByteArray> raw = t ? Crypto::decodeBase64(*t) : std::nullopt;
      return raw && raw->size() == 32;
    };
    const char* problem = nullptr;
    if (!decodesTo32(salt)) {
      problem = "salt";
    } else if (!decodesTo32(hash)) {
      problem = "verifier";
    } else if (changedAt) {
      const std::optional<DateTime> t = LocalDateTime::tryParse(*changedAt);
      // A missing change time is allowed. A present one must parse and be in UTC.
      if (!t || !t->isUtc()) problem = "change time";
    }
    // Invalid peer data is only logged, and the operation still ends with ok.
    if (problem) {
      qWarning().noquote() << "[SecurityService] importSecurityData ignored: invalid" << problem;
      op->ok();
      return;
    }

    // A virgin device takes the peer's data as its own and goes to recovery, so the peer's
    // password must be entered.
    if (d().state == SecurityState::virgin) {
      storage().setSetting(kSaltKey, salt);
      storage().setSetting(kHashKey, hash);
      if (changedAt) storage().setSetting(kChangedAtKey, changedAt);
      setState(SecurityState::recovery, std::nullopt);
      op->ok();
      return;
    }
    // Otherwise the import applies only when both change times exist, the verifiers differ and the
    // peer's time is strictly later. Equal times keep the local data.
    const std::optional<QString> localChangedAt = storage().setting(kChangedAtKey);
    const std::optional<QString> localHash = storage().setting(kHashKey);
    // Change times compare as texts (by UTF-16 code units), as every device does.
    if (!changedAt || !localChangedAt || localHash == hash || !(*changedAt > *localChangedAt)) {
      op->ok();
      return;
    }
    storage().setSetting(kSaltKey, salt);
    storage().setSetting(kHashKey, hash);
    storage().setSetting(kChangedAtKey, changedAt);
    // The local key no longer fits the new verifier, so it is unloaded and then removed from the
    // secure store.
    setState(SecurityState::recovery, std::nullopt);
    op->await(storage().removeSecret(kKeyEntry), [op](QFuture<void> r) {
      if (!succeeded(r)) qWarning() << "[SecurityService] importSecurityData: removing the stored key failed";
      op->ok();
    });
  });
}

// --- authenticate ---------------------------------------------------------------------------------

void SecurityService::setAuthenticationHooks(AuthenticationHooks hooks) { d().hooks = std::move(hooks); }

QFuture<bool> SecurityService::authenticate(QObject* context) {
  // Every path below reaches finish exactly once, or hands the result on through relay.
  auto promise = std::make_shared<QPromise<bool>>();
  QFuture<bool> result = promise->future();
  promise->start();
  // A view destroyed while a step is pending becomes null, and verifyDialog then answers false
  // instead of opening a dialog.
  QPointer<QObject> view(context);
  // The hooks are copied, so replacing them while this runs does not change this request.
  const AuthenticationHooks hooks = d().hooks;

  auto finish = [promise](bool v) {
    promise->addResult(v);
    promise->finish();
  };
  auto relay = [finish](QFuture<bool> f) {
    // A failed dialog future counts as false, as resultOr is given false as its fallback.
    whenFinished(std::move(f), [finish](QFuture<bool> r) { finish(resultOr(r, false)); });
  };
  auto verifyDialog = [view, hooks, finish, relay](bool isRecovery) {
    if (!view || !hooks.showVerifyDialog) {
      finish(false);
      return;
    }
    relay(hooks.showVerifyDialog(view, isRecovery));
  };

  switch (d().state) {
    case SecurityState::virgin:
      if (!view || !hooks.showSetupDialog) {
        finish(false);
      } else {
        relay(hooks.showSetupDialog(view));
      }
      break;
    case SecurityState::recovery:
      // Recovery skips local authentication, since only the password can load the key again.
      verifyDialog(true);
      break;
    case SecurityState::ready: {
      // Both availability questions are asked, in this order; an error counts as "no".
      auto ask = [](const std::function<QFuture<bool>()>& q) {
        try {
          if (q) return q();
        } catch (...) {
        }
        return QtFuture::makeReadyFuture(false);
      };
      whenFinished(ask(hooks.canCheckBiometrics), [hooks, ask, verifyDialog, finish](QFuture<bool> bio) {
        const bool canBio = resultOr(bio, false);
        whenFinished(ask(hooks.isDeviceSupported), [hooks, canBio, verifyDialog, finish](QFuture<bool> sup) {
          const bool supported = resultOr(sup, false);
          // Local authentication runs only when at least one answer is yes and a request hook
          // exists. Otherwise the password dialog opens.
          if (!(canBio || supported) || !hooks.authenticateLocally) {
            verifyDialog(false);
            return;
          }
          // Without a text hook the reason is an empty string.
          const QString reason = hooks.authenticationReason ? hooks.authenticationReason() : QString();
          QFuture<bool> local;
          try {
            local = hooks.authenticateLocally(reason);
          } catch (...) {
            verifyDialog(false);
            return;
          }
          whenFinished(std::move(local), [verifyDialog, finish](QFuture<bool> r) {
            // A refused or failed local check falls back to the password dialog rather than
            // answering false.
            if (resultOr(r, false)) {
              finish(true);
            } else {
              verifyDialog(false);
            }
          });
        });
      });
      break;
    }
  }
  return result;
}

// --- configuration --------------------------------------------------------------------------------

void SecurityService::setStorage(std::shared_ptr<SecurityStorage> s) { d().storage = std::move(s); }

// Everything except the storage goes back to its defaults, and the queue is cleared. Waiters are
// finished, so nothing waits on a change that is no longer counted.
void SecurityService::resetForTest() {
  ServiceData& s = d();
  s.key.reset();
  s.pendingKey.reset();
  s.state = SecurityState::virgin;
  s.iterations = kIterations;
  s.random = nullptr;
  s.hooks = {};
  queue().clear();
  s.changes = 0;
  auto waiters = std::move(s.changeWaiters);
  s.changeWaiters.clear();
  for (auto& w : waiters) w->finish();
  notifier().set(SecurityState::virgin);
}

void SecurityService::setIterationsForTest(int iterations) { d().iterations = iterations; }

// An empty function restores Crypto::randomBytes as the random source.
void SecurityService::setRandomSourceForTest(std::function<QByteArray(int)> source) { d().random = std::move(source); }

