#pragma once

#include <QFuture>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

#include "boxwell/box/box.h"
#include "core/memos/memo.h"
#include "core/store/peer_device.h"
#include "core/base/date_time.h"

// The one place through which the app reads and writes its local data: the boxes "memos",
// "settings", "syncTombstones" and "calendarTombstones", the settings keys, the peer list and the
// device identity, and the two secrets kept in the SecureStore. Static members only; UI thread.
//
// The box store is synchronous: getters read memory; setters and memo writes return once the write
// is in the box file, or throw the store's error (boxwell::BoxwellError or the file system's) after
// memory was rolled back. Only the secret setters are asynchronous (QFuture), as the secure store is.
// A stored value of another kind than its key expects makes the getter throw std::runtime_error.
class BoxwellService {
 public:
  // Settings keys of the box "settings".
  static constexpr const char* kPasswordHash = "passwordHash";
  static constexpr const char* kPbkdf2Salt = "pbkdf2Salt";
  static constexpr const char* kPasswordChangedAt = "passwordChangedAt";
  static constexpr const char* kDeviceId = "deviceId";
  static constexpr const char* kDeviceName = "deviceName";
  static constexpr const char* kSyncPeerDevices = "syncPeerDevices";
  static constexpr const char* kSyncPeerIp = "syncPeerIp";
  static constexpr const char* kLastSyncTime = "lastSyncTime";
  static constexpr const char* kPreferredGoogleAccountId = "preferredGoogleAccountId";
  static constexpr const char* kSkippedVersion = "skippedVersion";
  static constexpr const char* kLastUpdateCheck = "lastUpdateCheck";
  static constexpr const char* kLocale = "locale";
  static constexpr const char* kThemeMode = "themeMode";
  static constexpr const char* kTailscaleEnabled = "tailscaleEnabled";
  static constexpr const char* kTailscaleUserId = "tailscaleUserId";
  static constexpr const char* kShowCalendarEvents = "showCalendarEvents";
  static constexpr const char* kSensitivePrefix = "sensitive_";
  static constexpr const char* kDownloadNamingRule = "downloadNamingRule";
  static constexpr const char* kDownloadCustomPrefix = "downloadCustomPrefix";
  // Secure-store entries (formerly settings keys of the same names).
  static constexpr const char* kWindowsGoogleRefreshToken = "windowsGoogleRefreshToken";
  static constexpr const char* kTailscaleAuthKey = "tailscaleAuthKey";

  // --- Start-up ---
  // Initialises the store in the documents folder (PathService::documentsFolder()), registers
  // MemoAdapter, opens "memos", "settings", "syncTombstones" and "calendarTombstones" in this
  // order, then moves and loads the two secrets. Store errors are thrown from the call; the future
  // completes when the secrets are loaded and never fails.
  static QFuture<void> init();
  // The same in `folder` (tests).
  static QFuture<void> initInFolder(const QString& folder);
  // Turns an older single "syncPeerIp" into a peer entry and deletes the key.
  static void migratePeerIp();

  // Damage that opening the boxes found and stepped over: the box, the entries it holds now,
  // where the damaged bytes were put and how many there were.
  struct StoreDamage {
    QString box;
    qsizetype entriesKept = 0;
    QString sideFile;
    quint64 damagedBytes = 0;
  };
  // What init found, once: the list is emptied by the call, so the user is told once a start.
  static QList<StoreDamage> takeStoreDamage();

  // Compacts "memos" and "settings" when they hold superseded frames, so that what was replaced
  // or deleted (a memo's earlier plain text, deleted memos, segments under an earlier key, earlier
  // key material) is no longer in the box files. Runs at exit (QCoreApplication::aboutToQuit,
  // connected by init); "settings" is also compacted right after its key material was replaced.
  // Failures are logged.
  static void purgeSuperseded();

  // The last step of the app's exit, once the window and its screens are gone (what they saved
  // on the way out is then written): purges as purgeSuperseded does, makes every box durable
  // (fdatasync) and closes it, so that the next start, or an installer replacing the app, finds
  // clean box files and no lock files. Every later use of the store throws BoxwellError "The
  // store was closed for exit: nothing more is read or written." (a late write fails, never
  // vanishes); a second call does nothing. Failures are logged, and the other boxes still close.
  static void closeAll();
  static bool isClosedForExit();

