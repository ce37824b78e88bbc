/*
 * Imports attachments into the data folder and names, sorts and describes stored media. Imports
 * and image saves read the base path on the calling thread, then run on the thread pool. They
 * create each stored file exclusively with owner-only access and answer paths relative to the data
 * folder; an import that fails part-way removes every file it made. The file picker is a shared
 * function guarded by one mutex and copied out before it is called. Video thumbnails come from the
 * first frame and replace any earlier one in the thumbnails folder.
 */
#include "core/media/media_service.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QRegularExpression>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>

#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/media/video_thumbnailer.h"
#include "core/base/size_format.h"

namespace {

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr qint64 kCopyChunk = 1024 * 1024;
// How many names _createStored and _createNamed try before giving up.
constexpr int kNameAttempts = 10000;
// Room for the "<ms>_" or "_<n>" a stored name gets, within the file-name limit.
constexpr int kStoredNameBytes = PathService::kMaxFileNameBytes - 24;

// One mutex guards the picker; it is never held while the picker runs.
QMutex& _lock() {
  static QMutex m;
  return m;
}
MediaService::FilePicker& _picker() {
  static MediaService::FilePicker p;
  return p;
}

// The last component of a path, "/" and "\" both being separators (paths stored by Windows
// devices use "\").
QString _baseName(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return slash < 0 ? path : path.mid(slash + 1);
}

// The extension after the name's last ".", lower-cased and without dots; a name whose only "."
// is its first character has none.
QString _bareExtension(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return {};
  // "photo.JPG" gives "jpg", "archive.tar.gz" gives "gz", and ".env" gives nothing.
  return fileName.mid(dot + 1).toLower().remove(QLatin1Char('.'));
}

QString _normaliseExtension(const QString& extension) {
  return extension.toLower().remove(QLatin1Char('.'));
}

// Creates `path` (and missing parents) with owner-only access; folders that exist keep theirs.
bool _ensureFolder(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) return true;
  // A plain file in the way is a failure, not something to replace.
  if (info.exists()) return false;
  const QString parent = info.absolutePath();
  // Parents are made first, one level per call; the recursion ends at the root, whose parent is
  // itself.
  if (parent != info.absoluteFilePath() && !_ensureFolder(parent)) return false;
  if (QDir().mkdir(path, kPrivateFolder)) return true;
  return QFileInfo(path).isDir();  // made meanwhile by someone else
}

// Creates a new file in `folder` under "<ms>_<name>", or under a later millisecond when that
// name is taken; never opens an existing file. The file is opened for writing.
bool _createStored(const QString& folder, qint64 ms, const QString& name, QFile* out) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // Each attempt moves one millisecond on, so a clash with a file stored at the same moment gets
    // "<ms+1>_name".
    out->setFileName(folder + QLatin1Char('/') + QString::number(ms + attempt) + QLatin1Char('_') + name);
    // With NewOnly the open fails instead of opening a file that is already there.
    if (out->open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)) return true;
    if (!out->exists()) return false;  // a real failure, not a taken name
  }
  return false;
}

// Creates a new file `folder/name`, or "stem_N.ext" when taken.
bool _createNamed(const QString& folder, const QString& name, QFile* out) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString ext = dot > 0 ? name.mid(dot) : QString();
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const QString candidate =
        attempt == 0 ? name : stem + QLatin1Char('_') + QString::number(attempt) + ext;
    out->setFileName(folder + QLatin1Char('/') + candidate);
    if (out->open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)) return true;
    if (!out->exists()) return false;
  }
  return false;
}

bool _copyInto(const QString& source, QFile* target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return false;
  QByteArray chunk;
  while (!in.atEnd()) {
    chunk = in.read(kCopyChunk);
    if (chunk.isEmpty() && in.error() != QFileDevice::NoError) return false;
    // A short write ends the copy as failed; the caller then closes and removes the partial file.
    if (target->write(chunk) != chunk.size()) return false;
  }
  // Buffered data is flushed here, so write errors show before the caller closes the file.
  return in.error() == QFileDevice::NoError && target->flush();
}

