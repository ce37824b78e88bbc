/*
 * The account section of the settings, showing the Google account state with sign-in, sign-out and
 * calendar sync buttons. Each action sets a busy flag, rebuilds the panel where the button shows
 * that flag, and starts an asynchronous service call whose continuation runs in the application's
 * context. Because of that context, the call finishes even if the panel goes away; its
 * continuation clears the flag and rebuilds only when a QPointer shows the panel still exists.
 * Sign-ins are shared, so every caller of signInOnce waits on the same running sign-in. The panel
 * is also rebuilt on every show.
 */
#include "ui/settings/account_panel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "core/google/google_calendar_service.h"
#include "core/google/windows_google_auth_service.h"
#include "core/webrtc/webrtc_service.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_rows.h"

namespace {

// A process-wide list of promises waiting on the current sign-in; a non-empty list means a sign-in
// is running.
std::vector<std::shared_ptr<QPromise<bool>>>& signInWaiters() {
  static std::vector<std::shared_ptr<QPromise<bool>>> waiters;
  return waiters;
}

}  // namespace

// Only the first caller starts GoogleCalendarService::signIn; later callers while it runs just add
// a promise and share its outcome. For example, with two calls the second sees one waiter and
// returns, and when the sign-in ends both futures get the same bool.
QFuture<bool> AccountPanel::signInOnce() {
  auto waiter = std::make_shared<QPromise<bool>>();
  waiter->start();
  QFuture<bool> mine = waiter->future();
  // Checked before the push, so the first caller finds the list empty.
  const bool running = !signInWaiters().empty();
  signInWaiters().push_back(waiter);
  if (running) return mine;
  // The sign-in runs on to its end even when the page goes away: its context is the application.
  GoogleCalendarService::signIn().then(QCoreApplication::instance(), [](QFuture<bool> f) {
    bool ok = false;
    try {
      // An exception from the future counts as a failed sign-in (false).
      ok = f.result();
    } catch (...) {
    }
    // The waiters are moved out and the list cleared before any promise is finished, so a
    // signInOnce call made while the results are delivered starts a new round instead of joining
    // this one. clear() is needed because a moved-from vector is not guaranteed to be empty.
    auto waiters = std::move(signInWaiters());
    signInWaiters().clear();
    for (auto& w : waiters) {
      w->addResult(ok);
      w->finish();
    }
  });
  return mine;
}

AccountPanel::AccountPanel(OptionsScreen* page) : SettingsPanel(page) { setObjectName(QStringLiteral("accountPanel")); }

// Rebuilt on every show, so the panel reflects a sign-in or sign-out that happened while it was
// hidden.
void AccountPanel::showEvent(QShowEvent* event) {
  SettingsPanel::showEvent(event);
  rebuild();
}

