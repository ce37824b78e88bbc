/*
 * Implements BoxwellService on a process-wide Boxwell store and one static State holding the
 * in-memory secret copies, the memo day index, the damage found at open, and flags for the queued
 * settings purge, the exit hook and the closed-for-exit mode. initInFolder must run first: it
 * opens the four boxes, records recovered damage, attaches the day index, and then chains the
 * asynchronous secret loading. Every box accessor goes through openStore, so after closeAll each
 * read or write throws instead of touching a closed box. Key-material writes queue a compaction of
 * "settings", and the aboutToQuit hook and closeAll compact "memos" and "settings" so that
 * replaced values leave the files.
 */
#include "core/store/boxwell_service.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPromise>
#include <QUuid>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "boxwell/box/boxwell.h"
#include "boxwell/util/boxwell_error.h"
#include "core/base/clock.h"
#include "core/memos/memo_adapter.h"
#include "core/store/memo_day_index.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "core/base/local_date_time.h"

namespace {

using boxwell::Box;
using boxwell::Value;

// Box names are passed to openBox at start and looked up by this exact text in the purge, close
// and reset loops.
constexpr const char* kMemos = "memos";
constexpr const char* kSettings = "settings";
constexpr const char* kSyncTombstones = "syncTombstones";
constexpr const char* kCalendarTombstones = "calendarTombstones";
// cleanupOldTombstones deletes a tombstone whose stored time lies before now minus this lifetime.
constexpr int64_t kTombstoneLifetimeSeconds = 30LL * 24 * 3600;  // 2,592,000 s

// Mutable state shared by every static member. resetForTest returns each field to its start value
// except exitHookConnected, which stays true so that the aboutToQuit connection is made once per
// process.
struct State {
  // The refresh-token secret as getters see it; getters read only this copy and never query the
  // secure store.
  std::optional<QString> refreshToken;
  // secretCopy maps every key other than the refresh-token key to this copy.
  std::optional<QString> authKey;
  MemoDayIndex dayIndex;
  QList<BoxwellService::StoreDamage> damage;
  // True while a compaction of "settings" is queued. The queued task, purgeSuperseded and
  // resetForTest clear it, and a clear made before the task runs cancels that task.
  bool settingsPurgeQueued = false;
  // Keeps a repeated initInFolder from connecting the exit hook a second time.
  bool exitHookConnected = false;
  // Set by closeAll and cleared by initInFolder and resetForTest; openStore throws while it is
  // true.
  bool closedForExit = false;
};

// As a function-local static, the State is built on first use and not during static
// initialisation.
State& state() {
  static State s;
  return s;
}

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }
// Converts with the explicit length, so no terminator is needed and embedded zero bytes are kept.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString keyText(const boxwell::Key& key) {
  // Keys may be text or integers; an integer key reads as its decimal digits, so 42 becomes "42".
  return key.isText() ? qs(key.asText()) : QString::number(key.asInt());
}

// Skips the closed-for-exit check, so start-up, purge and close code can still reach the boxes.
boxwell::Boxwell& store() { return boxwell::Boxwell::instance(); }
// After closeAll every use says why the box is gone, not merely that it is not open.
boxwell::Boxwell& openStore() {
  if (state().closedForExit) throw boxwell::BoxwellError("The store was closed for exit: nothing more is read or written.");
  return store();
}
// Each box accessor goes through openStore, so the closed-for-exit error comes before the store's
// own not-open check.
Box<Memo>& memoBox() { return openStore().box<Memo>(kMemos); }
Box<Value>& settingsBox() { return openStore().box<Value>(kSettings); }
Box<std::string>& syncTombstoneBox() { return openStore().box<std::string>(kSyncTombstones); }
Box<std::string>& calendarTombstoneBox() { return openStore().box<std::string>(kCalendarTombstones); }

// The message names the key, the kind actually stored and the kind expected, so a type mismatch in
// "settings" can be told apart from a missing key.
[[noreturn]] void wrongKind(const char* key, const char* expected, const Value& v) {
  throw std::runtime_error(std::string("[BoxwellService] settings key \"") + key + "\" holds " +
                           v.typeName() + ", expected " + expected);
}

