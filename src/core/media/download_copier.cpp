/*
 * Copies a media file of the data folder into the Downloads folder without replacing anything
 * there. copyToDownloads sanitises the name and runs the containment check on the calling thread;
 * a refused path gets a ready future. Only after that does a pool thread look up the folder
 * through downloadsFolder and write the copy with copyExclusive. The folder lookup can be swapped
 * through a provider function held behind a mutex, so tests may change it while copies are
 * running.
 */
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
#include "core/store/path_service.h"

namespace {

QMutex& providerMutex() {
  static QMutex mutex;
  return mutex;
}

std::function<QString()>& provider() {
  static std::function<QString()> p;
  return p;
}

// Copies go through 1 MiB reads, so a large video is never held in memory whole.
constexpr qint64 kChunk = 1 << 20;

DownloadCopier::Result failure(const QString& error) { return {false, {}, error}; }

// Creates the target exclusively (never replacing anything, a symbolic link included) and copies
// the source into it; removes its own partial file when the copy fails.
DownloadCopier::Result copyExclusive(const QString& sourcePath, const QString& folder, const QString& fileName) {
  QFile source(sourcePath);
  if (!QFileInfo(sourcePath).isFile()) return failure(QStringLiteral("File not found"));
  if (!source.open(QIODevice::ReadOnly)) return failure(source.errorString());

  QFile out;
  QString error;
  if (!PathService::createExclusive(QFileInfo(folder).canonicalFilePath(), fileName, &out, &error))
    return failure(error);
  const QString target = out.fileName();
  QByteArray buffer;
  while (error.isEmpty()) {
    buffer = source.read(kChunk);
    // An empty read is the normal end only when the source is at its end; otherwise it is a read
    // error.
    if (buffer.isEmpty()) {
      if (!source.atEnd()) error = source.errorString();
      break;
    }
    if (out.write(buffer) != buffer.size()) error = out.errorString();
  }
  if (error.isEmpty() && !out.flush()) error = out.errorString();
  // The copy is flushed before this, so no buffered write lands after the stamp and moves the time
  // again.
  if (error.isEmpty() && !out.setFileTime(Clock::now().toQDateTime(), QFileDevice::FileModificationTime))
    error = out.errorString();
  out.close();
  // Closing may still fail to write out data, so its error is checked as well.
  if (error.isEmpty() && out.error() != QFileDevice::NoError) error = out.errorString();
  if (!error.isEmpty()) {
    QFile::remove(target);
    return failure(error);
  }
  return {true, target, {}};
}

}  // namespace

QString DownloadCopier::downloadsFolder() {
  // The provider is copied out under the lock and called outside it, so a slow provider never
  // holds up setDownloadsFolderProvider.
  std::function<QString()> p;
  {
    QMutexLocker lock(&providerMutex());
    p = provider();
  }
  const QString folder = p ? p() : QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) return {};
  // A Downloads folder the platform names but that does not exist yet is made, with its parents.
  if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) QDir().mkpath(folder);
  if (!QFileInfo(folder).isDir()) return {};
  return QFileInfo(folder).absoluteFilePath();
}

void DownloadCopier::setDownloadsFolderProvider(std::function<QString()> p) {
  QMutexLocker lock(&providerMutex());
  provider() = std::move(p);
}

QString DownloadCopier::extensionOf(const QString& path) {
  // Only the part after the last separator of either kind is searched: "a.b/c" has no extension,
  // and "x/y.tar.gz" gives ".gz".
  const qsizetype slash = std::max(path.lastIndexOf(QChar('/')), path.lastIndexOf(QChar('\\')));
  const QString name = path.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QChar('.'));
  return dot > 0 ? name.mid(dot) : QString();
}

QFuture<DownloadCopier::Result> DownloadCopier::copyToDownloads(const QString& sourcePath, const QString& name,
                                                                const QString& extension) {
  const QString fileName = PathService::sanitizeFileName(name, extension);
  // This is how files leave the data folder: only a media file of one of its kinds' folders may.
  std::optional<QString> source;
  for (MediaKind kind : {MediaKind::image, MediaKind::video, MediaKind::audio, MediaKind::file, MediaKind::markdown}) {
    // The first kind whose check accepts the path supplies the resolved source.
    if ((source = PathService::tryResolveMedia(kind, sourcePath))) break;
  }
  if (!source) return QtFuture::makeReadyFuture(failure(QStringLiteral("Path escapes app directory: ") + sourcePath));
  return QtConcurrent::run([source = *source, fileName]() -> Result {
    const QString folder = downloadsFolder();
    if (folder.isEmpty()) return failure(QString::fromLatin1(kNoDownloadsFolder));
    return copyExclusive(source, folder, fileName);
  });
}

QFuture<DownloadCopier::Result> DownloadCopier::saveAttachment(const QString& kind, const QString& sourcePath) {
  return copyToDownloads(sourcePath, MediaService::generateDownloadName(kind, sourcePath), extensionOf(sourcePath));
}

void DownloadCopier::resetForTest() { setDownloadsFolderProvider({}); }
