/*
 * Turns a composer draft into a memo and back. buildMemo trims the text with secureContent, which
 * puts each secured range in place as a numbered placeholder and encrypts its text into a segment.
 * storeVersion then writes the memo before it removes any earlier version. loadForEdit reverses
 * this: it finds the placeholders, decrypts every segment first, then rebuilds the text and the
 * secured ranges. storeMarkdownMemo writes the document file, stores a memo whose content is
 * markdownPreview, and triggers sync. Calls to the sync service happen only while TailscaleService
 * reports the mesh as connected.
 */
#include "core/composer/memo_save_controller.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <stdexcept>

#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/security/security_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/text/ecma_text.h"

namespace {

constexpr int kPreviewCollectLimit = 100;
constexpr int kMarkdownContentLimit = 200;

bool meshConnected() { return TailscaleService::statusNotifier().value() == TailscaleStatus::connected; }

const QRegularExpression& placeholderPattern() {
  // Group 1 holds the decimal index into encryptedSegments; for example "{{SECURED:12}}" captures
  // "12".
  static const QRegularExpression re(QStringLiteral("\\{\\{SECURED:([0-9]+)\\}\\}"));
  return re;
}

// Leading white space as trimming sees it.
qsizetype leadingSpace(const QString& s) {
  // Uses the same space test as EcmaText::trim, so the count equals what trimming strips from the
  // front and can shift offsets.
  qsizetype i = 0;
  while (i < s.size() && EcmaText::isSpace(s.at(i))) ++i;
  return i;
}

// Cuts `s` to at most `limit` UTF-16 units without leaving half of a surrogate pair, which the
// store could not encode.
QString cutTo(const QString& s, qsizetype limit) {
  if (s.size() <= limit) return s;
  qsizetype n = limit;
  // Example: with limit 5 and a high surrogate as the 5th unit, n becomes 4, so the pair is
  // dropped whole.
  if (n > 0 && s.at(n - 1).isHighSurrogate()) --n;
  return s.left(n);
}

}  // namespace

QString MemoSaveController::placeholder(qsizetype k) {
  return QStringLiteral("{{SECURED:") + QString::number(k) + QStringLiteral("}}");
}

bool MemoSaveController::isEmpty(const MemoDraft& d) {
  return EcmaText::trim(d.text).isEmpty() && d.imagePaths.isEmpty() && d.videoPaths.isEmpty() &&
         d.audioPaths.isEmpty() && d.filePaths.isEmpty() && d.linkCardUrls.isEmpty();
}

bool MemoSaveController::needsPassword(const MemoDraft& d) {
  return !d.securedRanges.isEmpty() || !d.securedMediaKeys.isEmpty();
}

MemoSaveController::SecuredContent MemoSaveController::secureContent(const QString& text,
                                                                     const QList<TextRange>& ranges,
                                                                     const Cipher& encrypt) {
  // An empty Cipher falls back to SecurityService::encryptText.
  const Cipher cipher = encrypt ? encrypt : Cipher(&SecurityService::encryptText);
  SecuredContent out;
  QString body = EcmaText::trim(text);
  // With no ranges, content is just the trimmed text and segments stay empty.
  if (ranges.isEmpty()) {
    out.content = body;
    return out;
  }
  const qsizetype lead = leadingSpace(text);
  const qsizetype len = body.size();

  QList<TextRange> moved;
  moved.reserve(ranges.size());
  for (const TextRange& r : ranges) {
    // Example: in "  abc def" lead is 2 and body is "abc def" (len 7), so range (6,9) becomes
    // (4,7), "def". Min/max accept reversed ranges, and a range lying only in trimmed space clamps
    // to an empty range and is dropped.
    const qsizetype s = std::clamp<qsizetype>(std::min(r.start, r.end) - lead, 0, len);
    const qsizetype e = std::clamp<qsizetype>(std::max(r.start, r.end) - lead, 0, len);
    if (s < e) moved.append(TextRange(s, e));
  }
  // Last range first: replacing it leaves the offsets of the earlier ones valid.
  std::stable_sort(moved.begin(), moved.end(), [](const TextRange& a, const TextRange& b) { return a.start > b.start; });

  // moved is sorted by descending start, so k counts down and the leftmost range gets 0; prepend
  // then leaves segments in text order, matching the placeholder numbers.
  qsizetype k = moved.size() - 1;
  for (const TextRange& r : moved) {
    out.segments.prepend(cipher(body.mid(r.start, r.length())));
    body = body.left(r.start) + placeholder(k) + body.mid(r.end);
    --k;
  }
  out.content = body;
  return out;
}

