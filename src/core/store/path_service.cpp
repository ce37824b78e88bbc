/*
 * Keeps the data folder in one function-local static and checks every path and file name against
 * it. Both toAbsolute and resolveIn first unify separators and check segments as text, then follow
 * symbolic links through resolveExisting and compare canonical paths, so a link cannot lead out of
 * the folder or onto the store's own files. sanitizeFileName replaces forbidden characters, trims
 * the name, cuts it to a UTF-8 byte budget while keeping the extension, and avoids device names.
 * createExclusive numbers a name until an exclusive open succeeds. init or initWithBasePath must
 * run first, and resolveMediaIn takes its folder as an argument instead of reading the static.
 */
#include "core/store/path_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <stdexcept>

namespace {

// Shared by every static member. It is empty until initWithBasePath writes it, and resetForTest
// empties it again.
QString& base() {
  static QString b;
  return b;
}

QString unifySeparators(QString p) {
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return p;
}

[[noreturn]] void escapes(const QString& given) {
  throw std::invalid_argument("Path escapes app directory: " + given.toStdString());
}

// `path` is `folder` itself or lies below it.
bool isInside(const QString& path, const QString& folder) {
  if (path == folder) return true;
  if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  // The separator check stops prefix matches: with folder "/a/b", "/a/b/c" is inside but "/a/bc"
  // is not. When the folder is "/", every absolute path is inside.
  return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == QLatin1Char('/');
}

bool isStrictlyInside(const QString& path, const QString& folder) { return path != folder && isInside(path, folder); }

QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  // A path with no slash, or only a leading one such as "/x", gets "/" as its parent.
  if (slash <= 0) return QStringLiteral("/");
  return path.left(slash);
}

// When there is no slash, lastIndexOf gives -1, so the whole string is returned.
QString lastSegment(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// A box file, its compaction file or a kept corrupt tail: never a media file, wherever it lies.
bool isBoxFileName(const QString& name) {
  // The comparison ignores case, so "Notes.BOXWELL" is refused as well.
  const QString n = name.toLower();
  return n.endsWith(QLatin1String(".boxwell")) || n.endsWith(QLatin1String(".boxwellc")) ||
         n.contains(QLatin1String(".boxwell.corrupt-"));
}

// The store's files at the top of the data folder (lock files only count there: "yarn.lock" in
// "files" is an attachment like any other).
bool isStoreFileName(const QString& name) {
  return isBoxFileName(name) || name.toLower().endsWith(QLatin1String(".lock"));
}

// Covers the C0 controls, DEL and the C1 controls.
bool isControl(char16_t u) { return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F); }

bool hasControlOrBrokenText(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (isControl(c.unicode())) return true;
    // A high surrogate must be followed by a low one, and a low surrogate that appears on its own
    // is broken. Both count as bad text.
    if (c.isHighSurrogate()) {
      if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate()) return true;
      ++i;
    } else if (c.isLowSurrogate()) {
      return true;
    }
  }
  return false;
}

// A trailing dot or blank, or a ":" (drive letter, alternate data stream): Windows would open
// another file than the one whose name was checked.
bool hasWindowsAlias(const QString& segment) {
  if (segment.contains(QLatin1Char(':'))) return true;
  // The caller must pass a non-empty segment: segmentOk rejects empty ones before it gets here.
  const QChar last = segment.back();
  return last == QLatin1Char('.') || last.isSpace();
}

// One segment of a path read from outside.
bool segmentOk(const QString& segment) {
  if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return false;
  if (hasControlOrBrokenText(segment) || hasWindowsAlias(segment)) return false;
  // The byte limit applies to UTF-8, so with 255 bytes a name can hold 255 ASCII characters but
  // only 85 three-byte characters.
  return segment.toUtf8().size() <= PathService::kMaxFileNameBytes;
}

