/*
 * Builds the one-line preview of a quoted memo from its text and media flags; the placeholder
 * pattern is compiled once and shared by every call.
 */
#include "core/memos/quoted_memo_info.h"

#include <QRegularExpression>

QString QuotedMemoInfo::buildPreview(const QString& content, bool hasImages, bool hasVideos,
                                     bool hasAudio, const QString& imageLabel,
                                     const QString& videoLabel, const QString& audioLabel) {
  if (!content.isEmpty()) {
    static const QRegularExpression securedPlaceholder(QStringLiteral("\\{\\{SECURED:[0-9]+\\}\\}"));
    QString masked = content;
    // Example: "pin {{SECURED:12}} here" becomes "pin *** here".
    masked.replace(securedPlaceholder, QStringLiteral("***"));
    return masked;
  }
  if (hasImages) return imageLabel;
  if (hasVideos) return videoLabel;
  if (hasAudio) return audioLabel;
  return QString();
}
