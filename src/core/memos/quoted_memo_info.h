#pragma once

#include <QString>

#include "core/base/date_time.h"

// The memo being quoted in the composer: its id, its day and a short preview text.
class QuotedMemoInfo {
 public:
  QString memoId;
  DateTime date;  // the quoted memo's day
  QString preview;

  // The preview of a quoted memo: its text with every secured placeholder masked as "***";
  // without text, the label of its first kind of media (images, then videos, then audio);
  // otherwise empty. The labels are passed in the current language.
  static QString buildPreview(const QString& content, bool hasImages, bool hasVideos,
                              bool hasAudio, const QString& imageLabel,
                              const QString& videoLabel, const QString& audioLabel);
};
