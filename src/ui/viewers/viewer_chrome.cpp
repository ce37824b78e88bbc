/*
 * Builds the pieces shared by the viewers' top bars. `iconButton` makes a flat 40 x 40 button with
 * a pointing-hand cursor; `downloadMenuButton` builds on it to make a three-dot button whose menu
 * has a single localized download action; `displayName` strips a stored path down to the name that
 * is shown.
 */
#include "ui/viewers/viewer_chrome.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include "ui/l10n/app_localizations.h"

QToolButton* ViewerChrome::iconButton(QWidget* parent, const QString& objectName, Icons::Name icon, const QColor& color) {
  auto* b = new QToolButton(parent);
  b->setObjectName(objectName);
  b->setAutoRaise(true);
  b->setIcon(Icons::icon(icon, color));
  b->setIconSize(QSize(24, 24));
  b->setFixedSize(40, 40);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QToolButton* ViewerChrome::downloadMenuButton(QWidget* parent, const QColor& color, std::function<void()> onDownload) {
  QToolButton* b = iconButton(parent, QStringLiteral("more"), Icons::Name::moreVert, color);
  // InstantPopup opens the menu on press, and the style sheet hides the dropdown arrow that would
  // otherwise be drawn.
  b->setPopupMode(QToolButton::InstantPopup);
  b->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* menu = new QMenu(b);
  menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
  QAction* download = menu->addAction(Icons::icon(Icons::Name::download, menu->palette().text().color()),
                                      AppLocalizations::of(parent).download());
  download->setObjectName(QStringLiteral("download"));
  // The button is the connection's context, so the callback stops being called once the button is
  // gone; an empty callback is ignored.
  QObject::connect(download, &QAction::triggered, b, [fn = std::move(onDownload)] {
    if (fn) fn();
  });
  b->setMenu(menu);
  return b;
}

QString ViewerChrome::displayName(const QString& path) {
  // Cuts at the last '/' or '\'. With neither, `cut` is -1 and `mid(0)` keeps the whole path.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  QString name = path.mid(cut + 1);
  // Only a run of digits and "_" at the very start is removed: "12_34_a.md" becomes "34_a.md", and
  // "notes_1.md" stays as it is.
  static const QRegularExpression importPrefix(QStringLiteral("^[0-9]+_"));
  name.remove(importPrefix);
  return name;
}
