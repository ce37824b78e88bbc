/*
 * Converts between memos and the JSON messages sent to and from web pages, checks incoming "memo"
 * and "media-start" messages against the class limits, turns JSON objects into compact text and
 * back, and maps file names to MIME types and media kinds. The two helpers below give three
 * results for a member: a fallback when it is absent or null, none when it holds the wrong kind of
 * value, and the value otherwise. Callers refuse the whole message as soon as any member comes
 * back as none.
 */
#include "core/webrtc/webrtc_protocol.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include "core/base/clock.h"
#include "core/base/local_date_time.h"

namespace {

const QString kType = QStringLiteral("type");

// A text member: the fallback when absent, none when it holds another kind of value.
std::optional<QString> optionalText(const QJsonObject& map, const QString& key, const QString& fallback) {
  const QJsonValue v = map.value(key);
  // A JSON null counts as absent, so {"id": null} gets the fallback just as a missing "id" does.
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

// An integer member: 0 when absent, none when it is not an integral number.
std::optional<qint64> optionalInteger(const QJsonObject& map, const QString& key) {
  const QJsonValue v = map.value(key);
  if (v.isUndefined() || v.isNull()) return 0;
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  // Only whole numbers pass: 3.0 gives 3, while 3.5 and the string "3" give none.
  if (d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
  return static_cast<qint64>(d);
}

}  // namespace

OrderedJsonObject WebRTCProtocol::memoToWebJson(const Memo& memo) {
  QJsonArray files;
  // Ids count within one kind only: memo "m" with two images and a video gives m-image-0,
  // m-image-1, m-video-0. The name keeps only the last path component, with backslashes treated as
  // separators first, and the size is sent as 0.
  const auto addKind = [&](const QStringList& paths, const QString& word) {
    for (qsizetype i = 0; i < paths.size(); ++i) {
      files.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("%1-%2-%3").arg(memo.id, word).arg(i)},
                               {QStringLiteral("name"), QFileInfo(QString(paths[i]).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName()},
                               {QStringLiteral("type"), word},
                               {QStringLiteral("size"), 0}});
    }
  };
  // Kinds are appended in this fixed order, images first, so a memo's list order follows it.
  addKind(memo.imagePaths, QStringLiteral("image"));
  addKind(memo.videoPaths, QStringLiteral("video"));
  addKind(memo.audioPaths, QStringLiteral("audio"));
  addKind(memo.filePaths, QStringLiteral("file"));

  OrderedJsonObject o;
  o.insert(kType, QStringLiteral("memo"));
  o.insert(QStringLiteral("id"), memo.id);
  o.insert(QStringLiteral("content"), memo.content);
  o.insert(QStringLiteral("mediaFiles"), files);
  // The stored timestamp is converted to local time before formatting.
  o.insert(QStringLiteral("timestamp"), LocalDateTime::format(memo.timestamp.toLocal()));
  o.insert(QStringLiteral("direction"), QStringLiteral("sent"));
  o.insert(QStringLiteral("sourceDevice"), QStringLiteral("windows"));
  return o;
}

MemoPtr WebRTCProtocol::webJsonToMemo(const QJsonObject& map) {
  // A fresh UUID without braces is made on every call but used only when "id" is absent or null;
  // an "id" of another kind makes the result null just below.
  const std::optional<QString> id = optionalText(map, QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces));
  const std::optional<QString> content = optionalText(map, QStringLiteral("content"), QString());
  const std::optional<QString> stamp = optionalText(map, QStringLiteral("timestamp"), QString());
  if (!id || !content || !stamp) return nullptr;

  // One reading of the clock is both the fallback time and the reference for the limits below, so
  // the two agree.
  const DateTime now = Clock::now();
  DateTime timestamp = now;
  if (!stamp->isEmpty()) {
    // An unparsable stamp is not an error: the memo keeps now.
    if (const std::optional<DateTime> parsed = LocalDateTime::tryParse(*stamp)) timestamp = parsed->toLocal();
  }
  // The store keys memos by id: it must fit there as well as within the protocol's limit.
  if (id->isEmpty() || id->size() > kMaxMemoIdChars || id->toUtf8().size() > Memo::kMaxIdUtf8Bytes) return nullptr;
  if (content->size() > kMaxContentChars) return nullptr;
  // A stamp more than 86400 s (one day) ahead of now is refused: now + 25 h fails, now + 23 h
  // passes.
  if (timestamp.isAfter(now.addSeconds(86400))) return nullptr;
  if (timestamp.isBefore(DateTime::local(2020, 1, 1))) return nullptr;

  // The memo's day is local midnight of its timestamp; Memo::create gets the day, the exact time
  // and now.
  const DateTime day = DateTime::local(timestamp.year(), timestamp.month(), timestamp.day());
  return Memo::create(*id, *content, day, timestamp, now);
}