void AccountPanel::build(QVBoxLayout* column) {
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  QWidget* host = column->parentWidget();
  // Read once per build and used to choose the icon, the texts and which buttons appear.
  const bool signedIn = WindowsGoogleAuthService::isSignedIn();

  column->addWidget(OptionsScreen::sectionHeader(t.googleAccount(), host));
  QFrame* card = makeRoundedBox(host, cardColor(), QStringLiteral("accountCard"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  auto* icon = new QLabel(card);
  icon->setPixmap(Icons::pixmap(signedIn ? Icons::Name::accountFilled : Icons::Name::person,
                                signedIn ? c.primary : c.onSurfaceVariant, 36, devicePixelRatioF()));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(2);
  // The e-mail comes from Google: shown as plain text.
  auto* email = new QLabel(signedIn ? WindowsGoogleAuthService::userEmail().value_or(QString()) : t.notConnected(), card);
  email->setObjectName(QStringLiteral("accountEmail"));
  email->setTextFormat(Qt::PlainText);
  QFont ef = email->font();
  ef.setPixelSize(16);
  ef.setWeight(QFont::Medium);
  email->setFont(ef);
  lines->addWidget(email);
  if (signedIn) {
    auto* active = new QLabel(t.googleCalendarSyncActive(), card);
    active->setObjectName(QStringLiteral("calendarActive"));
    active->setTextFormat(Qt::PlainText);
    QPalette ap = active->palette();
    ap.setColor(QPalette::WindowText, c.onSurfaceVariant);
    active->setPalette(ap);
    lines->addWidget(active);
  }
  row->addLayout(lines, 1);
  column->addWidget(card);
  column->addSpacing(16);

  if (signedIn) {
    auto* calendar = new SettingsButton(SettingsButton::Style::filled, Icons::Name::sync, t.syncCalendar(), host);
    calendar->setObjectName(QStringLiteral("syncCalendar"));
    // The busy state is read from the member flags, so a rebuild during a sync draws the busy,
    // disabled button again.
    calendar->setBusy(syncingCalendar_);
    calendar->setEnabled(!syncingCalendar_);
    connect(calendar, &QAbstractButton::clicked, this, &AccountPanel::syncCalendar);
    column->addWidget(calendar, 0, Qt::AlignLeft);
    column->addSpacing(8);
    auto* out = new SettingsButton(SettingsButton::Style::outlined, Icons::Name::logout, t.signOut(), host);
    out->setObjectName(QStringLiteral("signOut"));
    // The sign-out button is only disabled while signing out; it has no busy indicator.
    out->setEnabled(!signingOut_);
    connect(out, &QAbstractButton::clicked, this, &AccountPanel::signOut);
    column->addWidget(out, 0, Qt::AlignLeft);
  } else {
    auto* in = new SettingsButton(SettingsButton::Style::filled, Icons::Name::login, t.signInWithGoogle(), host);
    in->setObjectName(QStringLiteral("signIn"));
    in->setBusy(signingIn_);
    in->setEnabled(!signingIn_);
    connect(in, &QAbstractButton::clicked, this, &AccountPanel::signIn);
    column->addWidget(in, 0, Qt::AlignLeft);
  }
}

void AccountPanel::signIn() {
  // The flag ignores repeated clicks. When the sign-in ends, WebRTC connects if the service now
  // reports a signed-in account, whether or not the panel still exists.
  if (signingIn_) return;
  signingIn_ = true;
  rebuild();
  QPointer<AccountPanel> self(this);
  signInOnce().then(QCoreApplication::instance(), [self](bool) {
    if (self) {
      self->signingIn_ = false;
      self->rebuild();
    }
    // A failed or cancelled sign-in shows nothing: the panel simply stays signed out.
    if (WindowsGoogleAuthService::isSignedIn()) WebRTCService::connect();
  });
}

void AccountPanel::signOut() {
  if (signingOut_) return;
  // No rebuild happens here, so the buttons change only after the sign-out ends.
  signingOut_ = true;
  // The web connection closes before the account goes.
  WebRTCService::disconnect();
  QPointer<AccountPanel> self(this);
  // A failure is only logged; either way the flag is cleared and the panel is rebuilt to show
  // whatever state the auth service then reports.
  GoogleCalendarService::signOut().then(QCoreApplication::instance(), [self](QFuture<void> f) {
    try {
      f.waitForFinished();
    } catch (const std::exception& e) {
      qWarning() << "[AccountPanel] sign-out failed:" << e.what();
    }
    if (!self) return;
    self->signingOut_ = false;
    self->rebuild();
  });
}

void AccountPanel::syncCalendar() {
  // The same guard and busy-rebuild pattern as sign-in.
  if (syncingCalendar_) return;
  syncingCalendar_ = true;
  rebuild();
  QPointer<AccountPanel> self(this);
  GoogleCalendarService::syncFromGoogle().then(QCoreApplication::instance(), [self](QFuture<CalendarSyncResult> f) {
    // Stays empty when the future throws; the message then shows calendarSyncFailed instead of the
    // counts, and it is shown before the flag clears and the panel rebuilds.
    std::optional<CalendarSyncResult> result;
    try {
      result = f.result();
    } catch (const std::exception& e) {
      // The error's own text is not shown.
      qWarning() << "[AccountPanel] calendar pull failed:" << e.what();
    }
    if (!self) return;
    const AppLocalizations& t = AppLocalizations::of(self);
    self->page()->showMessage(result ? calendarResultText(*result, t) : t.calendarSyncFailed());
    self->syncingCalendar_ = false;
    self->rebuild();
  });
}

// Passes the counts as decimal strings in the order added, updated, removed; a result of 3, 1 and
// 0 fills the localized text with "3", "1" and "0".
QString AccountPanel::calendarResultText(const CalendarSyncResult& result, const AppLocalizations& t) {
  return t.calendarSyncResult(QString::number(result.added), QString::number(result.updated),
                              QString::number(result.removed));
}
