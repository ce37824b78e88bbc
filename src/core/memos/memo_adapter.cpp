#include "core/memos/memo_adapter.h"

#include <array>
#include <optional>

#include "boxwell/util/boxwell_error.h"

namespace {

using boxwell::BoxwellError;
using boxwell::Value;

std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }
QString fromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

boxwell::DateTime toStored(const DateTime& dt) {
  return {dt.millisecondsSinceEpoch(), dt.isUtc()};
}
std::optional<boxwell::DateTime> toStored(const std::optional<DateTime>& dt) {
  if (!dt) return std::nullopt;
  return toStored(*dt);
}
std::optional<std::string> toStored(const std::optional<QString>& s) {
  if (!s) return std::nullopt;
  return utf8(*s);
}
boxwell::StringList toStored(const QStringList& list) {
  boxwell::StringList out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& s : list) out.push_back(utf8(s));
  return out;
}

const char* const kNames[24] = {
    "id", "date", "timestamp", "content", "createdAt", "updatedAt", "imagePaths", "calendarEventId",
    "eventEndTime", "videoPaths", "audioPaths", "encryptedSegments", "eventLocation",
    "securedMediaIndices", "filePaths", "quotedMemoId", "quotedMemoDate", "quotedMemoPreview",
    "linkCardUrls", "originId", "mdFilePath", "recurrenceGroupId", "recurrenceRule", "eventTimezone"};

[[noreturn]] void wrongKind(int field, const char* expected, const Value& v) {
  throw BoxwellError(std::string("Memo field ") + std::to_string(field) + " (" + kNames[field] +
                     ") must be " + expected + " but is " + v.typeName() + ".");
}

class Fields {
 public:
  explicit Fields(std::array<std::optional<Value>, 24> v) : v_(std::move(v)) {}

  QString requiredText(int n) const {
    if (!v_[n]) throw BoxwellError(std::string("Memo field ") + std::to_string(n) + " (" + kNames[n] + ") is missing.");
    const std::string* s = v_[n]->getIf<std::string>();
    if (!s) wrongKind(n, "a text", *v_[n]);
    return fromUtf8(*s);
  }
  DateTime requiredDate(int n) const {
    if (!v_[n]) throw BoxwellError(std::string("Memo field ") + std::to_string(n) + " (" + kNames[n] + ") is missing.");
    auto d = date(n);
    if (!d) wrongKind(n, "a date-time", *v_[n]);
    return *d;
  }
  std::optional<QString> text(int n) const {
    if (!v_[n] || v_[n]->isNull()) return std::nullopt;
    const std::string* s = v_[n]->getIf<std::string>();
    if (!s) wrongKind(n, "a text or null", *v_[n]);
    return fromUtf8(*s);
  }
  std::optional<DateTime> date(int n) const {
    if (!v_[n] || v_[n]->isNull()) return std::nullopt;
    const Value& v = *v_[n];
    if (v.kind() != Value::Kind::dateTime && v.kind() != Value::Kind::legacyDateTime)
      wrongKind(n, "a date-time or null", v);
    const boxwell::DateTime d = v.asDateTime();
    return DateTime::fromMillisecondsSinceEpoch(d.millisecondsSinceEpoch, d.isUtc);
  }
  QStringList list(int n) const {
    QStringList out;
    if (!v_[n] || v_[n]->isNull()) return out;
    const Value& v = *v_[n];
    if (const auto* texts = v.getIf<boxwell::StringList>()) {
      out.reserve(static_cast<qsizetype>(texts->size()));
      for (const std::string& s : *texts) out.append(fromUtf8(s));
      return out;
    }
    // A generic list is accepted when it holds texts only.
    if (const auto* values = v.getIf<boxwell::ValueList>()) {
      for (const Value& e : *values) {
        const std::string* s = e.getIf<std::string>();
        if (!s) wrongKind(n, "a list of texts", v);
        out.append(fromUtf8(*s));
      }
      return out;
    }
    wrongKind(n, "a list of texts", v);
  }

 private:
  std::array<std::optional<Value>, 24> v_;
};

}  // namespace

void MemoAdapter::write(boxwell::BinaryWriter& w, const Memo& m) const {
  w.writeByte(24);
  w.writeByte(0);  w.write(utf8(m.id));
  w.writeByte(1);  w.write(toStored(m.date));
  w.writeByte(2);  w.write(toStored(m.timestamp));
  w.writeByte(3);  w.write(utf8(m.content));
  w.writeByte(4);  w.write(toStored(m.createdAt));
  w.writeByte(5);  w.write(toStored(m.updatedAt));
  w.writeByte(6);  w.write(toStored(m.imagePaths));
  w.writeByte(7);  w.write(toStored(m.calendarEventId));
  w.writeByte(8);  w.write(toStored(m.eventEndTime));
  w.writeByte(9);  w.write(toStored(m.videoPaths));
  w.writeByte(10); w.write(toStored(m.audioPaths));
  w.writeByte(11); w.write(toStored(m.encryptedSegments));
  w.writeByte(12); w.write(toStored(m.eventLocation));
  w.writeByte(13); w.write(toStored(m.securedMediaIndices));
  w.writeByte(14); w.write(toStored(m.filePaths));
  w.writeByte(15); w.write(toStored(m.quotedMemoId));
  w.writeByte(16); w.write(toStored(m.quotedMemoDate));
  w.writeByte(17); w.write(toStored(m.quotedMemoPreview));
  w.writeByte(18); w.write(toStored(m.linkCardUrls));
  w.writeByte(19); w.write(toStored(m.originId));
  w.writeByte(20); w.write(toStored(m.mdFilePath));
  w.writeByte(21); w.write(toStored(m.recurrenceGroupId));
  w.writeByte(22); w.write(toStored(m.recurrenceRule));
  w.writeByte(23); w.write(toStored(m.eventTimezone));
}

std::shared_ptr<Memo> MemoAdapter::read(boxwell::BinaryReader& r) const {
  const int count = r.readByte();
  std::array<std::optional<Value>, 24> values;
  for (int i = 0; i < count; ++i) {
    const int number = r.readByte();
    Value v = r.read();
    if (number < 24) values[static_cast<std::size_t>(number)] = std::move(v);  // the last one wins
  }
  const Fields f(std::move(values));
  Memo::Extra e;
  e.updatedAt = f.date(5);
  e.imagePaths = f.list(6);
  e.calendarEventId = f.text(7);
  e.eventEndTime = f.date(8);
  e.videoPaths = f.list(9);
  e.audioPaths = f.list(10);
  e.encryptedSegments = f.list(11);
  e.eventLocation = f.text(12);
  e.securedMediaIndices = f.list(13);
  e.filePaths = f.list(14);
  e.quotedMemoId = f.text(15);
  e.quotedMemoDate = f.date(16);
  e.quotedMemoPreview = f.text(17);
  e.linkCardUrls = f.list(18);
  e.originId = f.text(19);
  e.mdFilePath = f.text(20);
  e.recurrenceGroupId = f.text(21);
  e.recurrenceRule = f.text(22);
  e.eventTimezone = f.text(23);
  return Memo::create(f.requiredText(0), f.requiredText(3), f.requiredDate(1), f.requiredDate(2),
                      f.requiredDate(4), std::move(e));
}
