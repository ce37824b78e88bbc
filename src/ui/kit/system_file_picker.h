#pragma once

#include <QFuture>
#include <QStringList>

// The system's file dialog as the media service's file picker: several existing files, opened
// window-modal over the active window without blocking the event loop. Answers the chosen paths
// (none when cancelled); fails when no dialog can be shown (no widget application).
class SystemFilePicker {
 public:
  SystemFilePicker() = delete;

  static QFuture<QStringList> pick();
  // The dialog of the pick running now, if any (tests).
  static class QFileDialog* openDialogForTest();
};
