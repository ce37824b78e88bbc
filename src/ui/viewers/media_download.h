#pragma once

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Saving a copy of an attachment into Downloads from a media view with the file name asked
// first: the name dialog, then the shared Downloads copy, then the view's message. The two
// message sets are the card's (`saved`, `saveFailed`) and the image viewer's, which reads the
// same in both languages.
// The name dialog and the copy are the card media's (the download name dialog and the one
// Downloads copier); they are installed here at start-up and replaced in tests.
class MediaDownload {
 public:
  enum class Messages { card, imageViewer };

  // `source` is the attachment's absolute path (empty: it could not be found, which is said at
  // once); `kind` names it for the suggested name.
  // The future finishes when the flow has ended (also when it stopped early).
  static QFuture<void> saveAskingName(QWidget* view, const QString& kind, const QString& source,
                                      Messages messages);

  static QString successText(Messages messages);
  static QString failureText(Messages messages, const QString& error);
  // The extension of a path as written in its name, with its dot; "" when none.
  static QString extensionOf(const QString& path);

  // The name dialog: suggested name and extension in, the chosen name out (none: cancelled).
  using NameAsker = std::function<QFuture<std::optional<QString>>(QWidget* view, const QString& suggestedName,
                                                                  const QString& extension)>;
  // The copy into Downloads: an empty text when done, else the error's text.
  using Copier = std::function<QFuture<QString>(const QString& source, const QString& name,
                                                const QString& extension)>;
  static void setNameAsker(NameAsker asker);
  static void setCopier(Copier copier);
};
