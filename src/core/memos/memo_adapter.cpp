#include "core/memos/memo_adapter.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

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

// One field as read. Texts, text lists and nulls (nearly every field of a memo) are decoded
// straight from the record's bytes into Qt strings; anything else (date-times, a generic list,
// a value of the wrong kind) is kept as the reader's Value and judged when the memo is built, so
// that every record is read whole before any field is refused, whatever its kinds.
struct Slot {
  enum class Kind : std::uint8_t { absent, null, text, texts, other };
  Kind kind = Kind::absent;
  QString text;
  QStringList texts;
  Value other;

  // The kind's name in messages, as the Value of that kind would give it.
  std::string typeName() const {
    switch (kind) {
      case Kind::text: return Value(std::string()).typeName();
      case Kind::texts: return Value(boxwell::StringList()).typeName();
      case Kind::other: return other.typeName();
      case Kind::absent:
      case Kind::null: break;
    }
    return Value().typeName();
  }
};

constexpr std::uint8_t kNullTypeId = 0;
constexpr std::uint8_t kTextTypeId = 4;
constexpr std::uint8_t kTextListTypeId = 9;

// Reads the tagged value at the reader into `slot`, replacing what it held.
void readInto(boxwell::BinaryReader& r, Slot& slot) {
  switch (r.peekByte()) {
    case kNullTypeId:
      r.readByte();
      slot = Slot{};
      slot.kind = Slot::Kind::null;
      return;
    case kTextTypeId:
      r.readByte();
      slot.text = QString::fromUtf8(r.readStringView());
      slot.kind = Slot::Kind::text;
      slot.texts = {};
      slot.other = {};
      return;
    case kTextListTypeId: {
      r.readByte();
      const std::uint32_t count = r.readUint32();
      // Every text takes at least its 4-byte count: a damaged count fails here, before any
      // memory is reserved for it.
      if (std::uint64_t{count} * 4 > r.availableBytes()) throw BoxwellError("Not enough bytes available.");
      QStringList texts;
      texts.reserve(static_cast<qsizetype>(count));
      for (std::uint32_t i = 0; i < count; ++i) texts.append(QString::fromUtf8(r.readStringView()));
      slot.texts = std::move(texts);
      slot.kind = Slot::Kind::texts;
      slot.text = {};
      slot.other = {};
      return;
    }
    default:
      slot.other = r.read();
      slot.kind = slot.other.isNull() ? Slot::Kind::null : Slot::Kind::other;
      slot.text = {};
      slot.texts = {};
      return;
  }
}

[[noreturn]] void wrongKind(int field, const char* expected, const Slot& s) {
  throw BoxwellError(std::string("Memo field ") + std::to_string(field) + " (" + kNames[field] +
                     ") must be " + expected + " but is " + s.typeName() + ".");
}

// The fields of one record; each is taken once, so texts move out rather than being copied.
class Fields {
 public:
  Slot& operator[](int n) { return v_[static_cast<std::size_t>(n)]; }

  QString requiredText(int n) {
    Slot& s = v_[n];
    if (s.kind == Slot::Kind::absent) missing(n);
    if (s.kind != Slot::Kind::text) wrongKind(n, "a text", s);
    return std::move(s.text);
  }
  DateTime requiredDate(int n) {
    if (v_[n].kind == Slot::Kind::absent) missing(n);
    auto d = date(n);
    if (!d) wrongKind(n, "a date-time", v_[n]);
    return *d;
  }
  std::optional<QString> text(int n) {
    Slot& s = v_[n];
    if (s.kind == Slot::Kind::absent || s.kind == Slot::Kind::null) return std::nullopt;
    if (s.kind != Slot::Kind::text) wrongKind(n, "a text or null", s);
    return std::move(s.text);
  }
  std::optional<DateTime> date(int n) {
    const Slot& s = v_[n];
    if (s.kind == Slot::Kind::absent || s.kind == Slot::Kind::null) return std::nullopt;
    if (s.kind != Slot::Kind::other ||
        (s.other.kind() != Value::Kind::dateTime && s.other.kind() != Value::Kind::legacyDateTime))
      wrongKind(n, "a date-time or null", s);
    const boxwell::DateTime d = s.other.asDateTime();
    return DateTime::fromMillisecondsSinceEpoch(d.millisecondsSinceEpoch, d.isUtc);
  }
  QStringList list(int n) {
    Slot& s = v_[n];
    if (s.kind == Slot::Kind::absent || s.kind == Slot::Kind::null) return {};
    if (s.kind == Slot::Kind::texts) return std::move(s.texts);
    // A generic list is accepted when it holds texts only.
    QStringList out;
    if (s.kind == Slot::Kind::other) {
      if (const auto* values = s.other.getIf<boxwell::ValueList>()) {
        for (const Value& e : *values) {
          const std::string* t = e.getIf<std::string>();
          if (!t) wrongKind(n, "a list of texts", s);
          out.append(fromUtf8(*t));
        }
        return out;
      }
    }
    wrongKind(n, "a list of texts", s);
  }

 private:
  [[noreturn]] static void missing(int n) {
    throw BoxwellError(std::string("Memo field ") + std::to_string(n) + " (" + kNames[n] + ") is missing.");
  }

  std::array<Slot, 24> v_;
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
  Fields f;
  for (int i = 0; i < count; ++i) {
    const int number = r.readByte();
    if (number < 24) {
      readInto(r, f[number]);  // the last one wins
    } else {
      r.read();  // a field of a later version: read past it
    }
  }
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
