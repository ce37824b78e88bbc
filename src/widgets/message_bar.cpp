/*
 * Shows transient message bars over a top-level window. show deletes the window's existing bars,
 * then creates a new one parented to the window. A single-shot timer deletes the new bar after its
 * duration. While it lives, the bar follows the window's resizes through an event filter. It
 * paints a rounded rectangle in the inverse of the surface colour, with the text elided to one
 * line.
 */
#include "widgets/message_bar.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "widgets/app_theme.h"

namespace {
std::function<void(const QString&, int)>& sink() {
  static std::function<void(const QString&, int)> s;
  return s;
}
constexpr int kMargin = 16;
constexpr int kPaddingH = 16;
constexpr int kHeight = 48;
}  // namespace

void MessageBar::setSinkForTest(std::function<void(const QString&, int)> s) { sink() = std::move(s); }

void MessageBar::show(QWidget* view, const QString& text, int durationMs) {
  if (!view) return;
  // The test sink receives the message before any bar is built.
  if (sink()) sink()(text, durationMs);
  QWidget* window = view->window();
  // deleteLater, not delete, so a bar still inside an event handler or its own timer is not
  // destroyed under itself; bars are always created as direct children of the window.
  for (MessageBar* old : window->findChildren<MessageBar*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
  auto* bar = new MessageBar(window, text, durationMs);
  bar->QWidget::show();
  bar->raise();
}

MessageBar::MessageBar(QWidget* window, const QString& text, int durationMs) : QWidget(window), text_(text) {
  // Clicks pass through to the widgets underneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(text);
  window->installEventFilter(this);
  place();
  QPointer<MessageBar> self(this);
  // The bar is the timer's context, so if the bar is deleted earlier the timer does not fire.
  QTimer::singleShot(durationMs, this, [self] {
    if (self) self->deleteLater();
  });
}

void MessageBar::place() {
  QWidget* w = parentWidget();
  // At most 560 px, with 16 px kept on each side; e.g. a 400 px window gives a 368 px bar at x =
  // 16.
  const int width = std::min(w->width() - 2 * kMargin, 560);
  // max(0, …) keeps a window narrower than 32 px from producing a negative width.
  setGeometry((w->width() - width) / 2, w->height() - kHeight - kMargin, std::max(0, width), kHeight);
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
  // Returns the base result, so the resize still reaches the window.
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent*) {
  const ThemeColors& c = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), 4, 4);
  // The inverse of the surface, as message bars are drawn.
  p.fillPath(path, c.onSurface);
  p.setPen(c.surface);
  QFont f = font();
  f.setPixelSize(14);
  p.setFont(f);
  const QRect textRect = rect().adjusted(kPaddingH, 0, -kPaddingH, 0);
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
             p.fontMetrics().elidedText(text_, Qt::ElideRight, textRect.width()));
}