// Resolves symbolic links in the part of `path` that exists; the rest is appended as it is (it
// holds no "." or ".."). Empty when a link cannot be resolved.
QString resolveExisting(const QString& path) {
  QString existing = path;
  QString rest;
  while (true) {
    QFileInfo fi(existing);
    // A symbolic link stops the walk even when it dangles, so canonicalFilePath can then refuse
    // it.
    if (fi.exists() || fi.isSymLink()) break;
    const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
    // When no ancestor exists at all, the path is returned unchanged and no links are followed.
    if (slash <= 0) return path;  // nothing of it exists
    // Example: with "/d/files" present, "/d/files/new/x.png" splits into existing "/d/files" and
    // rest "/new/x.png", and the result is the canonical form of "/d/files" followed by
    // "/new/x.png".
    rest = existing.mid(slash) + rest;
    existing = existing.left(slash);
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  // An empty result makes every caller refuse the path.
  if (canonical.isEmpty()) return {};  // a dangling link
  return canonical + rest;
}

// The containment check itself; `root` is the data folder (absolute, normalised).
std::optional<QString> resolveIn(const QString& root, MediaKind kind, const QString& stored) {
  // An empty root means the folder was never set, so the path is refused.
  if (root.isEmpty() || stored.isEmpty()) return std::nullopt;
  const QString folder = PathService::folderOf(kind);
  QString rel = unifySeparators(stored);
  if (rel.startsWith(QLatin1Char('/'))) {
    // A path that views handed on: below the data folder, or below the kind's folder where that
    // folder really lies (a folder the user moved and linked back).
    const QString prefix = root == QLatin1String("/") ? root : root + QLatin1Char('/');
    const QString movedFolder = resolveExisting(root + QLatin1Char('/') + folder);
    if (rel.startsWith(prefix)) {
      rel = rel.mid(prefix.size());
    } else if (!movedFolder.isEmpty() && rel.startsWith(movedFolder + QLatin1Char('/'))) {
      // Example: root "/h/Docs", with "files" linked to "/m/f". Then "/m/f/a.txt" becomes
      // "files/a.txt" and is checked like any relative path.
      rel = folder + rel.mid(movedFolder.size());
    } else {
      return std::nullopt;
    }
  }
  const QStringList segments = rel.split(QLatin1Char('/'));
  // At least two segments are needed, the kind's folder and a file name, so "files" alone is
  // refused.
  if (segments.size() < 2 || segments.front() != folder) return std::nullopt;
  for (const QString& segment : segments)
    if (!segmentOk(segment)) return std::nullopt;
  // Box files are refused by name here as well as after link resolution.
  if (isBoxFileName(segments.back())) return std::nullopt;

  const QString joined = (root == QLatin1String("/") ? root : root + QLatin1Char('/')) + rel;
  QString canonicalRoot = QFileInfo(root).canonicalFilePath();
  // If the data folder does not exist, no link inside it can exist either, so the path checked as
  // text is returned.
  if (canonicalRoot.isEmpty()) return QDir::toNativeSeparators(joined);  // nothing exists to be reached

  const QString canonicalFolder = resolveExisting(root + QLatin1Char('/') + folder);
  // If the kind's folder resolves onto the data folder or above it, that kind could reach the
  // store's files, so it is refused.
  if (canonicalFolder.isEmpty() || isInside(canonicalRoot, canonicalFolder)) return std::nullopt;
  const QString resolved = resolveExisting(joined);
  // Strictly inside: the kind's folder is not itself a file that can be named.
  if (resolved.isEmpty() || !isStrictlyInside(resolved, canonicalFolder)) return std::nullopt;
  const QString name = lastSegment(resolved);
  if (isBoxFileName(name)) return std::nullopt;
  if (parentOf(resolved) == canonicalRoot && isStoreFileName(name)) return std::nullopt;
  return QDir::toNativeSeparators(resolved);
}

// ---- file names ----

constexpr int kMaxExtensionBytes = 32;
// Numbered names go up to " (9999)". After that createExclusive stops trying.
constexpr int kMaxClashNumber = 9999;

bool isForbiddenInName(QChar c) {
  const char16_t u = c.unicode();
  if (isControl(u)) return true;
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
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // A valid surrogate pair is copied as one character. A lone surrogate becomes "_", like any
    // forbidden character.
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out.append(c);
      out.append(text[++i]);
    } else if (c.isSurrogate() || isForbiddenInName(c)) {
      out.append(QLatin1Char('_'));
    } else {
      out.append(c);
    }
  }
  return out;
}

qsizetype utf8Size(const QString& text) { return text.toUtf8().size(); }

// Cuts `text` to at most `maxBytes` of UTF-8 without splitting a surrogate pair.
QString limitUtf8(QString text, qsizetype maxBytes) {
  if (maxBytes <= 0) return {};
  qsizetype bytes = utf8Size(text);
  while (bytes > maxBytes && !text.isEmpty()) {
    // A surrogate pair is chopped as a whole. Example: "a😀" with a limit of 3 bytes starts at 5
    // bytes, the pair (4 bytes) is chopped, and "a" remains.
    const qsizetype cut = text.back().isLowSurrogate() && text.size() > 1 ? 2 : 1;
    bytes -= utf8Size(text.right(cut));
    text.chop(cut);
  }
  return text;
}

