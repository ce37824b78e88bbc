#pragma once

#include <QStringList>

// The stored paths of one import, sorted by kind; each list keeps the order of the input.
// A stored path is relative to the data folder ("/"-separated).
class MediaImportResult {
 public:
  QStringList images;
  QStringList videos;
  QStringList audios;
  QStringList files;

  bool isEmpty() const {
    return images.isEmpty() && videos.isEmpty() && audios.isEmpty() && files.isEmpty();
  }
  bool operator==(const MediaImportResult&) const = default;
};
