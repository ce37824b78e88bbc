/*
 * Opens a window-modal, multi-file dialog and answers through a shared promise. The dialog's
 * finished signal completes the promise, or, if the dialog is destroyed first, its destroyed
 * signal completes it with an empty list. A function-local static pointer remembers the latest
 * dialog so tests can reach it. Without a QApplication the future fails at once and no dialog is
 * made.
 */
#include "ui/kit/system_file_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QPromise>
#include <memory>
#include <stdexcept>

#include "core/base/futures.h"

namespace {
QPointer<QFileDialog>& current() {
  static QPointer<QFileDialog> dialog;
  return dialog;
}
}  // namespace

QFuture<QStringList> SystemFilePicker::pick() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    return Futures::failedWith<QStringList>(std::runtime_error("no file dialog can be shown"));
  }
  // Shared ownership lets both lambdas complete the promise after pick has returned and its local
  // copy is gone.
  auto promise = std::make_shared<QPromise<QStringList>>();
  promise->start();
  QFuture<QStringList> future = promise->future();
  auto* dialog = new QFileDialog(QApplication::activeWindow());
  dialog->setObjectName(QStringLiteral("systemFilePicker"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setDirectory(QDir::homePath());
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise](int result) {
    promise->addResult(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{});
    promise->finish();
  });
  // A dialog closed some other way (its window went away) still answers.
  QObject::connect(dialog, &QObject::destroyed, [promise] {
    // With WA_DeleteOnClose, destruction also follows a normal finish; this check keeps that
    // finish from getting a second, empty result.
    if (promise->future().isFinished()) return;
    promise->addResult(QStringList{});
    promise->finish();
  });
  // A QPointer becomes null once the dialog is deleted, so openDialogForTest answers nullptr after
  // a pick ends.
  current() = dialog;
  dialog->open();
  return future;
}

QFileDialog* SystemFilePicker::openDialogForTest() { return current(); }
