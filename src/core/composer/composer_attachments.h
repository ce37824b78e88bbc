#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/media/composer_media_item.h"
#include "core/media/media_import_result.h"

// The composer's attached files by kind and the keys of the secured ones. Plain data with the
// rules that keep the keys in step with the lists; no widgets.
//
// A secured-attachment key is a kind ("img", "vid", "aud", "file"), ":" and the position in that
// kind's list. `securedMediaKeys` is an ordered set: insertion order, no duplicates.
class ComposerAttachments {
 public:
  static constexpr const char* kImage = "img";
  static constexpr const char* kVideo = "vid";
  static constexpr const char* kAudio = "aud";
  static constexpr const char* kFile = "file";

  QStringList imagePaths;
  QStringList videoPaths;
  QStringList audioPaths;
  QStringList filePaths;
  QStringList securedMediaKeys;

  // No file attached (secured keys alone do not count).
  bool isEmpty() const;
  void clear();

  // Appends the four lists of an import, in order.
  void append(const MediaImportResult& imported);

  // The path list of a kind, or nullptr for an unknown kind.
  QStringList* listOf(const QString& type);
  const QStringList* listOf(const QString& type) const;

  // Removes entry `index` of that kind, drops its key and moves the keys of later entries of
  // the same kind down by one; the keys keep their order. False (nothing changed) for an
  // unknown kind or an index outside the list.
  bool removeMedia(const QString& type, qsizetype index);

  // Adds the tile's key at the end when absent, removes it when present. False for an unknown
  // kind or an index outside the list.
  bool toggleSecured(const QString& type, qsizetype index);
  bool isSecured(const QString& type, qsizetype index) const;

  // The tiles in strip order: images, videos, audios, other files, each in list order.
  QList<ComposerMediaItem> items() const;

  bool operator==(const ComposerAttachments&) const = default;
};
