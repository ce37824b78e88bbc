#include "core/media/download_copier.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

#include "core/base/clock.h"
#include "core/media/media_service.h"

namespace {

QMutex& providerMutex() {
  static QMutex mutex;
  return mutex;
}

std::function<QString()>& provider() {
  static std::function<QString()> p;
  return p;
}

// Room for the extension and a clash counter within the usual 255-byte name limit.
constexpr int kMaxNameUtf8 = 200;
constexpr int kMaxExtensionUtf8 = 32;
constexpr int kMaxClashNumber = 9999;
constexpr qint64 kChunk = 1 << 20;

bool isForbidden(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x20 || u == 0x7F) return true;
  switch (u) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return c.category() == QChar::Other_Format && u != 0x200D;  // bidi overrides and the like
  }
}

QString replaceForbidden(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) out.append(isForbidden(c) ? QChar('_') : c);
  return out;
}

// Cuts `text` to at most `maxBytes` of UTF-8 without splitting a surrogate pair.
QString limitUtf8(QString text, int maxBytes) {
  while (text.toUtf8().size() > maxBytes) {
    text.chop(1);
    if (!text.isEmpty() && text.back().isHighSurrogate()) text.chop(1);
  }
  return text;
}

QString trimBlanksAndDots(QString text, bool leadingDots) {
  auto blank = [](QChar c) { return c.isSpace(); };
  while (!text.isEmpty() && (blank(text.back()) || text.back() == QChar('.'))) text.chop(1);
  while (!text.isEmpty() && (blank(text.front()) || (leadingDots && text.front() == QChar('.'))))
    text.remove(0, 1);
  return text;
}

bool isReservedDeviceName(const QString& name) {
  static const QStringList reserved = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
                                       "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",
                                       "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  const qsizetype dot = name.indexOf(QChar('.'));
  return reserved.contains((dot < 0 ? name : name.left(dot)).toUpper());
}

DownloadCopier::Result failure(const QString& error) { return {false, {}, error}; }

QString candidateName(const QString& name, const QString& extension, int number) {
  if (number == 0) return name + extension;
  return QStringLiteral("%1 (%2)%3").arg(name).arg(number).arg(extension);
}

// Creates the target exclusively (never replacing anything, a symbolic link included) and copies
// the source into it; removes its own partial file when the copy fails.
DownloadCopier::Result copyExclusive(const QString& sourcePath, const QString& folder, const QString& name,
                                     const QString& extension) {
  QFile source(sourcePath);
  if (!QFileInfo(sourcePath).isFile()) return failure(QStringLiteral("File not found"));
  if (!source.open(QIODevice::ReadOnly)) return failure(source.errorString());

  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  for (int number = 0; number <= kMaxClashNumber; ++number) {
    const QString fileName = candidateName(name, extension, number);
    const QString target = QDir(canonicalFolder).filePath(fileName);
    // The name is a single component by construction; check the join anyway.
    if (QFileInfo(target).absolutePath() != canonicalFolder) return failure(QStringLiteral("Invalid file name"));
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) continue;

    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
      if (QFileInfo(target).exists() || QFileInfo(target).isSymLink()) continue;  // lost a race
      return failure(out.errorString());
    }
    QString error;
    QByteArray buffer;
    while (error.isEmpty()) {
      buffer = source.read(kChunk);
      if (buffer.isEmpty()) {
        if (!source.atEnd()) error = source.errorString();
        break;
      }
      if (out.write(buffer) != buffer.size()) error = out.errorString();
    }
    if (error.isEmpty() && !out.flush()) error = out.errorString();
    if (error.isEmpty() && !out.setFileTime(Clock::now().toQDateTime(), QFileDevice::FileModificationTime))
      error = out.errorString();
    out.close();
    if (error.isEmpty() && out.error() != QFileDevice::NoError) error = out.errorString();
    if (!error.isEmpty()) {
      QFile::remove(target);
      return failure(error);
    }
    return {true, target, {}};
  }
  return failure(QStringLiteral("File already exists"));
}

}  // namespace

QString DownloadCopier::downloadsFolder() {
  std::function<QString()> p;
  {
    QMutexLocker lock(&providerMutex());
    p = provider();
  }
  const QString folder = p ? p() : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  return QFileInfo(folder).absoluteFilePath();
}

void DownloadCopier::setDownloadsFolderProvider(std::function<QString()> p) {
  QMutexLocker lock(&providerMutex());
  provider() = std::move(p);
}

QString DownloadCopier::sanitizeFileName(const QString& name) {
  QString out = trimBlanksAndDots(replaceForbidden(name), false);
  out = trimBlanksAndDots(limitUtf8(out, kMaxNameUtf8), false);
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) return QStringLiteral("download");
  if (isReservedDeviceName(out)) out.prepend(QChar('_'));
  return out;
}

QString DownloadCopier::sanitizeExtension(const QString& extension) {
  QString body = trimBlanksAndDots(replaceForbidden(extension), true);
  body = trimBlanksAndDots(limitUtf8(body, kMaxExtensionUtf8), true);
  return body.isEmpty() ? QString() : QChar('.') + body;
}

QString DownloadCopier::extensionOf(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(QChar('/')), path.lastIndexOf(QChar('\\')));
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QChar('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

QFuture<DownloadCopier::Result> DownloadCopier::copyToDownloads(const QString& sourcePath, const QString& name,
                                                                const QString& extension) {
  const QString safeName = sanitizeFileName(name);
  const QString safeExtension = sanitizeExtension(extension);
  return QtConcurrent::run([sourcePath, safeName, safeExtension]() -> Result {
    const QString folder = downloadsFolder();
    if (folder.isEmpty()) return failure(QString::fromLatin1(kNoDownloadsFolder));
    return copyExclusive(sourcePath, folder, safeName, safeExtension);
  });
}

QFuture<DownloadCopier::Result> DownloadCopier::saveAttachment(const QString& kind, const QString& sourcePath) {
  return copyToDownloads(sourcePath, MediaService::generateDownloadName(kind, sourcePath), extensionOf(sourcePath));
}

void DownloadCopier::resetForTest() { setDownloadsFolderProvider({}); }
