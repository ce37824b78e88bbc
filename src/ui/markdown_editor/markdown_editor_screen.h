#pragma once

#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/memos/memo.h"

class BusySpinner;
class MarkdownBlockEditor;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QPushButton;

// The full-screen editor of a markdown memo. Pushed as a page (no `onClose`) its close control
// pops the page; hosted in the side panel it calls `onClose`. After it saved the edited memo it
// calls `onSaved` when given.
//
// The title is the file's first heading (the field above the document); the body is edited in
// the block editor. For an existing memo, Save, the close control and going away (the side panel
// shows something else, the page is popped) each store a new version when the title or the
// body changed: the file rewritten in place, a new memo with the same origin, day, timestamp and
// quote stored first, then the replaced version (and any other of that origin on that day)
// tombstoned and deleted. Nothing changed: nothing is written. A new document is only returned to
// whoever pushed the page, as {"mdContent": file text, "title": title}.
class MarkdownEditorScreen : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    QString filePath;                  // absolute path of the memo's markdown file
    MemoPtr editingMemo;
    bool readOnly = false;
    std::function<void()> onClose;
    std::function<void()> onSaved;
  };

  explicit MarkdownEditorScreen(Fields fields, QWidget* parent = nullptr);
  ~MarkdownEditorScreen() override;

  const Fields& fields() const { return fields_; }

  // The close control: saves an existing memo first (when changed), asks before a new
  // non-empty document is thrown away, then closes.
  void closeViewer();
  // The Save button.
  void save();
  // The Export button.
  void exportDocument();

  bool isLoading() const { return loading_; }
  const QString& loadError() const { return error_; }
  // The current version of the memo (replaced by every version saved).
  const MemoPtr& editingMemo() const { return editingMemo_; }
  MarkdownBlockEditor* editor() const { return editor_; }
  QLineEdit* titleField() const { return title_; }

  // The body and file text as the buttons take them.
  QString markdownText() const;
  static QString prependTitle(const QString& body, const QString& title);

  // Test seams: the export path dialog and the discard question.
  static void setExportDialogForTest(std::function<QString(const QString& suggestedName)> dialog);
  static void setDiscardQuestionForTest(std::function<bool()> question);

 signals:
  void loaded();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildViews();
  void startLoad();
  void applyTexts();
  void finishClose();
  bool hasChanged(const QString& fileText) const;
  // Writes the version when the text changed; returns it, or none when nothing was written.
  MemoPtr performSave(const QString& fileText, const QString& title);
  void cleanupOrphanedMemos(const QString& origin, const DateTime& day, const QString& keepId);
  void autoSaveBeforeDispose();
  void reportUncaught(const char* what, const std::exception& e);

  Fields fields_;
  MemoPtr editingMemo_;
  QString checkedPath_;   // the validated file path (empty for a new document)
  QString baseline_;      // the file text the document stood for when loaded or last saved
  QString initialTitle_;
  bool initialized_ = false;
  bool loading_ = true;
  QString error_;
  bool savedOnClose_ = false;
  bool closing_ = false;

  QStackedWidget* stack_ = nullptr;
  QToolButton* close_ = nullptr;
  QLineEdit* title_ = nullptr;
  QToolButton* export_ = nullptr;
  QPushButton* save_ = nullptr;
  BusySpinner* spinner_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  MarkdownBlockEditor* editor_ = nullptr;
  std::shared_ptr<bool> alive_;
};
