#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/security/security_state.h"
#include "core/security/authentication_hooks.h"
#include "core/security/security_error.h"
#include "core/security/security_storage.h"
#include "core/base/date_time.h"
#include "core/base/observable.h"

// Owns the password-derived key that encrypts the secured parts of memo text. Static members only;
// UI thread. Stored data: "pbkdf2Salt" (Base64 of 32 bytes), "passwordHash" (Base64 of the
// SHA-256 of the key) and "passwordChangedAt" (UTC ISO-8601) in the settings box; the key itself
// (Base64) in the secure credential storage under "tavio_aes_key".
//
// Key derivation (PBKDF2-HMAC-SHA-256, 600000 iterations) runs on a worker thread; the operations
// that derive a key are therefore asynchronous and complete on the UI thread. Operations that
// read or change the password data run one at a time in call order.
//
// Secured segments are in the cipher form of SegmentCipher; the memo side of a password change
// is planned by PasswordChange, and the operations run one at a time on a SerialQueue.
//
// A password change is crash-safe: before the first memo is rewritten, the old and the new key
// and the new salt are put in the secure store under "tavio_aes_key_change"; `init` finishes an
// interrupted change from there (or drops it when no memo was rewritten yet), so every secured
// segment stays readable with a stored key whatever point the change stopped at.
class SecurityService {
 public:
  static constexpr int kIterations = 600000;
  static constexpr int kKeyLength = 32;
  static constexpr int kSaltLength = 32;
  static constexpr int kIvLength = 12;
  static constexpr const char* kKeyEntry = "tavio_aes_key";
  static constexpr const char* kChangeEntry = "tavio_aes_key_change";

  SecurityService() = delete;

  static SecurityState state();
  // A key is loaded for this run (exactly in state `ready`).
  static bool isUnlocked();
  // Changes with every state change.
  static Observable<SecurityState>& stateNotifier();

  // Decides the state from the stored data (no key derivation; finishes an interrupted change).
  static QFuture<void> init();
  // New salt, key, verifier and change time; the key is stored and loaded; state `ready`. A
  // settings write error fails the future; a secure-store failure is ignored. Only in state
  // `virgin` with no password data stored: otherwise it fails with SecurityError alreadySetUp and
  // changes nothing (a new salt and verifier would lock every segment secured under the old ones).
  static QFuture<void> setupPassword(const QString& password);
  // Whether the password fits the stored data; changes nothing.
  static QFuture<bool> verifyPassword(const QString& password);
  // On a fitting password the key is stored and loaded: state `ready`, true.
  static QFuture<bool> recoverWithPassword(const QString& password);
  // Re-encrypts every secured segment under a new salt and key. False (nothing changed) on a wrong
  // old password; fails with SecurityError when a segment cannot be decrypted or the secure store
  // cannot hold the change, and with the store's error when a write fails.
  //
  // The segments are re-encrypted on a worker and the memos written in short slices between
  // which the event loop runs. A memo edited meanwhile is re-encrypted from its new version, one
  // deleted meanwhile stays deleted; new secured text must wait for the change to end
  // (whenNoPasswordChange), as it would otherwise be sealed under the key being replaced.
  static QFuture<bool> changePassword(const QString& oldPassword, const QString& newPassword);
  // Whether a password change has been asked for and has not ended yet.
  static bool isChangingPassword();
  // Completes (on the UI thread) once no password change runs; at once when none does.
  static QFuture<void> whenNoPasswordChange();

  // Throw SecurityError (noKey, format, authentication).
  static QString encryptText(const QString& plainText);
  static QString decryptText(const QString& cipherText);

  // Adopts a peer's password data (checked first: salt and verifier must be Base64 of 32 bytes,
  // a given change time a UTC ISO-8601 text; anything else is ignored with a log line).
  static QFuture<void> importSecurityData(const std::optional<QString>& salt, const std::optional<QString>& hash,
                                          const std::optional<QString>& changedAt);

  // Whether the user may see secured content now: the set-up dialog (virgin), the re-entry
  // dialog (recovery), or local authentication with the verify dialog as fallback (ready).
  // False when `context` is gone before a dialog would be shown.
  static QFuture<bool> authenticate(QObject* context);
  static void setAuthenticationHooks(AuthenticationHooks hooks);

  // nullptr goes back to BoxwellService + SecureStore.
  static void setStorage(std::shared_ptr<SecurityStorage> storage);

  // Tests: forget every state (the storage stays), iteration count, random source.
  static void resetForTest();
  static void setIterationsForTest(int iterations);
  static void setRandomSourceForTest(std::function<QByteArray(int)> source);
};