MemoPtr MemoSaveController::buildMemo(const MemoDraft& draft, const DateTime& selectedDate,
                                      const std::optional<QuotedMemoInfo>& quote, const MemoPtr& editing,
                                      const DateTime& now, const QString& id, const Cipher& encrypt) {
  // Encryption runs first, so a cipher error leaves nothing built.
  SecuredContent secured = secureContent(draft.text, draft.securedRanges, encrypt);

  Memo::Extra extra;
  extra.imagePaths = draft.imagePaths;
  extra.videoPaths = draft.videoPaths;
  extra.audioPaths = draft.audioPaths;
  extra.filePaths = draft.filePaths;
  extra.linkCardUrls = draft.linkCardUrls;
  extra.encryptedSegments = std::move(secured.segments);
  extra.securedMediaIndices = draft.securedMediaKeys;
  // A new quote wins; otherwise an edited memo keeps its own quote, and a new memo without a quote
  // gets none.
  if (quote) {
    extra.quotedMemoId = quote->memoId;
    extra.quotedMemoDate = quote->date;
    extra.quotedMemoPreview = quote->preview;
  } else if (editing) {
    extra.quotedMemoId = editing->quotedMemoId;
    extra.quotedMemoDate = editing->quotedMemoDate;
    extra.quotedMemoPreview = editing->quotedMemoPreview;
  }
  // The first version's id is carried as originId through every later edit.
  if (editing) extra.originId = editing->originId ? *editing->originId : editing->id;

  // An edit keeps the day and timestamp; only the last time argument takes `now`.
  const DateTime date = editing ? editing->date : selectedDate;
  const DateTime timestamp = editing ? editing->timestamp : now;
  return Memo::create(id, secured.content, date, timestamp, now, std::move(extra));
}

QString MemoSaveController::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool MemoSaveController::storeVersion(const MemoPtr& memo, const MemoPtr& replaced) {
  BoxwellService::addMemo(memo);
  // With no earlier version, or one with the same id, there is nothing to remove.
  if (!replaced || replaced->id == memo->id) return true;
  const QString oldId = replaced->id;
  try {
    BoxwellService::addTombstone(oldId);
    BoxwellService::deleteMemo(oldId);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[InputWidget] remove earlier version error:" << e.what();
    return false;
  }
  // The deletion is recorded for sync only while the mesh is connected; the tombstone and delete
  // happen either way.
  if (meshConnected()) {
    // Runs on by itself; its failure is the sync service's to report.
    SyncService::recordDeletion(oldId);
  }
  return true;
}

void MemoSaveController::triggerSync() {
  if (meshConnected()) SyncService::triggerIfConnected();
}

bool MemoSaveController::needsKeyToEdit(const Memo& memo) {
  // Both tests are needed: a placeholder with no stored segments is shown as plain content.
  return !memo.encryptedSegments.isEmpty() && placeholderPattern().match(memo.content).hasMatch();
}

