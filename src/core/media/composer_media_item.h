#pragma once

#include <QString>

// One attachment tile of the composer's strip: the kind ("img", "vid", "aud" or "file"), its
// position in that kind's path list and the stored relative path. Made afresh at every redraw.
struct ComposerMediaItem {
  QString type;
  qsizetype index = 0;
  QString path;

  // The secured-attachment key of this tile: type, ":" and index ("img:0").
  QString key() const { return type + QLatin1Char(':') + QString::number(index); }

  friend bool operator==(const ComposerMediaItem&, const ComposerMediaItem&) = default;
};
