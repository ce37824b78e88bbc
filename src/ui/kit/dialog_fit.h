#pragma once

class QWidget;

// Keeps a window at least as tall as its content needs at its width. A window's layout sets its
// minimum size without word-wrapped texts' height for the width, so a window that shows more text
// later (an error line under a wrapped warning) keeps its first height and squeezes the texts,
// which then lose their last lines. Once installed, the window grows whenever its layout changes;
// it never shrinks (a size the user chose stays).
class DialogFit {
 public:
  static void growWithContent(QWidget* window);
};