// nullopt for an absent key or a stored null.
std::optional<QString> optionalText(const char* key) {
  const std::optional<Value> v = settingsBox().getValue(key);
  if (!v || v->isNull()) return std::nullopt;
  const std::string* s = v->getIf<std::string>();
  // A value of another kind is an error, not an absence, so the getter throws instead of returning
  // nullopt.
  if (!s) wrongKind(key, "a text", *v);
  return qs(*s);
}

// The default for an absent key; a stored null reads as a null QString.
QString textWithDefault(const char* key, const char* fallback) {
  const std::optional<Value> v = settingsBox().getValue(key);
  if (!v) return QString::fromLatin1(fallback);
  // A stored null differs from absence: it yields a null QString, not the fallback.
  if (v->isNull()) return QString();
  const std::string* s = v->getIf<std::string>();
  if (!s) wrongKind(key, "a text", *v);
  return qs(*s);
}

// Takes std::string because the sensitive-detection keys are built by concatenating a prefix and a
// category.
bool boolWithDefault(const std::string& key, bool fallback) {
  const std::optional<Value> v = settingsBox().getValue(key);
  if (!v) return fallback;
  const bool* b = v->getIf<bool>();
  if (!b) wrongKind(key.c_str(), "a boolean", *v);
  return *b;
}

// Compacts a box when it holds superseded frames: the old values leave the file. Failures are
// logged; the next purge tries again.
void purgeBox(const char* name) {
  // Uses store() and checks isBoxOpen, so a purge queued before closeAll or resetForTest returns
  // quietly once the box is closed.
  boxwell::Boxwell& bw = store();
  if (!bw.isBoxOpen(name)) return;
  boxwell::BoxBase* box = bw.getBoxWithoutCheckInternal(name);
  // When no entries are deleted there is no superseded frame to drop, so the rewrite is skipped.
  if (box == nullptr || box->deletedEntries() == 0) return;
  try {
    box->compact();
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("[BoxwellService] purge of %1 error: %2")
                                .arg(QString::fromUtf8(box->path().c_str()), QString::fromUtf8(e.what()));
  }
}

// Replaced key material must not stay readable in "settings": the box is compacted as soon as the
// writes of the current step are done (one compaction for the three keys of a password change).
// The box is small, so this takes no noticeable time.
void purgeSettingsSoon() {
  // The flag merges requests: the three key-material setters of one password change queue a single
  // task, and the first request after that task runs queues a new one.
  State& s = state();
  if (s.settingsPurgeQueued) return;
  s.settingsPurgeQueued = true;
  // The task checks the flag again, so purgeSuperseded or resetForTest clearing it in the meantime
  // cancels this duplicate compaction.
  auto run = [] {
    if (!state().settingsPurgeQueued) return;  // reset meanwhile
    state().settingsPurgeQueued = false;
    purgeBox(kSettings);
  };
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Queued on the event loop, so it runs after the caller's remaining synchronous writes of this
    // step.
    QMetaObject::invokeMethod(app, run, Qt::QueuedConnection);
  } else {
    // Without an application object there is no event loop, so the compaction runs at once.
    run();
  }
}

// Compares contents with strcmp, so a key text equal to one of the constants matches even when it
// is another pointer.
bool isKeyMaterial(const char* key) {
  return std::strcmp(key, BoxwellService::kPbkdf2Salt) == 0 || std::strcmp(key, BoxwellService::kPasswordHash) == 0 ||
         std::strcmp(key, BoxwellService::kPasswordChangedAt) == 0;
}

void setOptionalText(const char* key, const std::optional<QString>& value) {
  // Checked before the write: only replacing or deleting an existing value leaves an old frame
  // behind, so a first write queues no compaction.
  const bool replacesKeyMaterial = isKeyMaterial(key) && settingsBox().containsKey(key);
  if (value) {
    settingsBox().put(key, Value(utf8(*value)));
  } else {
    // A null argument deletes the key rather than storing a null value.
    settingsBox().deleteKey(key);
  }
  if (replacesKeyMaterial) purgeSettingsSoon();
}