QStringList* _listFor(MediaImportResult& result, MediaService::Kind kind) {
  switch (kind) {
    case MediaService::Kind::image: return &result.images;
    case MediaService::Kind::video: return &result.videos;
    case MediaService::Kind::audio: return &result.audios;
    case MediaService::Kind::file: break;
  }
  return &result.files;
}

// The copying of an import, run on the thread pool.
MediaImportResult _importAll(const QString& base, const QStringList& paths, bool skipMissing) {
  MediaImportResult result;
  // Without a data folder nothing is stored and the result is empty.
  if (base.isEmpty()) return {};
  QStringList made;
  // All or nothing: on any failure, every file this import made is removed, and an empty result
  // stands for the whole batch.
  auto undo = [&made] {
    for (const QString& path : made) QFile::remove(path);
    return MediaImportResult{};
  };
  for (const QString& path : paths) {
    const QFileInfo source(path);
    // Only imports from outside (skipMissing true) step over paths that are gone. For picked
    // files, one that has vanished fails the batch at the isFile check.
    if (skipMissing && !source.exists()) continue;
    if (source.isDir()) continue;  // a dropped folder is no attachment
    if (!source.isFile()) return undo();
    // Stored as "<ms>_<name>": the name must stay a valid stored path on every device.
    const QString name = PathService::sanitizeFileName(source.fileName(), kStoredNameBytes);
    // The kind, and so the folder, follows the sanitised name's extension.
    const MediaService::Kind kind = MediaService::kindOf(name);
    const QString folder = base + QLatin1Char('/') + MediaService::folderOf(kind);
    if (!_ensureFolder(folder)) return undo();
    QFile target;
    if (!_createStored(folder, Clock::nowMs(), name, &target)) return undo();
    // The file is recorded before copying, so undo also removes a half-written target.
    made.append(target.fileName());
    const bool copied = _copyInto(path, &target);
    target.close();
    if (!copied || target.error() != QFileDevice::NoError) return undo();
    // The list gets the relative path of the file actually created, with its "<ms>_" prefix.
    _listFor(result, kind)->append(PathService::toRelative(target.fileName()));
  }
  return result;
}

const QStringList& _pastedImageExtensions() {
  static const QStringList list = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                   QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
  return list;
}

// The name a pasted image is stored under: the file name part of what the caller passed, with
// control characters removed and an image extension; empty when nothing usable is left.
QString _pastedImageName(const QString& given) {
  QString name = _baseName(given);
  name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c == QChar(0x7F); });
  name = name.trimmed();
  // "." and ".." would name folders rather than files. They count as no name, and the caller falls
  // back to the clipboard default.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return {};
  name = PathService::sanitizeFileName(name, kStoredNameBytes);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString ext = dot > 0 ? name.mid(dot + 1).toLower() : QString();
  // The extension is compared lower-cased, so once sanitised "Shot.PNG" keeps its name, while
  // "scan.tiff" becomes "scan.png" and "notes" becomes "notes.png".
  if (!_pastedImageExtensions().contains(ext)) {
    if (dot > 0) name.truncate(dot);
    name += QStringLiteral(".png");
  }
  return name;
}

// Writes `data` to `path` through a private temporary file renamed over it.
bool _replaceFile(const QString& path, const QByteArray& data) {
  QFile temp;
  const QFileInfo info(path);
  // The temporary name ".<name>.tmp" lies in the target's own folder, so the rename stays within
  // that folder.
  if (!_createNamed(info.absolutePath(), QLatin1Char('.') + info.fileName() + QStringLiteral(".tmp"), &temp))
    return false;
  const bool written = temp.write(data) == data.size() && temp.flush();
  temp.close();
  // The rename runs only after every byte is written and flushed, so the target is only ever
  // replaced by a complete file; on failure the temporary file is removed.
  if (!written || std::rename(QFile::encodeName(temp.fileName()).constData(),
                              QFile::encodeName(path).constData()) != 0) {
    temp.remove();
    return false;
  }
  return true;
}

QString _twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

void MediaService::setFilePicker(FilePicker picker) {
  QMutexLocker locker(&_lock());
  _picker() = std::move(picker);
}

bool MediaService::hasFilePicker() {
  QMutexLocker locker(&_lock());
  return static_cast<bool>(_picker());
}