QString WebRTCProtocol::encode(const QJsonObject& map) {
  return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

// Malformed text, a top-level array and a scalar all give none; only an object passes.
std::optional<QJsonObject> WebRTCProtocol::decode(const QString& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

QString WebRTCProtocol::guessMimeType(const QString& fileName) {
  const QString name = fileName.toLower();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // The extension includes the dot, and only the last dot counts: "Photo.JPG" gives ".jpg" and
  // image/jpeg, "a.tar.gz" gives ".gz" and the fallback, and a name without a dot gives "" and the
  // fallback.
  const QString ext = dot >= 0 ? name.mid(dot) : QString();
  static const QList<QPair<QString, QString>> table = {
      {QStringLiteral(".jpg"), QStringLiteral("image/jpeg")},  {QStringLiteral(".jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral(".png"), QStringLiteral("image/png")},   {QStringLiteral(".gif"), QStringLiteral("image/gif")},
      {QStringLiteral(".webp"), QStringLiteral("image/webp")}, {QStringLiteral(".mp4"), QStringLiteral("video/mp4")},
      {QStringLiteral(".mov"), QStringLiteral("video/quicktime")}, {QStringLiteral(".mp3"), QStringLiteral("audio/mpeg")},
      {QStringLiteral(".wav"), QStringLiteral("audio/wav")},   {QStringLiteral(".pdf"), QStringLiteral("application/pdf")},
  };
  for (const auto& [e, mime] : table) {
    if (ext == e) return mime;
  }
  return QStringLiteral("application/octet-stream");
}

MediaKind WebRTCProtocol::kindFromMime(const QString& mimeType) {
  if (mimeType.startsWith(QLatin1String("image/"))) return MediaKind::image;
  if (mimeType.startsWith(QLatin1String("video/"))) return MediaKind::video;
  if (mimeType.startsWith(QLatin1String("audio/"))) return MediaKind::audio;
  // Any other string, the empty one included, is a file.
  return MediaKind::file;
}

QList<WebRTCProtocol::OutgoingFile> WebRTCProtocol::outgoingFiles(const Memo& memo) {
  QList<OutgoingFile> out;
  const auto addKind = [&](const QStringList& paths, MediaKind kind, const QString& word) {
    for (const QString& p : paths) {
      // out.size() is read before the append, so the number is the position across all kinds: two
      // images and a video give m-image-0, m-image-1, m-video-2.
      out.append(OutgoingFile{kind, word, p, QStringLiteral("%1-%2-%3").arg(memo.id, word).arg(out.size())});
    }
  };
  addKind(memo.imagePaths, MediaKind::image, QStringLiteral("image"));
  addKind(memo.videoPaths, MediaKind::video, QStringLiteral("video"));
  addKind(memo.audioPaths, MediaKind::audio, QStringLiteral("audio"));
  addKind(memo.filePaths, MediaKind::file, QStringLiteral("file"));
  return out;
}

QString WebRTCProtocol::cleanFileName(const QString& name) {
  QString base = name;
  base.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // lastIndexOf gives -1 when there is no separator, so mid(0) keeps the whole name;
  // "C:\dir\a.png" becomes "a.png" and "dir/" becomes "", which is refused below.
  base = base.mid(base.lastIndexOf(QLatin1Char('/')) + 1);
  // Blank names and the "." and ".." components are refused outright, before the sanitiser sees
  // them.
  if (base.trimmed().isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) return {};
  return PathService::sanitizeFileName(base);
}

std::optional<WebRTCProtocol::MediaStart> WebRTCProtocol::readMediaStart(const QJsonObject& map) {
  const QJsonValue fileId = map.value(QStringLiteral("fileId"));
  // Unlike the other members, "fileId" must be present as a string; an empty string still passes.
  if (!fileId.isString()) return std::nullopt;
  const std::optional<QString> memoId = optionalText(map, QStringLiteral("memoId"), QString());
  const std::optional<QString> fileName = optionalText(map, QStringLiteral("fileName"), QString());
  const std::optional<QString> mimeType = optionalText(map, QStringLiteral("mimeType"), QString());
  // Absent counts read as 0 and then fail the lower bounds below, so both counts are in effect
  // required.
  const std::optional<qint64> size = optionalInteger(map, QStringLiteral("totalSize"));
  const std::optional<qint64> chunks = optionalInteger(map, QStringLiteral("totalChunks"));
  if (!memoId || !fileName || !mimeType || !size || !chunks) return std::nullopt;
  // Each count is bounded on its own; the receiving side later holds the transfer to both numbers,
  // piece count and byte total.
  if (*chunks < 1 || *chunks > kMaxChunks || *size < 1 || *size > kMaxTotalSize) return std::nullopt;
  // The cleaned name, not the page's, is what MediaStart carries; a name that cleans to nothing
  // refuses the whole start.
  const QString cleaned = cleanFileName(*fileName);
  if (cleaned.isEmpty()) return std::nullopt;
  return MediaStart{fileId.toString(), *memoId, cleaned, *mimeType, *size, *chunks};
}