void logError(const char* what, const std::exception& e) {
  qDebug().noquote() << QStringLiteral("[BoxwellService] %1 error: %2").arg(QLatin1String(what), QString::fromUtf8(e.what()));
}

// --- Secrets ---

// A secret left in "settings" by an older version (texts only; a stored null is none).
std::optional<QString> leftoverSecret(const char* key) {
  // Any non-text value, a stored null included, counts as no leftover.
  const std::optional<Value> v = settingsBox().getValue(key);
  if (!v) return std::nullopt;
  if (const std::string* s = v->getIf<std::string>()) return qs(*s);
  return std::nullopt;
}

// Deletes a secret's leftover from "settings" and compacts the box, so that the secret's frame
// does not stay readable in the box file.
void removeLeftoverSecret(const char* key) {
  Box<Value>& settings = settingsBox();
  if (!settings.containsKey(key)) return;
  settings.deleteKey(key);
  // Compacted at once rather than queued, so the secret's frame leaves the file before the caller
  // goes on.
  settings.compact();
}

std::optional<QString>* secretCopy(const char* key) {
  // Any key other than the refresh-token key selects the auth-key copy.
  return std::string(key) == BoxwellService::kWindowsGoogleRefreshToken ? &state().refreshToken
                                                                         : &state().authKey;
}

// Runs `ok` or `err` when the future settles (on the thread that finishes it).
template <typename T, typename Ok, typename Err>
void whenSettled(QFuture<T> f, Ok ok, Err err) {
  // onFailed is attached to the future that then returns, so err also runs when ok itself throws.
  f.then([ok](T v) mutable { ok(std::move(v)); })
      .onFailed([err](const std::exception& e) mutable { err(e); });
}
template <typename Ok, typename Err>
void whenSettled(QFuture<void> f, Ok ok, Err err) {
  // A separate overload is needed because a continuation of QFuture<void> receives no value.
  f.then([ok]() mutable { ok(); }).onFailed([err](const std::exception& e) mutable { err(e); });
}

// Step 2 of loading a secret: the secure entry into the in-memory copy (a failure leaves it absent).
void readSecret(const char* key, std::function<void()> done) {
  whenSettled(
      SecureStore::read(QString::fromLatin1(key)),
      [key, done](std::optional<QString> v) {
        *secretCopy(key) = std::move(v);
        // done is called on both paths, so the chain of secret loads always continues.
        done();
      },
      [key, done](const std::exception& e) {
        *secretCopy(key) = std::nullopt;
        logError("read secret", e);
        Q_UNUSED(key);
        done();
      });
}

// Moves a leftover from "settings" into the secure store (deleting it only after the secure write
// succeeded), then reads the secure entry. A failed move keeps the leftover as the copy.
void loadSecret(const char* key, std::function<void()> done) {
  std::optional<QString> leftover;
  // An error while reading "settings" counts as no leftover, so the secure entry is still read.
  try {
    leftover = leftoverSecret(key);
  } catch (const std::exception& e) {
    logError("load secret", e);
  }
  if (!leftover) {
    readSecret(key, done);
    return;
  }
  // The leftover is written to the secure store first; only a successful write lets it be deleted
  // from "settings".
  whenSettled(
      SecureStore::write(QString::fromLatin1(key), *leftover),
      [key, done]() {
        // A failed removal is only logged; the secure entry is still read, and the next start
        // moves the leftover again.
        try {
          removeLeftoverSecret(key);
        } catch (const std::exception& e) {
          logError("remove moved secret", e);
        }
        readSecret(key, done);
      },
      [key, leftover, done](const std::exception& e) {
        logError("move secret", e);
        *secretCopy(key) = leftover;
        done();
      });
}

