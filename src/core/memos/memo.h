#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "boxwell/object/boxwell_object.h"
#include "core/base/date_time.h"

class Memo;
using MemoPtr = std::shared_ptr<Memo>;

// One memo of a day. Stored in the box "memos" under its `id` (through MemoAdapter, type id 0);
// leaves the device only as its sync map. Memos have no value equality: compare pointers.
//
// Every field is assignable; a stored memo changed in place is written again with `save()` or
// through BoxwellService. Absent optional values are std::nullopt; list fields are never absent.
class Memo : public boxwell::BoxwellObject {
 public:
  // The optional fields, for designated initialisers:
  //   Memo("id", "text", day, ts, now, {.imagePaths = {"memo_images/1_a.png"}, .originId = "o"})
  struct Extra {
    std::optional<DateTime> updatedAt = {};
    QStringList imagePaths = {};
    std::optional<QString> calendarEventId = {};
    std::optional<DateTime> eventEndTime = {};
    QStringList videoPaths = {};
    QStringList audioPaths = {};
    QStringList encryptedSegments = {};
    std::optional<QString> eventLocation = {};
    QStringList securedMediaIndices = {};
    QStringList filePaths = {};
    std::optional<QString> quotedMemoId = {};
    std::optional<DateTime> quotedMemoDate = {};
    std::optional<QString> quotedMemoPreview = {};
    QStringList linkCardUrls = {};
    std::optional<QString> originId = {};
    std::optional<QString> mdFilePath = {};
    std::optional<QString> recurrenceGroupId = {};
    std::optional<QString> recurrenceRule = {};
    std::optional<QString> eventTimezone = {};
  };

  // The store's key limit: a memo id longer than this in UTF-8 cannot be stored.
  static constexpr int kMaxIdUtf8Bytes = 255;

  Memo(QString id, QString content, DateTime date, DateTime timestamp, DateTime createdAt);
  Memo(QString id, QString content, DateTime date, DateTime timestamp, DateTime createdAt,
       Extra extra);
  Memo(const Memo&) = delete;
  Memo& operator=(const Memo&) = delete;
  ~Memo() override;

  static MemoPtr create(QString id, QString content, DateTime date, DateTime timestamp,
                        DateTime createdAt);
  static MemoPtr create(QString id, QString content, DateTime date, DateTime timestamp,
                        DateTime createdAt, Extra extra);

  // The 24 fields in their fixed order (0 to 23: the stored field numbers).
  QString id;                                // 0
  DateTime date;                             // 1  only year, month and day count
  DateTime timestamp;                        // 2
  QString content;                           // 3
  DateTime createdAt;                        // 4
  std::optional<DateTime> updatedAt;         // 5
  QStringList imagePaths;                    // 6
  std::optional<QString> calendarEventId;    // 7
  std::optional<DateTime> eventEndTime;      // 8
  QStringList videoPaths;                    // 9
  QStringList audioPaths;                    // 10
  QStringList encryptedSegments;             // 11
  std::optional<QString> eventLocation;      // 12
  QStringList securedMediaIndices;           // 13
  QStringList filePaths;                     // 14
  std::optional<QString> quotedMemoId;       // 15
  std::optional<DateTime> quotedMemoDate;    // 16
  std::optional<QString> quotedMemoPreview;  // 17
  QStringList linkCardUrls;                  // 18
  std::optional<QString> originId;           // 19
  std::optional<QString> mdFilePath;         // 20
  std::optional<QString> recurrenceGroupId;  // 21
  std::optional<QString> recurrenceRule;     // 22
  std::optional<QString> eventTimezone;      // 23

  static const QStringList& fieldNames();

  // The sync map: the 24 field names, date-times as LocalDateTime texts, absent values as null.
  QJsonObject toSyncJson() const;
  // The same map as compact JSON text with its keys in field order.
  QByteArray toSyncJsonText() const;

  // Builds a memo from a sync map. Throws std::invalid_argument (nothing is built) when a required
  // key is missing or null, a value has another kind than its field, a date-time text does not
  // parse, or the id is longer than the store's key limit.
  static MemoPtr fromSyncJson(const QJsonObject& map);
  static MemoPtr fromSyncJson(const QVariantMap& map);

  // Same year, month and day, each side read in its own zone (UTC by the UTC calendar).
  bool isOnDate(const DateTime& day) const;
  bool hasMedia() const;
  bool isMediaSecured(const QString& kind, int index) const;

  // Throws std::invalid_argument when `id` cannot be a key of the memos box.
  static void checkId(const QString& id);
};