void MediaService::resetForTest() {
  QMutexLocker locker(&_lock());
  _picker() = nullptr;
}

MediaService::Kind MediaService::kindOf(const QString& fileName) {
  static const QStringList images = {"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic", "heif", "tiff", "svg"};
  static const QStringList videos = {"mp4", "mov", "avi", "mkv", "wmv", "flv", "webm", "m4v"};
  static const QStringList audios = {"mp3", "wav", "aac", "flac", "ogg", "m4a", "wma", "opus"};
  // Only the name part's extension counts: "my.dir/readme" is a file, "clip.MOV" a video and
  // ".png" a file.
  const QString ext = _bareExtension(_baseName(fileName));
  if (ext.isEmpty()) return Kind::file;
  if (images.contains(ext)) return Kind::image;
  if (videos.contains(ext)) return Kind::video;
  if (audios.contains(ext)) return Kind::audio;
  return Kind::file;
}

// Each kind's files are stored in the folder of this name directly under the data folder.
QString MediaService::folderOf(Kind kind) {
  switch (kind) {
    case Kind::image: return QStringLiteral("memo_images");
    case Kind::video: return QStringLiteral("videos");
    case Kind::audio: return QStringLiteral("audios");
    case Kind::file: break;
  }
  return QStringLiteral("files");
}

QFuture<MediaImportResult> MediaService::importExternalFiles(const QStringList& paths) {
  const QString base = PathService::basePath();  // asked for once, on the calling thread
  return QtConcurrent::run(_importAll, base, paths, true);
}

QFuture<MediaImportResult> MediaService::pickAnyFiles() {
  FilePicker picker;
  {
    QMutexLocker locker(&_lock());
    picker = _picker();
  }
  if (!picker) return QtFuture::makeReadyFuture(MediaImportResult{});
  const QString base = PathService::basePath();
  // The import continues on a pool thread once the picker's future finishes; an empty choice gives
  // an empty result without touching the disk.
  return picker().then(QtFuture::Launch::Async, [base](const QStringList& chosen) {
    if (chosen.isEmpty()) return MediaImportResult{};
    try {
      return _importAll(base, chosen, false);
    } catch (...) {
      return MediaImportResult{};
    }
  });
}

QFuture<std::optional<QString>> MediaService::saveImageBytes(const QByteArray& bytes,
                                                             const std::optional<QString>& originalName) {
  const QString base = PathService::basePath();
  return QtConcurrent::run([base, bytes, originalName]() -> std::optional<QString> {
    if (base.isEmpty()) return std::nullopt;
    const QString folder = base + QLatin1Char('/') + folderOf(Kind::image);
    if (!_ensureFolder(folder)) return std::nullopt;
    QFile target;
    const QString name = originalName ? _pastedImageName(*originalName) : QString();
    // Without a usable name the image is stored as "<ms>_clipboard_image.png". With one it keeps
    // that name, numbered "_N" on a clash.
    const bool created = name.isEmpty()
                             ? _createStored(folder, Clock::nowMs(), QStringLiteral("clipboard_image.png"), &target)
                             : _createNamed(folder, name, &target);
    if (!created) return std::nullopt;
    const bool written = target.write(bytes) == bytes.size() && target.flush();
    target.close();
    // A failed write removes the new file, so no empty or partial image stays in the image folder.
    if (!written) {
      target.remove();
      return std::nullopt;
    }
    return PathService::toRelative(target.fileName());
  });
}