// Loads the two secrets one after the other: the auth key starts only when the refresh token's
// chain calls done. The shared promise is only ever finished, never failed, so this future cannot
// fail.
QFuture<void> loadSecrets() {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> f = promise->future();
  loadSecret(BoxwellService::kWindowsGoogleRefreshToken, [promise]() {
    loadSecret(BoxwellService::kTailscaleAuthKey, [promise]() { promise->finish(); });
  });
  return f;
}

QFuture<void> setSecret(const char* key, const std::optional<QString>& value) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> result = promise->future();
  // A null value removes the secure entry instead of writing one.
  QFuture<void> op = value ? SecureStore::write(QString::fromLatin1(key), *value)
                           : SecureStore::remove(QString::fromLatin1(key));
  whenSettled(
      op,
      [promise, key, value]() {
        *secretCopy(key) = value;
        // Only now may an older copy left in "settings" go: had it gone before, a failed secure
        // write would leave no value; had it stayed, the next start would move it over this one.
        try {
          removeLeftoverSecret(key);
        } catch (...) {
          // The removal's error fails the future, although the secure write and the in-memory copy
          // have already taken effect.
          promise->setException(std::current_exception());
        }
        promise->finish();
      },
      [promise](const std::exception& e) {
        // Wrapped as SecureStoreError so callers see one error kind; the in-memory copy and
        // "settings" stay as they were.
        promise->setException(std::make_exception_ptr(SecureStoreError(e.what())));
        promise->finish();
      });
  return result;
}

// Lower-case UUID text without braces.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(); }

}  // namespace

// --- Start-up ---

QFuture<void> BoxwellService::init() { return initInFolder(PathService::documentsFolder()); }

QFuture<void> BoxwellService::initInFolder(const QString& folder) {
  boxwell::Boxwell& bw = store();
  // Cleared before opening, so the box accessors work again after a closeAll in the same process.
  state().closedForExit = false;
  bw.init(utf8(folder));
  // The registry lives as long as the process: register once (a second start in tests reuses it).
  if (!bw.isTypeIdRegistered(MemoAdapter::kTypeId)) bw.registerAdapter(std::make_shared<MemoAdapter>());
  // Store errors from opening are thrown from this call, before any future exists.
  Box<Memo>& memos = bw.openBox<Memo>(kMemos);
  bw.openBox<Value>(kSettings);
  bw.openBox<std::string>(kSyncTombstones);
  bw.openBox<std::string>(kCalendarTombstones);
  // Replaced at each start, so takeStoreDamage reports only what this start found.
  state().damage.clear();
  for (const char* name : {kMemos, kSettings, kSyncTombstones, kCalendarTombstones}) {
    boxwell::BoxBase* box = bw.getBoxWithoutCheckInternal(name);
    // Only boxes whose opening went through recovery are reported.
    if (box == nullptr || !box->recovery()) continue;
    // entriesKept is the box's length after recovery, i.e. the entries that survived.
    const StoreDamage found{QString::fromLatin1(name), static_cast<qsizetype>(box->length()),
                            qs(box->recovery()->sideFile), box->recovery()->damagedBytes};
    qWarning().noquote() << QStringLiteral("[BoxwellService] box %1 was damaged: %2 bytes kept in %3, %4 entries left")
                                .arg(found.box)
                                .arg(found.damagedBytes)
                                .arg(found.sideFile)
                                .arg(found.entriesKept);
    state().damage.append(found);
  }
  // getMemosForDate answers from this index, so it is attached once the memo box is open.
  state().dayIndex.attach(memos);
  // What was superseded in this run or before it (edited, secured or deleted memos, re-encrypted
  // segments) leaves the files on the way out, when no one is typing any more.
  if (QCoreApplication* app = QCoreApplication::instance(); app && !state().exitHookConnected) {
    state().exitHookConnected = true;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { BoxwellService::purgeSuperseded(); });
  }
  // Only the secret loading is returned as the future; everything above has already run
  // synchronously.
  return loadSecrets();
}

