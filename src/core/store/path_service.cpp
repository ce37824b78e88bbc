#include "core/store/path_service.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace {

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

bool isInside(const QString& path, const QString& folder) {
  if (path == folder) return true;
  if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == QLatin1Char('/');
}

// The store's own files, which lie at the top of the data folder.
bool isStoreFile(const QString& name) {
  const QString n = name.toLower();
  return n.endsWith(QLatin1String(".boxwell")) || n.endsWith(QLatin1String(".boxwellc")) ||
         n.endsWith(QLatin1String(".lock")) || n.contains(QLatin1String(".boxwell.corrupt-"));
}

// Resolves symbolic links in the part of `path` that exists; the rest is appended as it is (it
// holds no "." or ".." after normalisation). Empty when a link cannot be resolved.
QString resolveExisting(const QString& path) {
  QString existing = path;
  QString rest;
  while (true) {
    QFileInfo fi(existing);
    if (fi.exists() || fi.isSymLink()) break;
    const int slash = existing.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return path;  // nothing of it exists
    rest = existing.mid(slash) + rest;
    existing = existing.left(slash);
  }
  const QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty()) return {};  // a dangling link
  return canonical + rest;
}

}  // namespace

QString PathService::documentsFolder() {
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void PathService::init() { initWithBasePath(documentsFolder()); }

void PathService::initWithBasePath(const QString& folder) {
  base() = QDir::cleanPath(QDir(unifySeparators(folder)).absolutePath());
}

const QString& PathService::basePath() { return base(); }

void PathService::resetForTest() { base().clear(); }

QString PathService::toAbsolute(const QString& stored) {
  const QString& root = base();
  if (root.isEmpty()) throw std::logic_error("PathService is not initialised");
  if (stored.contains(QChar(u'\0'))) escapes(stored);

  const QString p = unifySeparators(stored);
  const QString joined = QDir::isAbsolutePath(p) ? p : root + QLatin1Char('/') + p;
  const QString normalised = QDir::cleanPath(joined);
  if (!isInside(normalised, root)) escapes(stored);

  if (normalised != root) {
    const QString below = normalised.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
    if (!below.contains(QLatin1Char('/')) && isStoreFile(below)) escapes(stored);

    // A link inside the folder must not lead out of it.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!canonicalRoot.isEmpty()) {
      const QString resolved = resolveExisting(normalised);
      if (resolved.isEmpty() || !isInside(resolved, canonicalRoot)) escapes(stored);
    }
  }
  return QDir::toNativeSeparators(normalised);
}

QString PathService::toRelative(const QString& path) {
  const QString& root = base();
  const QString normalised = QDir::cleanPath(unifySeparators(path));
  if (!root.isEmpty() && normalised != root && isInside(normalised, root))
    return normalised.mid(root == QLatin1String("/") ? 1 : root.size() + 1);
  return path;
}
