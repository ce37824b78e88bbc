/*
 * Makes a dialog behave like a non-modal popup. It installs an application-wide event filter,
 * owned by the dialog, that rejects the dialog on a press or touch outside it. While no modal
 * widget is active, the filter also swallows releases, keys, wheel and shortcut events aimed at
 * widgets outside the dialog.
 */
#include "ui/dialogs/outside_tap_closer.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

OutsideTapCloser::OutsideTapCloser(QDialog* dialog) : QObject(dialog), dialog_(dialog) {
  // The filter sees events for every object. It is the dialog's child, so it is deleted with the
  // dialog.
  qApp->installEventFilter(this);
}

void OutsideTapCloser::open(QDialog* dialog) {
  dialog->setModal(false);
  dialog->setWindowModality(Qt::NonModal);
  new OutsideTapCloser(dialog);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

bool OutsideTapCloser::isInside(const QObject* object, const QDialog* dialog) {
  // Walks the parent chain. Child widgets and any window parented to the dialog count as inside.
  for (const QObject* o = object; o; o = o->parent()) {
    if (o == dialog) return true;
  }
  return false;
}

bool OutsideTapCloser::eventFilter(QObject* watched, QEvent* event) {
  // `dialog_` becomes null once the dialog is deleted. In that case, or while the dialog is
  // hidden, every event passes.
  auto* dialog = qobject_cast<QDialog*>(dialog_.data());
  if (!dialog || !dialog->isVisible() || !watched->isWidgetType()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
      if (isInside(watched, dialog)) return false;
      // A dialog opened on top of this one (a file picker) has its own say.
      if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != dialog && !isInside(modal, dialog)) {
        return false;
      }
      dialog->reject();
      // The press is swallowed so it does not also act on the widget under the pointer.
      return true;
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
      // Input outside the dialog is blocked while it is open, unless another modal widget is
      // active and must receive it.
      return !isInside(watched, dialog) && !QApplication::activeModalWidget();
    default:
      return false;
  }
}
