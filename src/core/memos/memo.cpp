/*
 * Builds memos, turns them into the sync map and back, and answers small questions about their
 * dates and media. `writeSyncMap` holds the one list of keys and conversions, and `toSyncJson` and
 * `toSyncJsonText` share it through a sink callback, so both outputs carry the same values.
 * `fromSyncJson` reads the same keys through the strict helpers in the anonymous namespace. These
 * throw `std::invalid_argument` through `bad()` at the first wrong value, so a memo is built only
 * from a map that passed every check.
 */
#include "core/memos/memo.h"

#include <QJsonArray>
#include <stdexcept>

#include "core/base/local_date_time.h"
#include "core/base/ordered_json_object.h"

namespace {

// Every parse error starts with "Memo.fromSyncJson:" and quotes the key, as in: Memo.fromSyncJson:
// "date" is missing.
[[noreturn]] void bad(const QString& key, const char* what) {
  throw std::invalid_argument("Memo.fromSyncJson: \"" + key.toStdString() + "\" " + what);
}

QJsonValue dateValue(const std::optional<DateTime>& dt) {
  return dt ? QJsonValue(LocalDateTime::format(*dt)) : QJsonValue(QJsonValue::Null);
}

QJsonValue textValue(const std::optional<QString>& s) {
  return s ? QJsonValue(*s) : QJsonValue(QJsonValue::Null);
}

// A null value counts as missing, the same as an absent key.
QString requiredText(const QJsonObject& m, const QString& key) {
  const QJsonValue v = m.value(key);
  if (v.isUndefined() || v.isNull()) bad(key, "is missing");
  if (!v.isString()) bad(key, "must be a text");
  return v.toString();
}

// Shared by the required and optional date readers, so a present value is held to the same rules
// in both.
DateTime parseDate(const QString& key, const QJsonValue& v) {
  if (!v.isString()) bad(key, "must be a date-time text");
  auto dt = LocalDateTime::tryParse(v.toString());
  if (!dt) bad(key, "is not a valid date-time");
  return *dt;
}

DateTime requiredDate(const QJsonObject& m, const QString& key) {
  const QJsonValue v = m.value(key);
  if (v.isUndefined() || v.isNull()) bad(key, "is missing");
  return parseDate(key, v);
}

// Null and absent both give nullopt, but a present value of another kind still throws rather than
// being dropped.
std::optional<DateTime> optionalDate(const QJsonObject& m, const QString& key) {
  const QJsonValue v = m.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return parseDate(key, v);
}

std::optional<QString> optionalText(const QJsonObject& m, const QString& key) {
  const QJsonValue v = m.value(key);
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) bad(key, "must be a text or null");
  return v.toString();
}

// An absent or null list becomes empty, since list fields are never absent. A single element that
// is not a text rejects the whole map.
QStringList textList(const QJsonObject& m, const QString& key) {
  const QJsonValue v = m.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) bad(key, "must be a list of texts");
  QStringList out;
  const QJsonArray a = v.toArray();
  out.reserve(a.size());
  for (const QJsonValue& e : a) {
    if (!e.isString()) bad(key, "must hold texts only");
    out.append(e.toString());
  }
  return out;
}

}  // namespace

// Members are initialised in their declaration order, not in the order written here. Each one is
// moved out of its argument or out of `e`, which is taken by value so callers can move into it.
Memo::Memo(QString id_, QString content_, DateTime date_, DateTime timestamp_, DateTime createdAt_,
           Extra e)
    : id(std::move(id_)),
      date(date_),
      timestamp(timestamp_),
      content(std::move(content_)),
      createdAt(createdAt_),
      updatedAt(e.updatedAt),
      imagePaths(std::move(e.imagePaths)),
      calendarEventId(std::move(e.calendarEventId)),
      eventEndTime(e.eventEndTime),
      videoPaths(std::move(e.videoPaths)),
      audioPaths(std::move(e.audioPaths)),
      encryptedSegments(std::move(e.encryptedSegments)),
      eventLocation(std::move(e.eventLocation)),
      securedMediaIndices(std::move(e.securedMediaIndices)),
      filePaths(std::move(e.filePaths)),
      quotedMemoId(std::move(e.quotedMemoId)),
      quotedMemoDate(e.quotedMemoDate),
      quotedMemoPreview(std::move(e.quotedMemoPreview)),
      linkCardUrls(std::move(e.linkCardUrls)),
      originId(std::move(e.originId)),
      mdFilePath(std::move(e.mdFilePath)),
      recurrenceGroupId(std::move(e.recurrenceGroupId)),
      recurrenceRule(std::move(e.recurrenceRule)),
      eventTimezone(std::move(e.eventTimezone)) {}

