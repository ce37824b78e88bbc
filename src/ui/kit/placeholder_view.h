#pragma once

#include <QString>
#include <functional>

class QWidget;

// The plain stand-in content of a view whose own issue has not landed yet: its name and,
// for viewers and pages, a close control.
class PlaceholderView {
 public:
  // Fills `host` with a centred caption. With `closeControl`, a close button top right runs it.
  static void install(QWidget* host, const QString& caption, std::function<void()> closeControl = {});
  // What a viewer's close control does: its onClose when given, else pop its page.
  static void closeViewer(QWidget* viewer, const std::function<void()>& onClose);
};