MemoSaveController::EditText MemoSaveController::loadForEdit(const Memo& memo, const Cipher& decrypt) {
  EditText out;
  if (!needsKeyToEdit(memo)) {
    out.text = memo.content;
    return out;
  }
  const Cipher cipher = decrypt ? decrypt : Cipher(&SecurityService::decryptText);
  const qsizetype count = memo.encryptedSegments.size();

  struct Match {
    qsizetype start;
    qsizetype length;
    qsizetype number;  // -1: no stored segment (also a number too large to read)
  };
  QList<Match> matches;
  auto it = placeholderPattern().globalMatch(memo.content);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    bool ok = false;
    const qulonglong n = m.captured(1).toULongLong(&ok);
    // -1 when the digits do not parse as an unsigned long long or the index is at least count;
    // such placeholders stay literal.
    const qsizetype number = ok && n < static_cast<qulonglong>(count) ? static_cast<qsizetype>(n) : -1;
    matches.append({m.capturedStart(), m.capturedLength(), number});
  }

  // Decrypt everything before anything is built: a segment that fails leaves no half result.
  QStringList plain(matches.size());
  for (qsizetype i = 0; i < matches.size(); ++i) {
    // The cipher runs once per valid match, so a number used twice is decrypted twice.
    if (matches[i].number >= 0) plain[i] = cipher(memo.encryptedSegments.at(matches[i].number));
  }

  QString text = memo.content;
  // Replacing from last to first keeps the captured starts of earlier matches valid.
  for (qsizetype i = matches.size() - 1; i >= 0; --i) {
    if (matches[i].number >= 0) text.replace(matches[i].start, matches[i].length, plain[i]);
  }
  // shift is the sum of length changes from earlier replacements. Example: in "a {{SECURED:0}} b"
  // with plain "xy", the 13-unit match at 2 gives range (2,4) and shift becomes -11 for later
  // matches.
  qsizetype shift = 0;
  for (qsizetype i = 0; i < matches.size(); ++i) {
    if (matches[i].number < 0) continue;
    const qsizetype start = matches[i].start + shift;
    // An empty plain text adds no range but still moves the shift.
    if (!plain[i].isEmpty()) out.securedRanges.append(TextRange(start, start + plain[i].size()));
    shift += plain[i].size() - matches[i].length;
  }
  out.text = std::move(text);
  return out;
}

QString MemoSaveController::markdownPreview(const QString& mdContent, const QString& title) {
  // Strips 1 to 6 leading '#' and the spaces after them; a line without marks is unchanged.
  static const QRegularExpression headingMarks(QStringLiteral("^#{1,6}") + EcmaText::space() + QStringLiteral("*"));
  const QStringList lines = mdContent.split(QLatin1Char('\n'));
  QStringList collected;
  bool pastTitle = false;
  for (const QString& raw : lines) {
    const QString line = EcmaText::trim(raw);
    // The first non-empty line is skipped as the title line, since the title is passed separately.
    if (!pastTitle) {
      if (!line.isEmpty()) pastTitle = true;
      continue;
    }
    if (!line.isEmpty()) {
      QString stripped = line;
      stripped.remove(headingMarks);
      collected.append(stripped);
    }
    // The check comes after adding a line, so the last line can run past 100; cutTo bounds the
    // result at 200.
    if (collected.join(QLatin1Char(' ')).size() > kPreviewCollectLimit) break;
  }
  QString content = title;
  if (!collected.isEmpty()) content += QLatin1Char('\n') + collected.join(QLatin1Char(' '));
  return cutTo(content, kMarkdownContentLimit);
}

MemoPtr MemoSaveController::storeMarkdownMemo(const QVariantMap& document, const DateTime& selectedDate,
                                              const DateTime& now) {
  const QString mdContent = document.value(QStringLiteral("mdContent")).toString();
  const QString title = document.value(QStringLiteral("title")).toString();
  const QString id = newId();

  const QString base = PathService::basePath();
  // Thrown before any folder or file is made.
  if (base.isEmpty()) throw std::runtime_error("data folder is not set");
  const QString folder = QDir(base).filePath(QStringLiteral("md_files"));
  if (!QDir(folder).exists()) {
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create md_files");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  const QString path = QDir(folder).filePath(id + QStringLiteral(".md"));
  QFile file(path);
  // NewOnly makes open fail on an existing file, so an id collision never overwrites a document.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    throw std::runtime_error("cannot write markdown file: " + file.errorString().toStdString());
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray bytes = mdContent.toUtf8();
  // On a short write or failed flush the file is removed and no memo is stored.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const std::string why = file.errorString().toStdString();
    file.close();
    QFile::remove(path);
    throw std::runtime_error("cannot write markdown file: " + why);
  }
  file.close();

  Memo::Extra extra;
  // The memo stores the path relative to the data folder, not the absolute path.
  extra.mdFilePath = PathService::toRelative(path);
  MemoPtr memo = Memo::create(id, markdownPreview(mdContent, title), selectedDate, now, now, std::move(extra));
  BoxwellService::addMemo(memo);
  triggerSync();
  return memo;
}