void BoxwellService::migratePeerIp() {
  const std::optional<QString> ip = optionalText(kSyncPeerIp);
  if (!ip || ip->isEmpty()) return;
  if (getPeerDevices().isEmpty()) {
    PeerDevice peer;
    peer.deviceId = QStringLiteral("legacy_") + QString(*ip).replace(QLatin1Char('.'), QLatin1Char('_'));
    peer.deviceName = QStringLiteral("Device (") + *ip + QLatin1Char(')');
    peer.tailscaleIp = *ip;
    addPeerDevice(peer);
  }
  settingsBox().deleteKey(kSyncPeerIp);
}

// std::exchange returns the list and leaves an empty one, so a second call returns nothing until
// the next init.
QList<BoxwellService::StoreDamage> BoxwellService::takeStoreDamage() { return std::exchange(state().damage, {}); }

void BoxwellService::purgeSuperseded() {
  // Clearing the flag cancels a queued settings compaction, since this call compacts "settings"
  // itself.
  state().settingsPurgeQueued = false;
  purgeBox(kMemos);
  purgeBox(kSettings);
}

void BoxwellService::closeAll() {
  State& s = state();
  // A second call returns here, before any purge or close is attempted again.
  if (s.closedForExit) return;
  // Runs before the flag is set, while access to the store is still allowed.
  purgeSuperseded();
  s.closedForExit = true;
  s.dayIndex.detach();
  for (const char* name : {kMemos, kSettings, kSyncTombstones, kCalendarTombstones}) {
    boxwell::BoxBase* box = store().getBoxWithoutCheckInternal(name);
    if (box == nullptr) continue;
    // Flush and close are tried separately, so a failed flush still closes the box, and one box's
    // failure does not stop the others.
    try {
      box->flush();
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("[BoxwellService] flush of %1 error: %2")
                                  .arg(QString::fromUtf8(box->path().c_str()), QString::fromUtf8(e.what()));
    }
    try {
      box->close();
    } catch (const std::exception& e) {
      qWarning().noquote() << QStringLiteral("[BoxwellService] close of %1 error: %2")
                                  .arg(QString::fromUtf8(box->path().c_str()), QString::fromUtf8(e.what()));
    }
  }
}

bool BoxwellService::isClosedForExit() { return state().closedForExit; }

void BoxwellService::resetForTest() {
  State& s = state();
  s.closedForExit = false;
  s.damage.clear();
  s.settingsPurgeQueued = false;
  s.dayIndex.detach();
  for (const char* name : {kMemos, kSettings, kSyncTombstones, kCalendarTombstones}) {
    if (!store().isBoxOpen(name)) continue;
    // Closes only open boxes; unlike closeAll there is no purge or flush, and errors propagate to
    // the caller.
    store().getBoxWithoutCheckInternal(name)->close();
  }
  s.refreshToken.reset();
  s.authKey.reset();
}

// --- Memos ---

boxwell::Box<Memo>& BoxwellService::getMemoBox() { return memoBox(); }

QList<MemoPtr> BoxwellService::getAllMemos() {
  QList<MemoPtr> out = memoBox().values<QList<MemoPtr>>();
  // Drops null entries from values(); the remaining order is the key order.
  out.removeIf([](const MemoPtr& m) { return !m; });
  return out;
}

QList<MemoPtr> BoxwellService::getMemosForDate(const DateTime& day) {
  // checkOpen makes a closed box throw as other reads do, since the query itself is answered by
  // the day index.
  memoBox().checkOpen();
  return state().dayIndex.memosForDay(day);
}

MemoPtr BoxwellService::getMemoById(const QString& id) { return memoBox().get(utf8(id)); }

MemoPtr BoxwellService::findMemoByOriginId(const QString& originId) {
  for (const MemoPtr& m : memoBox().values()) {
    // Matches either originId or the memo's own id; the first match in key order wins.
    if (m && ((m->originId && *m->originId == originId) || m->id == originId)) return m;
  }
  return nullptr;
}

