/*
 * Keeps at most one bar directly under each window. show() finds that bar or creates one, restyles
 * it from the current theme and sets its text. It then places the bar and restarts a single-shot
 * timer that deletes the bar when it fires. The bar filters its window's events to re-place itself
 * on every resize.
 */
#include "ui/kit/message_bar.h"

#include <QEvent>
#include <QTimer>

#include "ui/kit/app_theme.h"

namespace {
constexpr int kMargin = 16;
constexpr int kMaxWidth = 560;
}  // namespace

MessageBar::MessageBar(QWidget* window) : QLabel(window), hideTimer_(new QTimer(this)) {
  setObjectName(QStringLiteral("messageBar"));
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  // Mouse-transparent so clicks reach the widgets beneath the bar.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hideTimer_->setSingleShot(true);
  // The bar is deleted, not just hidden, when time runs out, so current() finds nothing
  // afterwards.
  connect(hideTimer_, &QTimer::timeout, this, &QObject::deleteLater);
  window->installEventFilter(this);
}

MessageBar* MessageBar::current(const QWidget* anchor) {
  if (!anchor) return nullptr;
  QWidget* window = anchor->window();
  // Only direct children of the window count, which is where the constructor puts the bar.
  return window->findChild<MessageBar*>(QString(), Qt::FindDirectChildrenOnly);
}

MessageBar* MessageBar::show(QWidget* anchor, const QString& text) { return show(anchor, text, kDisplayMs); }

MessageBar* MessageBar::show(QWidget* anchor, const QString& text, int durationMs) {
  if (!anchor) return nullptr;
  QWidget* window = anchor->window();
  MessageBar* bar = current(anchor);
  if (!bar) bar = new MessageBar(window);
  const ThemeColors& c = AppTheme::current();
  // Inverse colours, as message bars usually are: the bar stands out from either theme.
  bar->setStyleSheet(QStringLiteral("QLabel#messageBar { background: %1; color: %2; border-radius: 4px;"
                                    " padding: 14px 16px; font-size: 14px; }")
                         .arg(c.onSurface.name(), c.surface.name()));
  bar->setText(text);
  bar->place();
  bar->QLabel::show();
  bar->raise();
  // Restarting the timer gives a replacing message the full duration again.
  bar->hideTimer_->start(durationMs);
  return bar;
}

int MessageBar::durationMs() const { return hideTimer_->interval(); }
void MessageBar::hideAfter(int ms) { hideTimer_->start(ms); }

void MessageBar::place() {
  QWidget* window = parentWidget();
  if (!window) return;
  // Example: a 400 px window gives min(560, 368) = 368 px; windows wider than 592 px get the 560
  // px cap.
  const int width = qMin(kMaxWidth, window->width() - 2 * kMargin);
  // With word wrap, heightForWidth gives the wrapped text's height; when it is not positive, the
  // size hint's height is used.
  const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
  setGeometry((window->width() - width) / 2, window->height() - height - kMargin, width, height);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}