// Delegates with an empty `Extra`, so every optional field is nullopt and every list is empty.
Memo::Memo(QString id_, QString content_, DateTime date_, DateTime timestamp_, DateTime createdAt_)
    : Memo(std::move(id_), std::move(content_), date_, timestamp_, createdAt_, Extra{}) {}

Memo::~Memo() = default;

MemoPtr Memo::create(QString id, QString content, DateTime date, DateTime timestamp,
                     DateTime createdAt) {
  return create(std::move(id), std::move(content), date, timestamp, createdAt, Extra{});
}

MemoPtr Memo::create(QString id, QString content, DateTime date, DateTime timestamp,
                     DateTime createdAt, Extra extra) {
  return std::make_shared<Memo>(std::move(id), std::move(content), date, timestamp, createdAt,
                                std::move(extra));
}

// Same order as the fields and as `writeSyncMap`, so each name's index is its stored field number;
// for example, "filePaths" is at 14.
const QStringList& Memo::fieldNames() {
  static const QStringList names = {
      "id",           "date",           "timestamp",         "content",       "createdAt",
      "updatedAt",    "imagePaths",     "calendarEventId",   "eventEndTime",  "videoPaths",
      "audioPaths",   "encryptedSegments", "eventLocation",  "securedMediaIndices", "filePaths",
      "quotedMemoId", "quotedMemoDate", "quotedMemoPreview", "linkCardUrls",  "originId",
      "mdFilePath",   "recurrenceGroupId", "recurrenceRule", "eventTimezone"};
  return names;
}

namespace {

// `put` receives the keys in field order. Dates pass through `LocalDateTime::format` and an absent
// optional becomes JSON null, so all 24 keys are always written.
template <typename Sink>
void writeSyncMap(const Memo& m, Sink&& put) {
  put("id", QJsonValue(m.id));
  put("date", QJsonValue(LocalDateTime::format(m.date)));
  put("timestamp", QJsonValue(LocalDateTime::format(m.timestamp)));
  put("content", QJsonValue(m.content));
  put("createdAt", QJsonValue(LocalDateTime::format(m.createdAt)));
  put("updatedAt", dateValue(m.updatedAt));
  put("imagePaths", QJsonValue(QJsonArray::fromStringList(m.imagePaths)));
  put("calendarEventId", textValue(m.calendarEventId));
  put("eventEndTime", dateValue(m.eventEndTime));
  put("videoPaths", QJsonValue(QJsonArray::fromStringList(m.videoPaths)));
  put("audioPaths", QJsonValue(QJsonArray::fromStringList(m.audioPaths)));
  put("encryptedSegments", QJsonValue(QJsonArray::fromStringList(m.encryptedSegments)));
  put("eventLocation", textValue(m.eventLocation));
  put("securedMediaIndices", QJsonValue(QJsonArray::fromStringList(m.securedMediaIndices)));
  put("filePaths", QJsonValue(QJsonArray::fromStringList(m.filePaths)));
  put("quotedMemoId", textValue(m.quotedMemoId));
  put("quotedMemoDate", dateValue(m.quotedMemoDate));
  put("quotedMemoPreview", textValue(m.quotedMemoPreview));
  put("linkCardUrls", QJsonValue(QJsonArray::fromStringList(m.linkCardUrls)));
  put("originId", textValue(m.originId));
  put("mdFilePath", textValue(m.mdFilePath));
  put("recurrenceGroupId", textValue(m.recurrenceGroupId));
  put("recurrenceRule", textValue(m.recurrenceRule));
  put("eventTimezone", textValue(m.eventTimezone));
}

}  // namespace

QJsonObject Memo::toSyncJson() const {
  QJsonObject o;
  // `QJsonObject` keeps its keys sorted, so the field order is lost here; only `toSyncJsonText`
  // keeps it.
  writeSyncMap(*this, [&](const char* k, const QJsonValue& v) { o.insert(QLatin1String(k), v); });
  return o;
}