  // Closes the boxes and forgets every state (in-memory secrets, day index).
  static void resetForTest();

  // --- Memos ---
  // The open box "memos" (device sync reads it directly).
  static boxwell::Box<Memo>& getMemoBox();
  static QList<MemoPtr> getAllMemos();  // key order (ascending id by UTF-16 code units)
  // Memos whose `date` is on the day of `day`, by `timestamp` (instants), ties in key order.
  static QList<MemoPtr> getMemosForDate(const DateTime& day);
  static MemoPtr getMemoById(const QString& id);           // nullptr when absent
  static MemoPtr findMemoByOriginId(const QString& originId);
  // Inserts or replaces under memo->id. Throws std::invalid_argument for an id over the key limit.
  static void addMemo(const MemoPtr& memo);
  static void updateMemo(const MemoPtr& memo);  // updatedAt = now (local), then addMemo
  static void deleteMemo(const QString& id);    // an absent id is no error; no tombstone

  // --- Tombstones ---
  static void addTombstone(const QString& id);
  static bool isTombstoned(const QString& id);
  static QMap<QString, QString> getAllTombstones();
  // Deletes tombstones older than 30 days or whose time does not parse; failures are logged.
  static void cleanupOldTombstones();
  static void addCalendarTombstone(const QString& eventId);
  static QSet<QString> getCalendarTombstones();

  // --- Peers ---
  // Throws std::invalid_argument when "syncPeerDevices" is not a JSON array of peer objects.
  static QList<PeerDevice> getPeerDevices();
  static void setPeerDevices(const QList<PeerDevice>& peers);
  static void addPeerDevice(const PeerDevice& peer);
  static void removePeerDevice(const QString& deviceId);
  static void updatePeerDeviceLastSync(const QString& deviceId, const QString& time);

  // --- Identity ---
  static QString getDeviceId();    // created (UUID v4) on first read
  static QString getDeviceName();  // "Tavio Device" unless another is stored

  // --- Settings (nullopt / a null argument: absent; setting null deletes the key) ---
  static std::optional<QString> getPasswordHash();
  static void setPasswordHash(const std::optional<QString>& value);
  static std::optional<QString> getPbkdf2Salt();
  static void setPbkdf2Salt(const std::optional<QString>& value);
  static std::optional<QString> getPasswordChangedAt();  // UTC ISO-8601 text
  static void setPasswordChangedAt(const std::optional<QString>& value);
  static void setLastSyncTime(const std::optional<QString>& time);
  static void setPreferredGoogleAccountId(const std::optional<QString>& id);
  static std::optional<QString> getSkippedVersion();
  static void setSkippedVersion(const std::optional<QString>& version);
  static std::optional<DateTime> getLastUpdateCheck();  // local
  static void setLastUpdateCheck(const std::optional<DateTime>& time);
  static std::optional<QString> getLocale();
  static void setLocale(const std::optional<QString>& code);
  static QString getThemeMode();  // "system" when absent
  static void setThemeMode(const QString& mode);
  static bool getTailscaleEnabled();  // false when absent
  static void setTailscaleEnabled(bool enabled);
  static std::optional<QString> getTailscaleUserId();
  static void setTailscaleUserId(const std::optional<QString>& id);
  static bool getShowCalendarEvents();  // true when absent
  static void setShowCalendarEvents(bool show);
  static bool getSensitiveDetection(const QString& category);
  static void setSensitiveDetection(const QString& category, bool enabled);
  static QString getDownloadNamingRule();  // "date" when absent
  static void setDownloadNamingRule(const QString& rule);
  static QString getDownloadCustomPrefix();  // "Tavio" when absent
  static void setDownloadCustomPrefix(const QString& prefix);

  // --- Secrets (SecureStore; in-memory copies loaded by init) ---
  static std::optional<QString> getWindowsGoogleRefreshToken();
  // Writes (or, for null, deletes) the secure entry, then removes any leftover copy from
  // "settings", then sets the in-memory copy. A secure-store failure fails the future
  // (SecureStoreError) and changes nothing.
  static QFuture<void> setWindowsGoogleRefreshToken(const std::optional<QString>& token);
  static std::optional<QString> getTailscaleAuthKey();
  static QFuture<void> setTailscaleAuthKey(const std::optional<QString>& key);
};
