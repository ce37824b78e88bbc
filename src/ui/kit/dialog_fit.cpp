/*
 * Installs an event filter, owned by the window, that runs on each layout request or show. It
 * activates the layout and grows the window's height to what the layout needs at the current
 * width, and never shrinks it.
 */
#include "ui/kit/dialog_fit.h"

#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace {

class GrowWithContent : public QObject {
 public:
  explicit GrowWithContent(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returns false so the window still handles these events itself.
    if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) fit();
    return false;
  }

 private:
  void fit() {
    QLayout* layout = window_->layout();
    if (!layout) return;
    layout->activate();
    const int width = window_->width();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    if (needed > window_->height()) window_->resize(width, needed);
  }

  QWidget* window_;
};

}  // namespace

void DialogFit::growWithContent(QWidget* window) {
  if (window) new GrowWithContent(window);
}
