#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QTextDocument;
class QTextEdit;
class QPlainTextEdit;
class QToolButton;
class BusySpinner;

// The text or markdown file at `filePath` (absolute), read-only; shown as a page or in the side
// panel. Without `onClose` it is a pushed page and its close control pops the page; hosted in the
// side panel its close control calls `onClose`.
//
// The file is read and decoded off the UI thread, and a ".md" file is parsed there too; markdown
// is shown without HTML and without loading any image or other resource it names.
class TextViewerScreen : public QWidget {
  Q_OBJECT
 public:
  enum class State { loading, failed, markdown, plain };

  explicit TextViewerScreen(QString filePath, std::function<void()> onClose = {}, QWidget* parent = nullptr);
  ~TextViewerScreen() override;

  const QString& filePath() const { return filePath_; }
  bool hasOnClose() const { return static_cast<bool>(onClose_); }
  // What the close control does.
  void closeViewer();

  State state() const { return state_; }
  const QString& errorText() const { return error_; }
  // The shown text (plain or the markdown's source), once loaded.
  const QString& content() const { return content_; }
  QTextDocument* document() const { return document_.get(); }

  // The title: the base name without a leading "<digits>_" (the import time of a stored file).
  static QString displayName(const QString& path);
  // Whether the file is shown as markdown (extension ".md", any case).
  static bool isMarkdown(const QString& path);

 signals:
  // The read finished (successfully or not) and the page shows its result.
  void loaded();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void loadFile();
  void showDocument(std::shared_ptr<QTextDocument> doc, bool markdown);
  void showError(const QString& error);
  void applyTheme();

  QString filePath_;
  std::function<void()> onClose_;
  State state_ = State::loading;
  QString error_;
  QString content_;
  std::shared_ptr<QTextDocument> document_;

  QWidget* bar_ = nullptr;
  QToolButton* close_ = nullptr;
  QLabel* title_ = nullptr;
  QStackedWidget* body_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QWidget* editor_ = nullptr;
};