QString trimBlanksAndDots(QString text, bool leadingDots) {
  while (!text.isEmpty() && (text.back().isSpace() || text.back() == QLatin1Char('.'))) text.chop(1);
  while (!text.isEmpty() && (text.front().isSpace() || (leadingDots && text.front() == QLatin1Char('.'))))
    text.remove(0, 1);
  return text;
}

bool isReservedDeviceName(const QString& name) {
  static const QStringList reserved = {"CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4",
                                       "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2",
                                       "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  // Only the part before the first dot counts, trimmed and upper-cased, so "con.txt" and "Com1
  // .log" are both reserved.
  return reserved.contains((dot < 0 ? name : name.left(dot)).trimmed().toUpper());
}

QString cleanExtension(const QString& extension) {
  QString body = trimBlanksAndDots(replaceForbidden(extension), true);
  // Trimmed again because the cut can leave a trailing dot or blank behind.
  body = trimBlanksAndDots(limitUtf8(body, kMaxExtensionBytes), true);
  return body.isEmpty() ? QString() : QLatin1Char('.') + body;
}

QString finishName(QString stem, const QString& extension, qsizetype maxBytes) {
  // The stem gets whatever bytes the extension leaves over.
  const qsizetype room = maxBytes - utf8Size(extension);
  stem = trimBlanksAndDots(limitUtf8(stem, room), false);
  if (stem.isEmpty() || stem == QLatin1String(".") || stem == QLatin1String("..")) stem = QStringLiteral("download");
  QString name = stem + extension;
  // The "_" prefix costs one byte, so the stem is cut one byte shorter and the name stays within
  // maxBytes. Example: "CON.txt" becomes "_CON.txt".
  if (isReservedDeviceName(name)) name = QLatin1Char('_') + limitUtf8(stem, room - 1) + extension;
  return name;
}

// Where a name's extension begins (its last dot, unless that is the first character), or -1.
qsizetype extensionStart(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot at position 0 is not an extension, so ".bashrc" has none.
  return dot > 0 ? dot : -1;
}

}  // namespace

QString PathService::documentsFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void PathService::init() { initWithBasePath(documentsFolder()); }

void PathService::initWithBasePath(const QString& folder) {
  // A relative folder is made absolute against the current directory, and backslashes become "/"
  // before cleanPath runs.
  base() = QDir::cleanPath(QDir(unifySeparators(folder)).absolutePath());
}

const QString& PathService::basePath() { return base(); }

void PathService::resetForTest() { base().clear(); }

QString PathService::toAbsolute(const QString& stored) {
  const QString& root = base();
  if (root.isEmpty()) throw std::logic_error("PathService is not initialised");
  // Control characters and lone surrogates are checked on the raw input, before normalising could
  // hide them.
  if (hasControlOrBrokenText(stored)) escapes(stored);

  const QString p = unifySeparators(stored);
  // An absolute path is taken as it is, and a relative one is joined below the root.
  const QString joined = QDir::isAbsolutePath(p) ? p : root + QLatin1Char('/') + p;
  const QString normalised = QDir::cleanPath(joined);
  // cleanPath resolves ".." as text. Example: with root "/d", "../x" becomes "/x", which is
  // outside and throws.
  if (!isInside(normalised, root)) escapes(stored);

  if (normalised != root) {
    // The path below the root, for example "files/a" for root "/d" and "/d/files/a".
    const QString below = normalised.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
    for (const QString& segment : below.split(QLatin1Char('/')))
      if (hasWindowsAlias(segment)) escapes(stored);
    // The store's files are refused only at the top level, that is, when the path below the root
    // has no slash.
    if (!below.contains(QLatin1Char('/')) && isStoreFileName(below)) escapes(stored);

    // A link inside the folder must not lead out of it, nor onto the store's own files.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // If the root does not exist, nothing can be linked, so only the checks on the text apply.
    if (!canonicalRoot.isEmpty()) {
      const QString resolved = resolveExisting(normalised);
      if (resolved.isEmpty() || !isInside(resolved, canonicalRoot)) escapes(stored);
      const QString name = lastSegment(resolved);
      if (isBoxFileName(name) || (parentOf(resolved) == canonicalRoot && isStoreFileName(name))) escapes(stored);
    }
  }
  return QDir::toNativeSeparators(normalised);
}

QString PathService::toRelative(const QString& path) {
  const QString& root = base();
  const QString normalised = QDir::cleanPath(unifySeparators(path));
  // The root itself, or a path outside it, comes back exactly as given.
  if (!root.isEmpty() && normalised != root && isInside(normalised, root))
    return normalised.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
  return path;
}