void BoxwellService::addMemo(const MemoPtr& memo) {
  if (!memo) throw std::invalid_argument("addMemo: no memo");
  // Validated before put, so an oversized id throws std::invalid_argument rather than a store
  // error.
  Memo::checkId(memo->id);
  memoBox().put(utf8(memo->id), memo);
}

void BoxwellService::updateMemo(const MemoPtr& memo) {
  if (!memo) throw std::invalid_argument("updateMemo: no memo");
  Memo::checkId(memo->id);
  // Set on the shared memo object before the write, so the caller's object carries the new time
  // even if the put throws.
  memo->updatedAt = Clock::now();
  addMemo(memo);
}

void BoxwellService::deleteMemo(const QString& id) {
  // An id over the key limit cannot be stored, so there is nothing to delete.
  if (id.toUtf8().size() > Memo::kMaxIdUtf8Bytes) return;
  memoBox().deleteKey(utf8(id));
}

// --- Tombstones ---

void BoxwellService::addTombstone(const QString& id) {
  Memo::checkId(id);
  // The value is the local time of the deletion as text, which cleanupOldTombstones parses later.
  syncTombstoneBox().put(utf8(id), utf8(LocalDateTime::format(Clock::now())));
}

bool BoxwellService::isTombstoned(const QString& id) {
  Box<std::string>& box = syncTombstoneBox();
  // An oversized id can never have been stored; checkOpen still makes a closed box throw before
  // false is returned.
  if (id.toUtf8().size() > Memo::kMaxIdUtf8Bytes) {
    box.checkOpen();
    return false;
  }
  return box.containsKey(utf8(id));
}

QMap<QString, QString> BoxwellService::getAllTombstones() {
  Box<std::string>& box = syncTombstoneBox();
  QMap<QString, QString> out;
  const std::vector<boxwell::Key> keys = box.keys();
  const std::vector<std::optional<std::string>> values = box.values();
  // Keys and values are read separately and paired by position, and the loop stops at the shorter
  // list; a stored null maps to a null QString.
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
    out.insert(keyText(keys[i]), values[i] ? qs(*values[i]) : QString());
  return out;
}

void BoxwellService::cleanupOldTombstones() {
  Box<std::string>& box = syncTombstoneBox();
  // A tombstone written 31 days ago lies before the cutoff and goes; one written 29 days ago
  // stays.
  const DateTime cutoff = Clock::now().addSeconds(-kTombstoneLifetimeSeconds);
  // Keys are collected first and deleted afterwards, so the box is not changed while its key and
  // value lists are walked.
  std::vector<boxwell::Key> chosen;
  const std::vector<boxwell::Key> keys = box.keys();
  const std::vector<std::optional<std::string>> values = box.values();
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
    if (!values[i]) continue;  // a stored null is left alone
    const std::optional<DateTime> at = LocalDateTime::tryParse(qs(*values[i]));
    // A time that does not parse is deleted too, since it could never age past the cutoff.
    if (!at || at->isBefore(cutoff)) chosen.push_back(keys[i]);
  }
  // One deletion each, in the order chosen; a failure is logged and the rest go on.
  for (const boxwell::Key& key : chosen) {
    try {
      box.deleteKey(key);
    } catch (const std::exception& e) {
      logError("cleanupOldTombstones", e);
    }
  }
}

void BoxwellService::addCalendarTombstone(const QString& eventId) {
  Memo::checkId(eventId);
  calendarTombstoneBox().put(utf8(eventId), utf8(LocalDateTime::format(Clock::now())));
}

QSet<QString> BoxwellService::getCalendarTombstones() {
  QSet<QString> out;
  for (const boxwell::Key& key : calendarTombstoneBox().keys()) out.insert(keyText(key));
  return out;
}

// --- Peers ---

