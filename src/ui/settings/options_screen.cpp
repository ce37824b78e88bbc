/*
 * Builds the settings page: a title bar, a fixed-width menu column of five entries, a stacked
 * widget with one panel per entry, and a version footer. Menu clicks call select(), which stores
 * the index and rebuilds at once; language and palette changes and panel requests go through
 * rebuild(), whose zero-delay timer collapses several requests in one turn into one rebuildNow().
 * rebuildNow() retranslates, marks the selected menu item, rebuilds every panel and shows the
 * selected one. confirmThenRun() and showMessage() are the helpers panels share for confirmed jobs
 * and messages.
 */
#include "ui/settings/options_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/app_version.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/account_panel.h"
#include "ui/settings/info_panel.h"
#include "ui/settings/media_panel.h"
#include "ui/settings/more_panel.h"
#include "ui/settings/settings_panel.h"
#include "ui/settings/settings_rows.h"
#include "ui/settings/sync_panel.h"

namespace {

struct MenuEntry {
  Icons::Name icon;
  // A plain function rather than a member pointer: calling a member pointer picked from an
  // array trips the sanitizer build's bounds check.
  QString (*label)(const AppLocalizations&);
  const char* objectName;
};

// Indexed by the Entry values, so this order must match account, sync, media, more, info and the
// panel order in the constructor.
const MenuEntry kMenu[OptionsScreen::kEntryCount] = {
    {Icons::Name::person, [](const AppLocalizations& t) { return t.account(); }, "accountEntry"},
    {Icons::Name::sync, [](const AppLocalizations& t) { return t.sync(); }, "syncEntry"},
    {Icons::Name::photoLibrary, [](const AppLocalizations& t) { return t.media(); }, "mediaEntry"},
    {Icons::Name::moreHoriz, [](const AppLocalizations& t) { return t.more(); }, "moreEntry"},
    {Icons::Name::info, [](const AppLocalizations& t) { return t.info(); }, "infoEntry"},
};

// The line paints its palette's Window colour, which applyTheme() sets; autofill is what makes
// that colour show.
QWidget* thinLine(QWidget* parent, bool vertical) {
  auto* line = new QWidget(parent);
  line->setObjectName(vertical ? QStringLiteral("menuDivider") : QStringLiteral("footerDivider"));
  line->setAutoFillBackground(true);
  if (vertical) {
    line->setFixedWidth(1);
  } else {
    line->setFixedHeight(1);
  }
  return line;
}

}  // namespace

OptionsScreen::OptionsScreen(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("optionsScreen"));
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  titleBar_ = new SettingsTitleBar(this);
  connect(titleBar_, &SettingsTitleBar::backClicked, this, &OptionsScreen::closeViewer);
  root->addWidget(titleBar_);

  // The menu, a thin line, the panel stack.
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  menuColumn_ = new QWidget(this);
  menuColumn_->setObjectName(QStringLiteral("menu"));
  menuColumn_->setFixedWidth(kMenuWidth);
  auto* menu = new QVBoxLayout(menuColumn_);
  menu->setContentsMargins(0, 8, 0, 8);
  menu->setSpacing(4);
  for (int i = 0; i < kEntryCount; ++i) {
    // Items start without text; the rebuildNow() at the end of the constructor fills their labels
    // through retranslate().
    auto* item = new SettingsMenuItem(kMenu[i].icon, QString(), menuColumn_);
    item->setObjectName(QString::fromLatin1(kMenu[i].objectName));
    connect(item, &QAbstractButton::clicked, this, [this, i] { select(i); });
    menu->addWidget(item);
    menuItems_[i] = item;
  }
  menu->addStretch(1);
  body->addWidget(menuColumn_);
  vline_ = thinLine(this, true);
  body->addWidget(vline_);

  stack_ = new QStackedWidget(this);
  stack_->setObjectName(QStringLiteral("panels"));
  // Panels are stored by Entry index and added to the stack in index order, so a stack index
  // equals its menu index.
  panels_[account] = new AccountPanel(this);
  panels_[sync] = new SyncPanel(this);
  panels_[media] = new MediaPanel(this);
  panels_[more] = new MorePanel(this);
  panels_[info] = new InfoPanel(this);
  for (int i = 0; i < kEntryCount; ++i) stack_->addWidget(panels_[i]);
  body->addWidget(stack_, 1);
  root->addLayout(body, 1);

  // The version footer, under every panel.
  hline_ = thinLine(this, false);
  root->addWidget(hline_);
  footer_ = new QLabel(this);
  footer_->setObjectName(QStringLiteral("versionFooter"));
  footer_->setTextFormat(Qt::PlainText);
  footer_->setAlignment(Qt::AlignCenter);
  footer_->setContentsMargins(0, 8, 0, 8);
  QFont ff = footer_->font();
  ff.setPixelSize(12);
  footer_->setFont(ff);
  root->addWidget(footer_);

  // Runs last, once every member it touches exists; rebuildNow() rather than rebuild() fills the
  // page before the constructor returns.
  applyTheme();
  rebuildNow();
}

