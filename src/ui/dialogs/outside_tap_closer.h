#pragma once

#include <QObject>
#include <QPointer>

class QDialog;

// Opens a dialog that a press outside it closes (rejects), the way a tap on the dimmed area
// behind a dialog dismisses it. Qt drops clicks on windows that a modal dialog blocks, so the
// dialog is shown without Qt's modality and this filter plays its part: while the dialog is
// visible, a mouse press anywhere else in the app closes it and is swallowed (nothing under it
// reacts), and key presses and wheel turns aimed at other windows are dropped.
class OutsideTapCloser : public QObject {
  Q_OBJECT
 public:
  // Shows `dialog` (centred over its parent window) and keeps the filter until it is gone.
  static void open(QDialog* dialog);

  // Whether `w` is `dialog` or lies inside it (its pop-ups included, which are windows of their own).
  static bool isInside(const QObject* w, const QDialog* dialog);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit OutsideTapCloser(QDialog* dialog);
  // Held as a QObject: while the dialog is being destroyed it is no longer a QDialog, and the
  // filter still sees the events of its children going away.
  QPointer<QObject> dialog_;
};
