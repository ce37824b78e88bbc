/*
 * Builds a simple page body: a centred caption in the theme's onSurfaceVariant colour and, when a
 * close callback is given, a close button pushed right by a stretch above it. closeViewer either
 * runs the viewer's handler or pops the viewer from its navigator.
 */
#include "ui/kit/placeholder_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/navigator.h"

void PlaceholderView::install(QWidget* host, const QString& caption, std::function<void()> closeControl) {
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(8, 8, 8, 8);
  if (closeControl) {
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = new QToolButton(host);
    close->setObjectName(QStringLiteral("close"));
    close->setAutoRaise(true);
    close->setIcon(Icons::icon(Icons::Name::close, AppTheme::current().onSurface));
    // The callback is moved into the slot; the host is the connection's context, so the connection
    // ends with the host.
    QObject::connect(close, &QToolButton::clicked, host, [fn = std::move(closeControl)] { fn(); });
    row->addWidget(close);
    layout->addLayout(row);
  }
  auto* label = new QLabel(caption, host);
  label->setObjectName(QStringLiteral("placeholderCaption"));
  // Plain text, so a caption is never read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  // Mouse-transparent so presses on the caption reach the host.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  label->setPalette(pal);
  layout->addWidget(label, 1);
}

void PlaceholderView::closeViewer(QWidget* viewer, const std::function<void()>& onClose) {
  if (onClose) {
    onClose();
    return;
  }
  // popPage does nothing unless the viewer is its navigator's top page; without a navigator
  // ancestor nothing happens.
  if (Navigator* nav = Navigator::of(viewer)) nav->popPage(viewer);
}
