/*
 * Captures each shown top-level window, runs the change, and then lays a fading cover holding the
 * old capture over each window that still exists. A cover is a direct child found by a fixed
 * object name, so a later run can delete a running cover before it takes its own capture.
 */
#include "ui/kit/theme_fade.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <vector>

namespace {

const char* const kCoverName = "themeFadeCover";

class Cover : public QWidget {
 public:
  Cover(QWidget* window, QPixmap before) : QWidget(window), before_(std::move(before)) {
    setObjectName(QString::fromLatin1(kCoverName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    // The animation is the cover's child, so deleting a cover early, as run does, also stops its
    // fade.
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(ThemeFade::kDurationMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      opacity_ = v.toReal();
      update();
    });
    // Once the opacity reaches 0 the cover deletes itself, leaving the window with its new
    // colours.
    connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
    raise();
    show();
    fade->start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.drawPixmap(0, 0, before_);
  }

 private:
  QPixmap before_;
  qreal opacity_ = 1.0;
};

}  // namespace

void ThemeFade::run(const std::function<void()>& change) {
  std::vector<std::pair<QPointer<QWidget>, QPixmap>> shots;
  // Without a QApplication there are no windows to capture; the change still runs, with no fade.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->isMinimized() || w->size().isEmpty()) continue;
      // An earlier fade still running goes away at once: the capture shows the window as it is.
      if (QWidget* old = coverOf(w)) delete old;
      shots.emplace_back(w, w->grab());
    }
  }
  change();
  for (auto& [window, shot] : shots) {
    // The QPointer is null when the change itself deleted the window, so no cover is made for it.
    if (window) new Cover(window, std::move(shot));
  }
}

QWidget* ThemeFade::coverOf(QWidget* window) {
  return window ? window->findChild<QWidget*>(QString::fromLatin1(kCoverName), Qt::FindDirectChildrenOnly) : nullptr;
}
