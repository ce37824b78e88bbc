#include "widgets/message_bar.h"

#include <QEvent>

#include "widgets/app_theme.h"
#include "widgets/delay_scheduler.h"

namespace {

constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;

}  // namespace

MessageBar::MessageBar(QWidget* window, const QString& text) : QLabel(window) {
  setObjectName(QStringLiteral("messageBar"));
  setTextFormat(Qt::PlainText);
  setText(text);
  setWordWrap(true);
  setMargin(12);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const ThemeColors& c = AppTheme::current();
  // Inverted colours, like a snack bar: readable on either theme.
  setStyleSheet(QStringLiteral("QLabel#messageBar { background: %1; color: %2; border-radius: 4px; font-size: 14px; }")
                    .arg(c.onSurface.name(), c.surface.name()));
  window->installEventFilter(this);
  place();
  QLabel::show();
  raise();
}

MessageBar* MessageBar::show(QWidget* anchor, const QString& text, int durationMs, DelayScheduler* scheduler) {
  if (!anchor) return nullptr;
  QWidget* window = anchor->window();
  if (!window) return nullptr;
  if (MessageBar* old = current(window)) {
    old->hide();
    old->deleteLater();
  }
  auto* bar = new MessageBar(window, text);
  DelayScheduler& timer = scheduler ? *scheduler : DelayScheduler::system();
  QPointer<MessageBar> guard(bar);
  timer.schedule(bar, durationMs, [guard] {
    if (!guard) return;
    guard->hide();
    guard->deleteLater();
  });
  return bar;
}

MessageBar* MessageBar::current(const QWidget* anchor) {
  if (!anchor || !anchor->window()) return nullptr;
  for (MessageBar* bar : anchor->window()->findChildren<MessageBar*>(Qt::FindDirectChildrenOnly))
    if (bar->isVisible()) return bar;
  return nullptr;
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

void MessageBar::place() {
  QWidget* window = parentWidget();
  const int width = std::min(kMaxWidth, std::max(0, window->width() - 2 * kMargin));
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry((window->width() - width) / 2, window->height() - kMargin - height, width, height);
}