QString PathService::folderOf(MediaKind kind) {
  switch (kind) {
    case MediaKind::image: return QStringLiteral("memo_images");
    case MediaKind::video: return QStringLiteral("videos");
    case MediaKind::audio: return QStringLiteral("audios");
    case MediaKind::file: return QStringLiteral("files");
    case MediaKind::markdown: return QStringLiteral("md_files");
    case MediaKind::thumbnail: break;
  }
  // thumbnail breaks out of the switch to reach this return, and so would any value the switch
  // does not list.
  return QStringLiteral("thumbnails");
}

std::optional<MediaKind> PathService::kindOfStoredPath(const QString& stored) {
  // The first segment decides the kind: "memo_images/a.jpg" gives image. An absolute path starts
  // with an empty segment and so gives none.
  const QString first = unifySeparators(stored).section(QLatin1Char('/'), 0, 0);
  for (MediaKind kind : {MediaKind::image, MediaKind::video, MediaKind::audio, MediaKind::file,
                         MediaKind::markdown, MediaKind::thumbnail}) {
    if (first == folderOf(kind)) return kind;
  }
  return std::nullopt;
}

std::optional<QString> PathService::resolveMediaIn(const QString& folder, MediaKind kind, const QString& stored) {
  if (folder.isEmpty()) return std::nullopt;
  // The folder is normalised the same way initWithBasePath normalises the base, so the containment
  // checks compare like with like.
  return resolveIn(QDir::cleanPath(QDir(unifySeparators(folder)).absolutePath()), kind, stored);
}

std::optional<QString> PathService::tryResolveMedia(MediaKind kind, const QString& stored) {
  return resolveIn(base(), kind, stored);
}

QString PathService::resolveMedia(MediaKind kind, const QString& stored) {
  if (base().isEmpty()) throw std::logic_error("PathService is not initialised");
  auto resolved = resolveIn(base(), kind, stored);
  // escapes throws std::invalid_argument carrying the path exactly as given.
  if (!resolved) escapes(stored);
  return *resolved;
}

QString PathService::sanitizeFileName(const QString& name, int maxUtf8Bytes) {
  QString out = trimBlanksAndDots(replaceForbidden(name), false);
  QString extension;
  // The extension is split off only when the name is too long. Otherwise finishName has nothing to
  // cut.
  if (utf8Size(out) > maxUtf8Bytes) {
    // Keep the extension, so the kind of file survives the cut.
    const qsizetype dot = extensionStart(out);
    // The extension is kept only when it fits in 32 bytes plus its dot. Example: a 300-byte
    // "report….jpeg" keeps ".jpeg" and cuts the stem to 250 bytes.
    if (dot > 0 && utf8Size(out.mid(dot)) <= kMaxExtensionBytes + 1) {
      extension = out.mid(dot);
      out.truncate(dot);
    }
  }
  return finishName(out, extension, maxUtf8Bytes);
}

QString PathService::sanitizeFileName(const QString& stem, const QString& extension, int maxUtf8Bytes) {
  return finishName(trimBlanksAndDots(replaceForbidden(stem), false), cleanExtension(extension), maxUtf8Bytes);
}

// A name counts as safe only when it equals its own sanitised form.
bool PathService::isSafeFileName(const QString& name) { return !name.isEmpty() && sanitizeFileName(name) == name; }

bool PathService::createExclusive(const QString& folder, const QString& name, QFile* out, QString* error) {
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return false;
  };
  // The name is checked first, so folder plus name can never leave the folder.
  if (!isSafeFileName(name)) return fail(QStringLiteral("Invalid file name"));
  const qsizetype dot = extensionStart(name);
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString extension = dot > 0 ? name.mid(dot) : QString();
  const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  for (int number = 0; number <= kMaxClashNumber; ++number) {
    QString candidate = name;
    if (number > 0) {
      const QString suffix = QStringLiteral(" (%1)").arg(number);
      // Example: if "photo.jpg" is taken, the next try is "photo (1).jpg". The stem is cut by the
      // bytes of the suffix and the extension so the name stays within 255 bytes.
      candidate = limitUtf8(stem, kMaxFileNameBytes - utf8Size(suffix) - utf8Size(extension)) + suffix + extension;
    }
    out->setFileName(prefix + candidate);
    // NewOnly fails when anything already exists at the path, so no existing file is ever
    // replaced.
    if (out->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      return true;
    const QFileInfo taken(out->fileName());
    // If the open failed and nothing is there, the cause is not a clash (for example a missing
    // folder or no permission), so the loop stops and reports Qt's error.
    if (!taken.exists() && !taken.isSymLink()) return fail(out->errorString());
  }
  // Reached only after every number up to kMaxClashNumber was taken.
  return fail(QStringLiteral("File already exists"));
}