void OptionsScreen::select(int index) {
  // Out-of-range indexes are ignored and the selection stays as it was.
  if (index < 0 || index >= kEntryCount) return;
  selectedIndex_ = index;
  rebuildNow();
}

void OptionsScreen::rebuild() {
  // The flag makes repeated calls in one turn queue a single timer; the timer checks it again
  // because a rebuildNow() in between clears it, so a menu tap after a rebuild() request does the
  // work only once.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    if (rebuildPending_) rebuildNow();
  });
}

void OptionsScreen::rebuildNow() {
  // Cleared first so an already queued timer skips its work, and so a rebuild() asked for during
  // this rebuild queues a new one.
  rebuildPending_ = false;
  retranslate();
  for (int i = 0; i < kEntryCount; ++i) menuItems_[i]->setSelected(i == selectedIndex_);
  for (SettingsPanel* p : panels_) p->rebuild();
  stack_->setCurrentIndex(selectedIndex_);
  emit rebuilt();
}

void OptionsScreen::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  titleBar_->setTitle(t.settings());
  footer_->setText(t.appVersion(AppVersion::name()));
  for (int i = 0; i < kEntryCount; ++i) {
    const QString label = kMenu[i].label(t);
    menuItems_[i]->setText(label);
    menuItems_[i]->setAccessibleName(label);
  }
}

void OptionsScreen::applyTheme() {
  const ThemeColors& c = AppTheme::current();
  // Both dividers use the foreground colour at 12% opacity.
  for (QWidget* line : {vline_, hline_}) {
    QPalette lp = line->palette();
    QColor lc = c.onSurface;
    lc.setAlphaF(0.12);
    lp.setColor(QPalette::Window, lc);
    line->setPalette(lp);
  }
  QPalette fp = footer_->palette();
  fp.setColor(QPalette::WindowText, c.onSurfaceVariant);
  footer_->setPalette(fp);
}

void OptionsScreen::showMessage(const QString& text) { MessageBar::show(this, text); }

void OptionsScreen::confirmThenRun(QWidget* anchor, const QString& title, const QString& text,
                                   std::function<QFuture<bool>()> job, TextOf done, TextOf failed) {
  QPointer<OptionsScreen> self(this);
  // The confirm button carries the delete text; a no answer or a page already gone leaves the job
  // unrun.
  ConfirmDialog::ask(anchor, title, text, AppLocalizations::of(this).delete_(),
                     [self, job = std::move(job), done, failed](bool yes) {
                       if (!yes || !self) return;
                       job().then(self, [self, done, failed](QFuture<bool> f) {
                         if (!self) return;
                         bool ok = false;
                         // result() rethrows a failed future's exception; catching everything
                         // leaves ok false, so the failed text is shown.
                         try {
                           ok = f.result();
                         } catch (...) {
                         }
                         const AppLocalizations& t = AppLocalizations::of(self);
                         self->showMessage(ok ? (t.*done)() : (t.*failed)());
                       });
                     });
}

QLabel* OptionsScreen::sectionHeader(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QStringLiteral("sectionHeader"));
  label->setTextFormat(Qt::PlainText);
  label->setContentsMargins(16, 16, 16, 6);
  QFont f = label->font();
  f.setPixelSize(12);
  f.setBold(true);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, AppTheme::current().onSurfaceVariant);
  label->setPalette(p);
  return label;
}

SettingsTile* OptionsScreen::buildSettingsTile(Icons::Name icon, const QString& title,
                                               const std::optional<QString>& subtitle, std::function<void()> onTap,
                                               QWidget* parent) {
  auto* tile = new SettingsTile(icon, title, subtitle, parent);
  // A null onTap gives a tile with no click handler; the connection uses the tile as context, so
  // it ends with the tile.
  if (onTap) QObject::connect(tile, &QAbstractButton::clicked, tile, [onTap = std::move(onTap)] { onTap(); });
  return tile;
}

void OptionsScreen::closeViewer() {
  // Pops this page off the navigator found above it; without one, back and Escape do nothing.
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

void OptionsScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
  // A palette change recolours dividers and footer at once, since rebuildNow() does not call
  // applyTheme(), then rebuilds the panels.
  if (event->type() == QEvent::PaletteChange) {
    applyTheme();
    rebuild();
  }
}

void OptionsScreen::keyPressEvent(QKeyEvent* event) {
  // Escape closes the page like the back button; every other key gets the default handling.
  if (event->key() == Qt::Key_Escape) {
    closeViewer();
    return;
  }
  QWidget::keyPressEvent(event);
}
