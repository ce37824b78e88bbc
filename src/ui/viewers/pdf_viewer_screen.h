#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "ui/viewers/pdf_password_dialog.h"
class QLabel;
class QPdfDocument;
class QPdfView;
class QToolButton;
class QVBoxLayout;

// The PDF file at the absolute path `filePath`, its pages in a scrolling view. A protected file
// asks for its password; a wrong one asks again (there is no limit), and Cancel, an empty Confirm
// or an empty Enter removes the view and closes the viewer. The title is the file's name without
// its import prefix; the menu saves the file to Downloads under a name the user confirms.
// Without `onClose` it is a pushed page and its close control pops the page; hosted in the
// side panel its close control calls `onClose`.
class PdfViewerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit PdfViewerScreen(QString filePath, std::function<void()> onClose = {}, QWidget* parent = nullptr);
  ~PdfViewerScreen() override;

  const QString& filePath() const { return filePath_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  // What the close control does.
  void closeViewer();
  void downloadFile();

  QString displayName() const;
  bool isCancelled() const { return cancelled_; }
  int viewKey() const { return viewKey_; }
  QPdfDocument* document() const { return document_; }
  QPdfView* view() const { return view_; }
  // The password prompt on screen, or nullptr.
  PdfPasswordDialog* passwordDialog() const { return dialog_; }

 signals:
  // A document was opened under a new view (also after a password was tried).
  void documentOpened();

 private:
  void openDocument();
  void askPassword();
  void passwordAnswered(bool accepted);

  QString filePath_;
  std::function<void()> onClose_;
  QString pending_;  // the password just entered, handed once to the next opening
  int viewKey_ = 0;
  bool cancelled_ = false;
  bool closed_ = false;

  QVBoxLayout* body_ = nullptr;
  QLabel* title_ = nullptr;
  QPdfDocument* document_ = nullptr;
  QPdfView* view_ = nullptr;
  QPointer<PdfPasswordDialog> dialog_;
};
