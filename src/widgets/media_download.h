#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Saving a copy of an attachment into Downloads from a media view with the file name asked
// first: the name dialog, then the shared Downloads copy (DownloadCopier), then the view's
// message. The two message sets are the card's (`saved`, `saveFailed`) and the image viewer's,
// which reads the same in both languages.
class MediaDownload {
 public:
  enum class Messages { card, imageViewer };

  // `source` is the attachment's absolute path; `kind` names it for the suggested name.
  // The future finishes when the flow has ended (also when it stopped early).
  static QFuture<void> saveAskingName(QWidget* view, const QString& kind, const QString& source,
                                      Messages messages);

  static QString successText(Messages messages);
  static QString failureText(Messages messages, const QString& error);
  static int successMs(Messages messages);

  // The name dialog (showDownloadNameDialog unless a test installed another).
  using NameAsker = std::function<QFuture<std::optional<QString>>(QWidget* view, const QString& suggestedName,
                                                                  const QString& extension)>;
  static void setNameAskerForTest(NameAsker asker);
};
