/*
 * Loads and saves a memo kept as a markdown file. checkedPath resolves a stored path through
 * PathService and refuses any path that does not name a ".md" file. loadNow reads at most
 * kMaxBytes, decodes strict UTF-8, takes a leading heading off as the title and decodes the rest
 * into a block document. prependTitle puts the title back as a level-one heading, and write saves
 * through QSaveFile, so the target is replaced only when the commit succeeds.
 */
#include "core/text/markdown_memo_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/store/path_service.h"
#include "core/text/ecma_text.h"
#include "core/text/markdown_decoder.h"

namespace {

QString trimStart(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && EcmaText::isSpace(s.at(i))) ++i;
  return s.mid(i);
}

[[noreturn]] void refuse(const QString& path) {
  throw MarkdownMemoFile::Error(MarkdownMemoFile::Error::Kind::pathRefused,
                                "Not a markdown memo file: " + path.toStdString());
}

}  // namespace

QString MarkdownMemoFile::checkedPath(const QString& path) {
  QString absolute;
  try {
    // The one containment check for stored paths: inside "md_files", links followed.
    absolute = QDir::fromNativeSeparators(PathService::resolveMedia(MediaKind::markdown, path));
  } catch (const std::exception&) {
    // Any exception from resolving the path becomes a pathRefused error, so callers see a single
    // error kind.
    refuse(path);
  }
  const QFileInfo info(absolute);
  // A name that is only ".md" is refused.
  if (!absolute.endsWith(QLatin1String(".md")) || info.fileName() == QLatin1String(".md")) refuse(path);
  // A path that does not exist yet passes, so a new memo can be created there.
  if (info.exists() && !info.isFile()) refuse(path);
  return absolute;
}

QString MarkdownMemoFile::decodeUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  // Decoding happens in one stateless call, so this also catches a truncated sequence at the end
  // of the bytes.
  if (decoder.hasError()) throw Error(Error::Kind::notUtf8, "File is not valid UTF-8");
  // A byte-order mark is not part of the text.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

MarkdownMemoFile::Split MarkdownMemoFile::splitTitle(const QString& text, const QString& defaultTitle) {
  // A title line is one to six "#", at least one space and some text; "#Plan", with no space, is
  // not a title.
  static const QRegularExpression heading(QStringLiteral("^#{1,6}") + EcmaText::space() + QStringLiteral("+(.+)$"));
  Split out{defaultTitle, text};
  if (text.isEmpty()) return out;
  QStringList lines = text.split(QLatin1Char('\n'));
  // Only the first non-empty line can be the title. If it is not a heading, the default title and
  // the unchanged text are returned. For example, "\n# Plan\n\nbody" gives the title "Plan" and
  // the body "body".
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = EcmaText::trim(lines[i]);
    if (line.isEmpty()) continue;
    const QRegularExpressionMatch m = heading.match(line);
    if (!m.hasMatch()) break;
    out.title = m.captured(1);
    lines.removeAt(i);
    // One empty line after the heading is removed along with it.
    if (i < lines.size() && EcmaText::trim(lines[i]).isEmpty()) lines.removeAt(i);
    out.body = trimStart(lines.join(QLatin1Char('\n')));
    return out;
  }
  return out;
}

QString MarkdownMemoFile::prependTitle(const QString& body, const QString& title) {
  const QString b = trimStart(body);
  // With no body, only the heading line is written, which splitTitle reads back as a title with an
  // empty body.
  if (!b.isEmpty()) return QStringLiteral("# ") + title + QStringLiteral("\n\n") + b;
  return QStringLiteral("# ") + title + QLatin1Char('\n');
}

QString MarkdownMemoFile::exportFileName(const QString& title) {
  QString name = title;
  // Characters that file names often cannot hold become "_"; for example, "a/b?" gives "a_b_.md".
  for (QChar c : QStringLiteral("\\/:*?\"<>|")) name.replace(c, QLatin1Char('_'));
  return name + QStringLiteral(".md");
}

MarkdownMemoFile::Loaded MarkdownMemoFile::loadNow(const QString& path, const QString& defaultTitle) {
  Loaded out;
  out.title = defaultTitle;
  QFile file(path);
  const QFileInfo info(path);
  // A missing file is not an error: the result is a blank document with `exists` left false.
  if (!info.exists()) {
    out.document = BlockDocument::blank();
    return out;
  }
  if (!info.isFile()) throw Error(Error::Kind::pathRefused, "Not a markdown memo file: " + path.toStdString());
  if (info.size() > kMaxBytes) throw Error(Error::Kind::tooLarge, "File is too large");
  if (!file.open(QIODevice::ReadOnly)) throw Error(Error::Kind::io, file.errorString().toStdString());
  // Reading one byte past the limit catches a file that grew after the size check.
  const QByteArray bytes = file.read(kMaxBytes + 1);
  if (bytes.size() > kMaxBytes) throw Error(Error::Kind::tooLarge, "File is too large");
  out.exists = true;
  out.text = decodeUtf8(bytes);
  const Split split = splitTitle(out.text, defaultTitle);
  out.title = split.title;
  out.body = split.body;
  out.document = out.body.isEmpty() ? BlockDocument::blank() : patchedMarkdownToDocument(out.body);
  return out;
}

void MarkdownMemoFile::write(const QString& path, const QString& text) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw Error(Error::Kind::io, file.errorString().toStdString());
  // Only the owner may read or write the saved file.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QByteArray bytes = text.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    const std::string why = file.errorString().toStdString();
    // Writing is cancelled after a short write, so the existing file is left as it was.
    file.cancelWriting();
    throw Error(Error::Kind::io, why);
  }
  if (!file.commit()) throw Error(Error::Kind::io, file.errorString().toStdString());
}