QByteArray Memo::toSyncJsonText() const {
  OrderedJsonObject o;
  writeSyncMap(*this, [&](const char* k, const QJsonValue& v) { o.insert(QLatin1String(k), v); });
  return o.toCompactJson();
}

MemoPtr Memo::fromSyncJson(const QJsonObject& m) {
  // The id is read and checked before any other key, so a bad id is the error reported even when
  // other keys are also wrong.
  const QString id = requiredText(m, QStringLiteral("id"));
  try {
    checkId(id);
  } catch (const std::invalid_argument& e) {
    // Rethrown with the same prefix as the other parse errors, so every failure from this method
    // reads alike.
    throw std::invalid_argument(std::string("Memo.fromSyncJson: ") + e.what());
  }
  const QString content = requiredText(m, QStringLiteral("content"));
  const DateTime date = requiredDate(m, QStringLiteral("date"));
  const DateTime timestamp = requiredDate(m, QStringLiteral("timestamp"));
  const DateTime createdAt = requiredDate(m, QStringLiteral("createdAt"));
  // Keys outside the 24 field names are never read, so they are ignored.
  Extra e;
  e.updatedAt = optionalDate(m, QStringLiteral("updatedAt"));
  e.eventEndTime = optionalDate(m, QStringLiteral("eventEndTime"));
  e.quotedMemoDate = optionalDate(m, QStringLiteral("quotedMemoDate"));
  e.calendarEventId = optionalText(m, QStringLiteral("calendarEventId"));
  e.eventLocation = optionalText(m, QStringLiteral("eventLocation"));
  e.quotedMemoId = optionalText(m, QStringLiteral("quotedMemoId"));
  e.quotedMemoPreview = optionalText(m, QStringLiteral("quotedMemoPreview"));
  e.originId = optionalText(m, QStringLiteral("originId"));
  e.mdFilePath = optionalText(m, QStringLiteral("mdFilePath"));
  e.recurrenceGroupId = optionalText(m, QStringLiteral("recurrenceGroupId"));
  e.recurrenceRule = optionalText(m, QStringLiteral("recurrenceRule"));
  e.eventTimezone = optionalText(m, QStringLiteral("eventTimezone"));
  e.imagePaths = textList(m, QStringLiteral("imagePaths"));
  e.videoPaths = textList(m, QStringLiteral("videoPaths"));
  e.audioPaths = textList(m, QStringLiteral("audioPaths"));
  e.encryptedSegments = textList(m, QStringLiteral("encryptedSegments"));
  e.securedMediaIndices = textList(m, QStringLiteral("securedMediaIndices"));
  e.filePaths = textList(m, QStringLiteral("filePaths"));
  e.linkCardUrls = textList(m, QStringLiteral("linkCardUrls"));
  return create(id, content, date, timestamp, createdAt, std::move(e));
}

MemoPtr Memo::fromSyncJson(const QVariantMap& map) {
  // Converted to a `QJsonObject` first, so both overloads go through the same checks.
  return fromSyncJson(QJsonObject::fromVariantMap(map));
}

// Only the year, month and day fields are compared, each read from its own value, so the time of
// day never matters.
bool Memo::isOnDate(const DateTime& day) const {
  const DateTime::Fields a = date.fields();
  const DateTime::Fields b = day.fields();
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

bool Memo::hasMedia() const {
  return !imagePaths.isEmpty() || !videoPaths.isEmpty() || !audioPaths.isEmpty() ||
         !filePaths.isEmpty();
}

// Entries have the form "<kind>:<index>": kind "image" with index 2 looks up "image:2", and only
// an exact match counts.
bool Memo::isMediaSecured(const QString& kind, int index) const {
  return securedMediaIndices.contains(kind + QLatin1Char(':') + QString::number(index));
}

void Memo::checkId(const QString& id) {
  // Counted in UTF-8 bytes, not characters: 100 characters of 3 bytes each make 300 bytes and are
  // rejected, while 255 ASCII characters pass.
  const qsizetype bytes = id.toUtf8().size();
  if (bytes > kMaxIdUtf8Bytes)
    throw std::invalid_argument("Memo id is too long: " + std::to_string(bytes) +
                                " UTF-8 bytes, at most " + std::to_string(kMaxIdUtf8Bytes) +
                                " can be stored");
}