QList<PeerDevice> BoxwellService::getPeerDevices() {
  // Absent, null or empty text means no peers; any other text must be a JSON array of objects, or
  // the call throws.
  const std::optional<QString> text = optionalText(kSyncPeerDevices);
  QList<PeerDevice> out;
  if (!text || text->isEmpty()) return out;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
  if (error.error != QJsonParseError::NoError)
    throw std::invalid_argument("syncPeerDevices is not JSON: " + error.errorString().toStdString());
  if (!doc.isArray()) throw std::invalid_argument("syncPeerDevices is not a JSON array");
  for (const QJsonValue& v : doc.array()) {
    if (!v.isObject()) throw std::invalid_argument("syncPeerDevices holds an element that is no object");
    out.append(PeerDevice::fromJson(v.toObject()));
  }
  return out;
}

void BoxwellService::setPeerDevices(const QList<PeerDevice>& peers) {
  // Built by hand from each peer's ordered compact JSON, so the stored text keeps a fixed member
  // order.
  QByteArray text = "[";
  for (qsizetype i = 0; i < peers.size(); ++i) {
    if (i > 0) text += ',';
    text += peers[i].toOrderedJson().toCompactJson();
  }
  text += ']';
  settingsBox().put(kSyncPeerDevices, Value(text.toStdString()));
}

void BoxwellService::addPeerDevice(const PeerDevice& peer) {
  QList<PeerDevice> peers = getPeerDevices();
  // Removing by deviceId first keeps ids unique; the new or replaced peer goes to the end of the
  // list.
  peers.removeIf([&](const PeerDevice& p) { return p.deviceId == peer.deviceId; });
  peers.append(peer);
  setPeerDevices(peers);
}

void BoxwellService::removePeerDevice(const QString& deviceId) {
  QList<PeerDevice> peers = getPeerDevices();
  peers.removeIf([&](const PeerDevice& p) { return p.deviceId == deviceId; });
  setPeerDevices(peers);
}

// An unknown id changes nothing, but the list is still written back.
void BoxwellService::updatePeerDeviceLastSync(const QString& deviceId, const QString& time) {
  QList<PeerDevice> peers = getPeerDevices();
  for (PeerDevice& p : peers) {
    if (p.deviceId == deviceId) {
      p.lastSyncTime = time;
      break;
    }
  }
  setPeerDevices(peers);
}

// --- Identity ---

QString BoxwellService::getDeviceId() {
  // An existing id is kept even when it is empty; only absence or a stored null creates a new one.
  if (std::optional<QString> id = optionalText(kDeviceId)) return *id;
  const QString id = newUuid();
  // A failed write is only logged, and this call still returns the new id.
  try {
    settingsBox().put(kDeviceId, Value(utf8(id)));
  } catch (const std::exception& e) {
    logError("getDeviceId", e);  // the next call makes a new one
  }
  return id;
}

QString BoxwellService::getDeviceName() {
  if (std::optional<QString> name = optionalText(kDeviceName)) return *name;
  const QString name = QStringLiteral("Tavio Device");
  try {
    settingsBox().put(kDeviceName, Value(utf8(name)));
  } catch (const std::exception& e) {
    logError("getDeviceName", e);
  }
  return name;
}

// --- Settings ---

std::optional<QString> BoxwellService::getPasswordHash() { return optionalText(kPasswordHash); }
// Goes through setOptionalText, so replacing an existing hash queues a compaction of "settings".
void BoxwellService::setPasswordHash(const std::optional<QString>& v) { setOptionalText(kPasswordHash, v); }
std::optional<QString> BoxwellService::getPbkdf2Salt() { return optionalText(kPbkdf2Salt); }
void BoxwellService::setPbkdf2Salt(const std::optional<QString>& v) { setOptionalText(kPbkdf2Salt, v); }
std::optional<QString> BoxwellService::getPasswordChangedAt() { return optionalText(kPasswordChangedAt); }
void BoxwellService::setPasswordChangedAt(const std::optional<QString>& v) { setOptionalText(kPasswordChangedAt, v); }
void BoxwellService::setLastSyncTime(const std::optional<QString>& v) { setOptionalText(kLastSyncTime, v); }
void BoxwellService::setPreferredGoogleAccountId(const std::optional<QString>& v) {
  setOptionalText(kPreferredGoogleAccountId, v);
}
std::optional<QString> BoxwellService::getSkippedVersion() { return optionalText(kSkippedVersion); }
void BoxwellService::setSkippedVersion(const std::optional<QString>& v) { setOptionalText(kSkippedVersion, v); }

