#pragma once

#include <QString>
#include <functional>

// Opens a file with the application the system has for it (QDesktopServices), behind a seam
// that tests replace. Also tells which files the system would run rather than show.
class SystemFileOpener {
 public:
  struct Result {
    bool opened = false;
    QString message;  // why not, when not opened
  };

  static Result open(const QString& absolutePath);

  // True for a file that opening would execute: programs, scripts, shortcuts and desktop
  // entries by their extension, anything with an executable permission bit, and files whose
  // content is an executable or a script.
  static bool wouldExecute(const QString& absolutePath);

  using Opener = std::function<Result(const QString& absolutePath)>;
  static void setOpenerForTest(Opener opener);  // empty: the system again
};
