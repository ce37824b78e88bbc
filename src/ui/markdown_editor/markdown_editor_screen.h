#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/memos/memo.h"

// The full-screen editor of a markdown memo. Pushed as a page (no `onClose`) its close control
// pops the page; hosted in the side panel it calls `onClose`. After it saved the edited memo it
// calls `onSaved` when given.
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

  const Fields& fields() const { return fields_; }
  void closeViewer();

 private:
  Fields fields_;
};
