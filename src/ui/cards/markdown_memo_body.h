#pragma once

#include <QWidget>

class MemoCardState;
class ElidedLabel;
class QLabel;

// The body of a memo card that is a markdown document: its time, its title (the first line of
// the content) and a two-line preview of the rest. A tap opens the document in the editor, in
// the side panel when the card has `onOpenMedia`, else as a full page.
// It reads the memo, the revealed things and the callbacks from the card's state.
class MarkdownMemoBody : public QWidget {
  Q_OBJECT
 public:
  explicit MarkdownMemoBody(MemoCardState* card, QWidget* parent = nullptr);

  // The title and preview of a markdown memo's content ("" for the title: untitled).
  static QString titleOf(const QString& content);
  static QString previewOf(const QString& content);

  // What a tap does.
  void openDocument();
  void refresh();

 signals:
  // A full-page editor opened from this body was closed (the card may redraw).
  void editorClosed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  MemoCardState* card_;
  QLabel* time_ = nullptr;
  QLabel* icon_ = nullptr;
  ElidedLabel* title_ = nullptr;
  ElidedLabel* preview_ = nullptr;
};
