/*
 * Defines BoxwellService's static members so that every call throws std::logic_error, except the
 * three clock members. The clock is a function held in a function-local static: setClockForTest
 * replaces it, resetForTest clears it, and now() uses it when it is set and otherwise falls back
 * to the system time. Members that return a QFuture throw during the call itself, so a caller gets
 * the exception instead of a future.
 */
#include "services/boxwell_service.h"

#include <stdexcept>

// Thin bodies until the box store lands; replaced by the real service.
namespace {
// Because this is marked [[noreturn]], each non-void member can end with this call and needs no
// return statement; the throw is the only way out.
[[noreturn]] void notYet() { throw std::logic_error("BoxwellService: not available yet"); }
// The function-local static is built on first use, so the clock exists before any caller reaches
// it, whatever the static initialisation order across files; it starts empty.
std::function<DateTime()>& serviceClock() {
  static std::function<DateTime()> c;
  return c;
}
}  // namespace

// Even though it returns QFuture<void>, the logic_error leaves this call directly, so AppStartup's
// initStore step meets a thrown exception and not a failed future.
QFuture<void> BoxwellService::init() { notYet(); }
QFuture<void> BoxwellService::initInFolder(const QString&) { notYet(); }
void BoxwellService::migratePeerIp() { notYet(); }
// Clearing the clock makes now() fall back to DateTime::now(); no other member here keeps state
// that would need a reset.
void BoxwellService::resetForTest() { serviceClock() = nullptr; }
// Passing an empty function here has the same effect as resetForTest, because now() tests the
// stored function for emptiness.
void BoxwellService::setClockForTest(std::function<DateTime()> c) { serviceClock() = std::move(c); }
// For example, after setClockForTest with a function that returns a fixed day, each now() returns
// that day until resetForTest.
DateTime BoxwellService::now() { return serviceClock() ? serviceClock()() : DateTime::now(); }
// Every query, getter and setter from here down ends in notYet(); none of them reads or writes
// storage, whatever its return type.
QList<MemoPtr> BoxwellService::getAllMemos() { notYet(); }
QList<MemoPtr> BoxwellService::getMemosForDate(const DateTime&) { notYet(); }
MemoPtr BoxwellService::getMemoById(const QString&) { notYet(); }
MemoPtr BoxwellService::findMemoByOriginId(const QString&) { notYet(); }
void BoxwellService::addMemo(const MemoPtr&) { notYet(); }
void BoxwellService::updateMemo(const MemoPtr&) { notYet(); }
void BoxwellService::deleteMemo(const QString&) { notYet(); }
void BoxwellService::addTombstone(const QString&) { notYet(); }
bool BoxwellService::isTombstoned(const QString&) { notYet(); }
QMap<QString, QString> BoxwellService::getAllTombstones() { notYet(); }
void BoxwellService::cleanupOldTombstones() { notYet(); }
void BoxwellService::addCalendarTombstone(const QString&) { notYet(); }
QSet<QString> BoxwellService::getCalendarTombstones() { notYet(); }
QList<PeerDevice> BoxwellService::getPeerDevices() { notYet(); }
void BoxwellService::setPeerDevices(const QList<PeerDevice>&) { notYet(); }
void BoxwellService::addPeerDevice(const PeerDevice&) { notYet(); }
void BoxwellService::removePeerDevice(const QString&) { notYet(); }
void BoxwellService::updatePeerDeviceLastSync(const QString&, const QString&) { notYet(); }
QString BoxwellService::getDeviceId() { notYet(); }
QString BoxwellService::getDeviceName() { notYet(); }
std::optional<QString> BoxwellService::getPasswordHash() { notYet(); }
void BoxwellService::setPasswordHash(const std::optional<QString>&) { notYet(); }
std::optional<QString> BoxwellService::getPbkdf2Salt() { notYet(); }
void BoxwellService::setPbkdf2Salt(const std::optional<QString>&) { notYet(); }
std::optional<QString> BoxwellService::getPasswordChangedAt() { notYet(); }
void BoxwellService::setPasswordChangedAt(const std::optional<QString>&) { notYet(); }
void BoxwellService::setLastSyncTime(const std::optional<QString>&) { notYet(); }
void BoxwellService::setPreferredGoogleAccountId(const std::optional<QString>&) { notYet(); }
std::optional<QString> BoxwellService::getSkippedVersion() { notYet(); }
void BoxwellService::setSkippedVersion(const std::optional<QString>&) { notYet(); }
std::optional<DateTime> BoxwellService::getLastUpdateCheck() { notYet(); }
void BoxwellService::setLastUpdateCheck(const std::optional<DateTime>&) { notYet(); }
std::optional<QString> BoxwellService::getLocale() { notYet(); }
void BoxwellService::setLocale(const std::optional<QString>&) { notYet(); }
QString BoxwellService::getThemeMode() { notYet(); }
void BoxwellService::setThemeMode(const QString&) { notYet(); }
bool BoxwellService::getTailscaleEnabled() { notYet(); }
void BoxwellService::setTailscaleEnabled(bool) { notYet(); }
std::optional<QString> BoxwellService::getTailscaleUserId() { notYet(); }
void BoxwellService::setTailscaleUserId(const std::optional<QString>&) { notYet(); }
bool BoxwellService::getShowCalendarEvents() { notYet(); }
void BoxwellService::setShowCalendarEvents(bool) { notYet(); }
bool BoxwellService::getSensitiveDetection(const QString&) { notYet(); }
void BoxwellService::setSensitiveDetection(const QString&, bool) { notYet(); }
QString BoxwellService::getDownloadNamingRule() { notYet(); }
void BoxwellService::setDownloadNamingRule(const QString&) { notYet(); }
QString BoxwellService::getDownloadCustomPrefix() { notYet(); }
void BoxwellService::setDownloadCustomPrefix(const QString&) { notYet(); }
std::optional<QString> BoxwellService::getWindowsGoogleRefreshToken() { notYet(); }
QFuture<void> BoxwellService::setWindowsGoogleRefreshToken(const std::optional<QString>&) { notYet(); }
std::optional<QString> BoxwellService::getTailscaleAuthKey() { notYet(); }
QFuture<void> BoxwellService::setTailscaleAuthKey(const std::optional<QString>&) { notYet(); }