QFuture<std::optional<QString>> MediaService::generateVideoThumbnail(const QString& storedPath) {
  const auto video = PathService::tryResolveMedia(MediaKind::video, storedPath);
  if (!video) return QtFuture::makeReadyFuture(std::optional<QString>());
  // The thumbnail's name comes from the stored name, which the check above has let through.
  const QString thumbnail = QStringLiteral("thumbnails/") + _baseName(storedPath) + QStringLiteral(".jpg");
  // The thumbnail path passes the same containment check as the video before anything is written.
  const auto target = PathService::tryResolveMedia(MediaKind::thumbnail, thumbnail);
  if (!target) return QtFuture::makeReadyFuture(std::optional<QString>());
  const QString folder = PathService::basePath() + QStringLiteral("/thumbnails");
  return QtConcurrent::run([video = *video, folder, path = *target]() -> std::optional<QString> {
    if (!_ensureFolder(folder)) return std::nullopt;
    const QImage frame = VideoThumbnailer::firstFrame(video, kThumbnailHeight);
    if (frame.isNull()) return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG holds no alpha, so the frame is made 24-bit RGB first; the quality is 75.
    if (!frame.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPG", 75)) return std::nullopt;
    if (!_replaceFile(path, jpeg)) return std::nullopt;
    // The absolute path comes back with the platform's separators, unlike the relative paths the
    // imports answer.
    return QDir::toNativeSeparators(path);
  });
}

// Reads the naming rule, the custom prefix and the clock on the calling thread and passes them to
// the pure overload.
QString MediaService::generateDownloadName(const QString& kind, const QString& path) {
  return generateDownloadName(kind, path, BoxwellService::getDownloadNamingRule(),
                              BoxwellService::getDownloadCustomPrefix(), Clock::now());
}

QString MediaService::generateDownloadName(const QString& kind, const QString& path, const QString& rule,
                                           const QString& customPrefix, const DateTime& now) {
  if (rule == QLatin1String("original")) {
    static const QRegularExpression importPrefix(QStringLiteral("^[0-9]+_"));
    QString name = _baseName(path);
    // "123_cat.photo.jpg" loses its import prefix and its last extension and becomes "cat.photo".
    name.remove(importPrefix);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) name.truncate(dot);
    return name;
  }
  QString prefix;
  // The custom rule uses the prefix as given. Otherwise "img", "vid" and "aud" map to IMG, VID and
  // AUD, and any other kind is upper-cased, so "file" gives "FILE".
  if (rule == QLatin1String("custom")) prefix = customPrefix;
  else if (kind == QLatin1String("img")) prefix = QStringLiteral("IMG");
  else if (kind == QLatin1String("vid")) prefix = QStringLiteral("VID");
  else if (kind == QLatin1String("aud")) prefix = QStringLiteral("AUD");
  else prefix = kind.toUpper();
  const DateTime::Fields f = now.toLocal().fields();
  // The local time is appended as YYYYMMDD_HHMMSS with zero padding, as in "IMG_YYYYMMDD_HHMMSS";
  // no extension is added.
  return prefix + QLatin1Char('_') + QStringLiteral("%1").arg(f.year, 4, 10, QLatin1Char('0')) +
         _twoDigits(f.month) + _twoDigits(f.day) + QLatin1Char('_') + _twoDigits(f.hour) +
         _twoDigits(f.minute) + _twoDigits(f.second);
}

MediaService::FileIcon MediaService::getFileIcon(const QString& extension) {
  // ".PDF", "pdf" and "Pdf" all match, since case and dots are stripped.
  const QString ext = _normaliseExtension(extension);
  if (ext == QLatin1String("pdf")) return FileIcon::pdf;
  static const QStringList document = {"doc", "docx", "rtf", "hwp"};
  static const QStringList table = {"xls", "xlsx", "csv"};
  static const QStringList slides = {"ppt", "pptx"};
  static const QStringList text = {"txt", "json", "xml", "md"};
  static const QStringList compressed = {"zip", "gz", "tar"};
  if (document.contains(ext)) return FileIcon::document;
  if (table.contains(ext)) return FileIcon::table;
  if (slides.contains(ext)) return FileIcon::slides;
  if (text.contains(ext)) return FileIcon::text;
  if (compressed.contains(ext)) return FileIcon::compressed;
  return FileIcon::other;
}

QString MediaService::getFileExtension(const QString& path) {
  const QString name = _baseName(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0) return {};
  // Unlike kindOf's form, this keeps the dot: "dir/Photo.JPG" gives ".jpg", and ".env" gives an
  // empty text.
  return name.mid(dot).toLower();
}

bool MediaService::isTextFile(const QString& extension) {
  // csv counts as text here, though getFileIcon shows it as a table.
  static const QStringList text = {"txt", "csv", "json", "xml", "md"};
  return text.contains(_normaliseExtension(extension));
}

QString MediaService::formatFileSize(qint64 bytes) { return SizeFormat::formatFileSize(bytes); }