// Stored as an integer of milliseconds since the epoch; null or absence reads as none, and any
// other kind throws.
std::optional<DateTime> BoxwellService::getLastUpdateCheck() {
  const std::optional<Value> v = settingsBox().getValue(kLastUpdateCheck);
  if (!v || v->isNull()) return std::nullopt;
  if (const int64_t* ms = v->getIf<int64_t>()) return DateTime::fromMillisecondsSinceEpoch(*ms, false);
  // wrongKind is noreturn, so no return statement follows.
  wrongKind(kLastUpdateCheck, "an integer", *v);
}

void BoxwellService::setLastUpdateCheck(const std::optional<DateTime>& time) {
  if (time) {
    settingsBox().put(kLastUpdateCheck, Value(time->millisecondsSinceEpoch()));
  } else {
    settingsBox().deleteKey(kLastUpdateCheck);
  }
}

std::optional<QString> BoxwellService::getLocale() { return optionalText(kLocale); }
void BoxwellService::setLocale(const std::optional<QString>& code) { setOptionalText(kLocale, code); }
QString BoxwellService::getThemeMode() { return textWithDefault(kThemeMode, "system"); }
// Always stores a text; the setters of non-optional values never delete the key.
void BoxwellService::setThemeMode(const QString& mode) { setOptionalText(kThemeMode, mode); }
bool BoxwellService::getTailscaleEnabled() { return boolWithDefault(kTailscaleEnabled, false); }
// Booleans are written directly: they are not key material, so no compaction follows.
void BoxwellService::setTailscaleEnabled(bool enabled) { settingsBox().put(kTailscaleEnabled, Value(enabled)); }
std::optional<QString> BoxwellService::getTailscaleUserId() { return optionalText(kTailscaleUserId); }
void BoxwellService::setTailscaleUserId(const std::optional<QString>& id) { setOptionalText(kTailscaleUserId, id); }
bool BoxwellService::getShowCalendarEvents() { return boolWithDefault(kShowCalendarEvents, true); }
void BoxwellService::setShowCalendarEvents(bool show) { settingsBox().put(kShowCalendarEvents, Value(show)); }

bool BoxwellService::getSensitiveDetection(const QString& category) {
  // Three categories are on by default and any other is off; e.g. "cardNumber" with no
  // "sensitive_cardNumber" key reads true.
  const bool onByDefault = category == QLatin1String("nationalId") ||
                           category == QLatin1String("cardNumber") ||
                           category == QLatin1String("bankAccount");
  return boolWithDefault(kSensitivePrefix + utf8(category), onByDefault);
}

void BoxwellService::setSensitiveDetection(const QString& category, bool enabled) {
  settingsBox().put(kSensitivePrefix + utf8(category), Value(enabled));
}

QString BoxwellService::getDownloadNamingRule() { return textWithDefault(kDownloadNamingRule, "date"); }
void BoxwellService::setDownloadNamingRule(const QString& rule) { setOptionalText(kDownloadNamingRule, rule); }
QString BoxwellService::getDownloadCustomPrefix() { return textWithDefault(kDownloadCustomPrefix, "Tavio"); }
void BoxwellService::setDownloadCustomPrefix(const QString& prefix) {
  setOptionalText(kDownloadCustomPrefix, prefix);
}

// --- Secrets ---

std::optional<QString> BoxwellService::getWindowsGoogleRefreshToken() { return state().refreshToken; }
QFuture<void> BoxwellService::setWindowsGoogleRefreshToken(const std::optional<QString>& token) {
  return setSecret(kWindowsGoogleRefreshToken, token);
}
std::optional<QString> BoxwellService::getTailscaleAuthKey() { return state().authKey; }
QFuture<void> BoxwellService::setTailscaleAuthKey(const std::optional<QString>& key) {
  return setSecret(kTailscaleAuthKey, key);
}
