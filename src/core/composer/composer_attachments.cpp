/*
 * Keeps four path lists by kind and an ordered set of "kind:index" keys for secured tiles. listOf
 * maps a kind to its list, and the secured-key methods build keys through ComposerMediaItem::key,
 * so keys always name current list positions.
 */
#include "core/composer/composer_attachments.h"

bool ComposerAttachments::isEmpty() const {
  return imagePaths.isEmpty() && videoPaths.isEmpty() && audioPaths.isEmpty() && filePaths.isEmpty();
}

void ComposerAttachments::clear() { *this = ComposerAttachments{}; }

void ComposerAttachments::append(const MediaImportResult& imported) {
  imagePaths += imported.images;
  videoPaths += imported.videos;
  audioPaths += imported.audios;
  filePaths += imported.files;
}

QStringList* ComposerAttachments::listOf(const QString& type) {
  // Reuses the const lookup and casts the const away. This is sound because this overload only
  // runs on a non-const object.
  return const_cast<QStringList*>(static_cast<const ComposerAttachments*>(this)->listOf(type));
}

const QStringList* ComposerAttachments::listOf(const QString& type) const {
  if (type == QLatin1String(kImage)) return &imagePaths;
  if (type == QLatin1String(kVideo)) return &videoPaths;
  if (type == QLatin1String(kAudio)) return &audioPaths;
  if (type == QLatin1String(kFile)) return &filePaths;
  return nullptr;
}

namespace {

// The position of a key of kind `type` ("img:3" -> 3), or -1 for a key of another kind or one
// whose number does not parse.
qsizetype keyIndex(const QString& key, const QString& type) {
  // Needs the exact kind, a ':' right after it, and at least one more character. For kind "img",
  // the keys "image:1", "img" and "file:2" all give -1. A key "img:-1" parses, but the n >= 0 test
  // still turns it into -1.
  if (key.size() <= type.size() + 1 || !key.startsWith(type) || key.at(type.size()) != QLatin1Char(':')) return -1;
  bool ok = false;
  const qlonglong n = QStringView(key).mid(type.size() + 1).toLongLong(&ok);
  return ok && n >= 0 ? static_cast<qsizetype>(n) : -1;
}

}  // namespace

bool ComposerAttachments::removeMedia(const QString& type, qsizetype index) {
  QStringList* list = listOf(type);
  if (list == nullptr || index < 0 || index >= list->size()) return false;
  list->removeAt(index);

  QStringList keys;
  keys.reserve(securedMediaKeys.size());
  for (const QString& key : std::as_const(securedMediaKeys)) {
    const qsizetype n = keyIndex(key, type);
    // Keys of other kinds give -1 here and pass through unchanged. Example: removing img index 1
    // from [img:0, img:1, vid:1, img:2] gives [img:0, vid:1, img:1].
    if (n == index) continue;
    const QString next = n > index ? ComposerMediaItem{type, n - 1, {}}.key() : key;
    // Renumbering cannot collide (the removed key is gone), but keep the set a set regardless.
    if (!keys.contains(next)) keys.append(next);
  }
  securedMediaKeys = std::move(keys);
  return true;
}

bool ComposerAttachments::toggleSecured(const QString& type, qsizetype index) {
  const QStringList* list = listOf(type);
  if (list == nullptr || index < 0 || index >= list->size()) return false;
  const QString key = ComposerMediaItem{type, index, {}}.key();
  // removeOne reports whether the key was present, so one call either drops it or appends it at
  // the end.
  if (!securedMediaKeys.removeOne(key)) securedMediaKeys.append(key);
  return true;
}

bool ComposerAttachments::isSecured(const QString& type, qsizetype index) const {
  return securedMediaKeys.contains(ComposerMediaItem{type, index, {}}.key());
}

// The position of an item in this list is its strip position; its index field is only the position
// within its own kind's list.
QList<ComposerMediaItem> ComposerAttachments::items() const {
  QList<ComposerMediaItem> out;
  out.reserve(imagePaths.size() + videoPaths.size() + audioPaths.size() + filePaths.size());
  const auto add = [&out](const char* type, const QStringList& paths) {
    for (qsizetype i = 0; i < paths.size(); ++i) out.append({QLatin1String(type), i, paths.at(i)});
  };
  add(kImage, imagePaths);
  add(kVideo, videoPaths);
  add(kAudio, audioPaths);
  add(kFile, filePaths);
  return out;
}
