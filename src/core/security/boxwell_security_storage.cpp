/*
 * Implements the security service's storage on the app's own stores, holding no state of its own.
 * Settings and memos go to BoxwellService, and secrets go to SecureStore. setting and setSetting
 * accept only the three password setting keys and throw std::invalid_argument for any other key.
 */
#include "core/security/boxwell_security_storage.h"

#include <stdexcept>

#include "core/store/boxwell_service.h"
#include "core/store/secure_store.h"

// The key is compared with each of BoxwellService's setting names in turn. A match returns that
// setting's own getter result, which may be nullopt.
std::optional<QString> BoxwellSecurityStorage::setting(const QString& key) {
  if (key == QLatin1String(BoxwellService::kPbkdf2Salt)) return BoxwellService::getPbkdf2Salt();
  if (key == QLatin1String(BoxwellService::kPasswordHash)) return BoxwellService::getPasswordHash();
  if (key == QLatin1String(BoxwellService::kPasswordChangedAt)) return BoxwellService::getPasswordChangedAt();
  throw std::invalid_argument("not a password setting");
}

// The setter is chosen the same way as in setting(). A nullopt value is handed on to that setter
// as it is.
void BoxwellSecurityStorage::setSetting(const QString& key, const std::optional<QString>& value) {
  if (key == QLatin1String(BoxwellService::kPbkdf2Salt)) return BoxwellService::setPbkdf2Salt(value);
  if (key == QLatin1String(BoxwellService::kPasswordHash)) return BoxwellService::setPasswordHash(value);
  if (key == QLatin1String(BoxwellService::kPasswordChangedAt)) return BoxwellService::setPasswordChangedAt(value);
  throw std::invalid_argument("not a password setting");
}

QList<MemoPtr> BoxwellSecurityStorage::allMemos() { return BoxwellService::getAllMemos(); }

MemoPtr BoxwellSecurityStorage::memo(const QString& id) { return BoxwellService::getMemoById(id); }

void BoxwellSecurityStorage::updateMemo(const MemoPtr& memo) { BoxwellService::updateMemo(memo); }

// A memo is put back through the same call that stores a new memo.
void BoxwellSecurityStorage::restoreMemo(const MemoPtr& memo) { BoxwellService::addMemo(memo); }

// The secret calls return SecureStore's futures unchanged, so the caller sees their failures
// directly.
QFuture<std::optional<QString>> BoxwellSecurityStorage::readSecret(const QString& key) { return SecureStore::read(key); }

QFuture<void> BoxwellSecurityStorage::writeSecret(const QString& key, const QString& value) {
  return SecureStore::write(key, value);
}

QFuture<void> BoxwellSecurityStorage::removeSecret(const QString& key) { return SecureStore::remove(key); }
