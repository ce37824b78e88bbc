/*
 * Builds the sync settings panel and runs its actions. Connection status, peer devices and sync
 * state come from notifier objects; any change to them goes through scheduleRebuild, so a burst of
 * changes gives one rebuild on the next event-loop turn. Progress changes are throttled by a
 * single-shot frame timer. Between rebuilds only the progress bar's value is updated, unless the
 * bar has to appear or disappear. The connect, disconnect, remove and sync actions are future
 * chains whose continuations run in the application's context, so they finish even if the panel is
 * destroyed. Each one sets a busy flag and schedules a rebuild when it starts and again when it
 * ends, so the buttons show the current state.
 */
#include "ui/settings/sync_panel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/clock.h"
#include "core/base/local_date_time.h"
#include "core/google/windows_google_auth_service.h"
#include "core/server/tailscale_auth_service.h"
#include "core/store/boxwell_service.h"
#include "core/sync/sync_service.h"
#include "ui/dialogs/confirm_dialog.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/busy_spinner.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/account_panel.h"
#include "ui/settings/options_screen.h"
#include "ui/settings/settings_rows.h"

namespace {

// Progress is drawn at most this often.
constexpr int kFrameMs = 16;
// Icon colour for devices that isRecent counts as synced in the last ten minutes.
const QColor kRecentGreen(0x2E, 0x9E, 0x4F);

// Labels are plain text, so device names and addresses are never interpreted as markup. Monospaced
// labels use the system fixed font and do not word-wrap.
QLabel* textLabel(const QString& text, QWidget* parent, const QColor& color, int px, bool bold = false,
                  bool mono = false) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(!mono);
  QFont f = mono ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, color);
  label->setPalette(p);
  return label;
}

// Returns a copy of the colour with the given alpha; the original stays unchanged.
QColor faint(const QColor& c, qreal alpha) {
  QColor out = c;
  out.setAlphaF(alpha);
  return out;
}

// Rethrows the captured exception to read its message. Anything not derived from std::exception
// becomes a fixed text.
QString errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return QString::fromUtf8(ex.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

// --- rules ----------------------------------------------------------------------------------------

namespace {

// The word is searched for in the lowercased device name; the label and icon replace the raw name
// in the device list.
struct Platform {
  const char* word;
  const char* label;
  Icons::Name icon;
};
const Platform kPlatforms[] = {
    {"android", "Android", Icons::Name::android}, {"ios", "iOS", Icons::Name::phone},
    {"macos", "macOS", Icons::Name::laptop},      {"windows", "Windows", Icons::Name::desktop},
    {"linux", "Linux", Icons::Name::computer},
};

// The first entry whose word occurs anywhere in the name wins, in table order. For example, "Pixel
// Android" becomes Android, and a name matching no word returns null.
const Platform* platformOf(const QString& name) {
  const QString lower = name.toLower();
  for (const Platform& p : kPlatforms) {
    if (lower.contains(QLatin1String(p.word))) return &p;
  }
  return nullptr;
}

}  // namespace

// Falls back to the device's own name when no platform word is found.
QString SyncPanel::platformLabel(const QString& deviceName) {
  const Platform* p = platformOf(deviceName);
  return p ? QString::fromLatin1(p->label) : deviceName;
}

Icons::Name SyncPanel::platformIcon(const QString& deviceName) {
  const Platform* p = platformOf(deviceName);
  return p ? p->icon : Icons::Name::devices;
}

// A missing or unparseable time gives "-". Otherwise each field is zero-padded to two digits, so
// minute 5 shows as 05.
QString SyncPanel::lastSyncText(const std::optional<QString>& lastSyncTime) {
  const std::optional<DateTime> t = lastSyncTime ? LocalDateTime::tryParse(*lastSyncTime) : std::nullopt;
  if (!t) return QStringLiteral("-");
  const DateTime::Fields f = t->fields();
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return two(f.month) + QLatin1Char('/') + two(f.day) + QLatin1Char(' ') + two(f.hour) + QLatin1Char(':') +
         two(f.minute);
}

bool SyncPanel::isRecent(const std::optional<QString>& lastSyncTime, const DateTime& now) {
  const std::optional<DateTime> t = lastSyncTime ? LocalDateTime::tryParse(*lastSyncTime) : std::nullopt;
  if (!t) return false;
  // Whole minutes, truncated toward zero: a time ahead of now gives a negative count.
  const int64_t minutes = (now.microsecondsSinceEpoch() - t->microsecondsSinceEpoch()) / (60LL * 1000 * 1000);
  // Exactly ten minutes ago gives 10 and is not recent; 9 minutes 59 seconds gives 9 and is. A
  // time 30 seconds ahead truncates to 0, and any time ahead of now counts as recent.
  return minutes < 10;
}

// The sum is taken in 64 bits so large counts cannot overflow. With nothing to transfer the bar
// shows full.
double SyncPanel::progressValue(const SyncProgress& p) {
  const qint64 total = qint64(p.totalMemos) + p.totalFiles;
  if (total == 0) return 1.0;
  // For example, 10 memos and 10 files with 3 sent, 2 received and 5 files done give 10 / 20 =
  // 0.5, which the bar shows as 500 of 1000. The clamp stops overcounting from going past 1.
  const double v = double(qint64(p.sentMemos) + p.receivedMemos + p.transferredFiles) / double(total);
  return std::clamp(v, 0.0, 1.0);
}

QString SyncPanel::safeErrorText(const QString& text) {
  static const QRegularExpression space(QStringLiteral("[\\x00-\\x1F\\x7F\\s]+"));
  // Keys, tokens and other long runs of code-like characters are not for the screen.
  static const QRegularExpression secret(QStringLiteral("[A-Za-z0-9_\\-+/=.]{24,}"));
  QString out = text;
  // Runs of control characters and whitespace, line breaks included, collapse to a single space.
  out.replace(space, QStringLiteral(" "));
  // Any run of 24 or more letters, digits or the listed symbols becomes one ellipsis.
  out.replace(secret, QStringLiteral("…"));
  out = out.trimmed();
  // With a limit of L, a longer text keeps L - 1 characters plus the ellipsis, L in all. If the
  // last kept character is the first half of a surrogate pair, it is dropped too, so no character
  // is split.
  if (out.size() > kErrorTextLimit) {
    qsizetype cut = kErrorTextLimit - 1;
    if (out.at(cut - 1).isHighSurrogate()) --cut;
    out = out.left(cut) + QStringLiteral("…");
  }
  return out;
}

// A missing bridge library overrides every status. While connecting, no button is offered.
SyncPanel::Offer SyncPanel::offerFor(bool bridgeLoaded, TailscaleStatus status) {
  if (!bridgeLoaded) return Offer::libraryMissing;
  switch (status) {
    case TailscaleStatus::disconnected:
    case TailscaleStatus::error:
      return Offer::connect;
    case TailscaleStatus::connecting:
      return Offer::nothing;
    case TailscaleStatus::connected:
      return Offer::connected;
  }
  // Reached only for a status value outside the enum.
  return Offer::nothing;
}

// --- the panel ------------------------------------------------------------------------------------

SyncPanel::SyncPanel(OptionsScreen* page) : SettingsPanel(page), frame_(new QTimer(this)) {
  setObjectName(QStringLiteral("syncPanel"));
  // Single-shot so that a steady stream of progress changes gives at most one onProgress call per
  // frame interval.
  frame_->setSingleShot(true);
  frame_->setInterval(kFrameMs);
  connect(frame_, &QTimer::timeout, this, &SyncPanel::onProgress);
  for (ObservableBase* o : std::initializer_list<ObservableBase*>{
           &TailscaleService::statusNotifier(), &TailscaleService::ipNotifier(), &TailscaleService::errorNotifier(),
           &SyncService::peerDevicesNotifier(), &SyncService::syncStateNotifier(),
           &SyncService::lastSyncResultNotifier()}) {
    // Every status, address, error, device-list, state and result change funnels into the
    // coalesced rebuild.
    connect(o, &ObservableBase::changed, this, &SyncPanel::scheduleRebuild);
  }
  // Progress can change a thousand times a second: the bar follows once per frame.
  connect(&SyncService::progressNotifier(), &ObservableBase::changed, this, [this] {
    // The first change in a frame starts the timer; later changes before it fires do nothing,
    // because onProgress reads the latest value anyway.
    if (!frame_->isActive()) frame_->start();
  });
}

void SyncPanel::showEvent(QShowEvent* event) {
  SettingsPanel::showEvent(event);
  // Rebuilds when the panel is shown again, so it reflects state that changed while it was hidden.
  scheduleRebuild();
}

void SyncPanel::scheduleRebuild() {
  // The flag merges any number of requests in one event-loop turn into one rebuild. It is cleared
  // before rebuild runs, so a change raised during the build schedules another.
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QTimer::singleShot(0, this, [this] {
    rebuildPending_ = false;
    rebuild();
  });
}

std::optional<int> SyncPanel::shownProgress() const {
  if (!bar_) return std::nullopt;
  return bar_->value();
}

void SyncPanel::onProgress() {
  const bool wantBar = SyncService::syncStateNotifier().value() == SyncState::syncing &&
                       SyncService::progressNotifier().value().has_value();
  // When the bar's presence no longer matches the state (syncing started or ended, or progress
  // appeared or vanished), the layout has to change, and a rebuild does that instead of an
  // in-place update.
  if (wantBar != (bar_ != nullptr)) {
    scheduleRebuild();
    return;
  }
  if (bar_) bar_->setValue(qRound(progressValue(*SyncService::progressNotifier().value()) * 1000));
}

void SyncPanel::build(QVBoxLayout* column) {
  // The previous bar belongs to content that rebuild has already taken away. Clearing the pointer
  // keeps onProgress and shownProgress from using it; a new bar is set below only when one is
  // shown.
  bar_ = nullptr;
  const AppLocalizations& t = AppLocalizations::of(this);
  const ThemeColors& c = AppTheme::current();
  QWidget* host = column->parentWidget();
  const TailscaleStatus status = TailscaleService::statusNotifier().value();

  column->addWidget(OptionsScreen::sectionHeader(t.connectionStatus(), host));
  QFrame* card = makeRoundedBox(host, cardColor(), QStringLiteral("statusCard"));
  auto* row = new QHBoxLayout(card);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(14);
  // Starts from the disconnected look; the switch changes only what differs for each status.
  Icons::Name icon = Icons::Name::cloudOff;
  QColor iconColor = c.onSurfaceVariant;
  QString statusText = t.disconnected();
  switch (status) {
    case TailscaleStatus::disconnected:
      break;
    case TailscaleStatus::connecting:
      icon = Icons::Name::cloudQueue;
      statusText = t.connecting();
      break;
    case TailscaleStatus::connected:
      icon = Icons::Name::cloudDone;
      iconColor = c.primary;
      statusText = t.connected();
      break;
    case TailscaleStatus::error:
      iconColor = c.error;
      statusText = t.error();
      break;
  }
  auto* iconLabel = new QLabel(card);
  iconLabel->setPixmap(Icons::pixmap(icon, iconColor, 36, devicePixelRatioF()));
  row->addWidget(iconLabel, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout();
  lines->setSpacing(4);
  QLabel* statusLabel = textLabel(statusText, card, c.onSurface, 18, true);
  statusLabel->setObjectName(QStringLiteral("statusText"));
  lines->addWidget(statusLabel);
  const QString ip = TailscaleService::ipNotifier().value().value_or(QString());
  if (!ip.isEmpty()) {
    // The address passes through safeErrorText too, which removes control characters before it is
    // shown.
    QLabel* ipLabel = textLabel(t.ipAddress(safeErrorText(ip)), card, c.onSurfaceVariant, 13, false, true);
    ipLabel->setObjectName(QStringLiteral("ipLine"));
    lines->addWidget(ipLabel);
  }
  const QString error = TailscaleService::errorNotifier().value().value_or(QString());
  // The stored error is shown only while the status is error, so an error left over from an
  // earlier attempt is not shown in other states.
  if (status == TailscaleStatus::error && !error.isEmpty()) {
    QLabel* errorLabel = textLabel(t.connectionError(safeErrorText(error)), card, c.error, 13);
    errorLabel->setObjectName(QStringLiteral("errorLine"));
    lines->addWidget(errorLabel);
  }
  row->addLayout(lines, 1);
  if (status == TailscaleStatus::connecting) {
    auto* spinner = new BusySpinner(20, 2, card);
    spinner->setObjectName(QStringLiteral("connectingSpinner"));
    spinner->setColor(c.onSurfaceVariant);
    row->addWidget(spinner, 0, Qt::AlignVCenter);
  }
  column->addWidget(card);
  column->addSpacing(12);

  const Offer offer = offerFor(TailscaleService::bridge() != nullptr, status);
  if (offer == Offer::libraryMissing) {
    QFrame* box = makeRoundedBox(host, faint(c.error, 0.12), QStringLiteral("libraryMissing"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 12, 16, 12);
    boxRow->addWidget(textLabel(t.syncLibraryNotFound(), box, c.error, 14));
    column->addWidget(box);
    // Without the library, only the status card and this notice are shown.
    return;
  }
  if (offer == Offer::connect) {
    auto* button = new SettingsButton(SettingsButton::Style::filled, Icons::Name::login, t.connectWithGoogle(), host);
    button->setObjectName(QStringLiteral("connectWithGoogle"));
    // While a connect is in progress, the button shows the busy ring and cannot be clicked again.
    button->setBusy(connecting_);
    button->setEnabled(!connecting_);
    connect(button, &QAbstractButton::clicked, this, &SyncPanel::connectWithGoogle);
    column->addWidget(button, 0, Qt::AlignLeft);
  } else if (offer == Offer::connected) {
    auto* button = new SettingsButton(SettingsButton::Style::outlined, Icons::Name::stop, t.disconnect(), host);
    button->setObjectName(QStringLiteral("disconnect"));
    button->setEnabled(!disconnecting_);
    connect(button, &QAbstractButton::clicked, this, &SyncPanel::disconnectMesh);
    column->addWidget(button, 0, Qt::AlignLeft);
  }
  // Devices and sync controls are shown only while connected.
  if (offer != Offer::connected) return;

  // --- devices ---
  column->addWidget(OptionsScreen::sectionHeader(t.registeredDevices(), host));
  const QList<PeerDevice> peers = SyncService::peerDevicesNotifier().value();
  // refreshAsked_ is set only when a stored list is found, so later rebuilds do not ask again. A
  // read that throws counts as nothing stored.
  if (peers.isEmpty() && !refreshAsked_) {
    // The stored list may not be published yet: ask for it once the frame is drawn.
    bool stored = false;
    try {
      stored = !BoxwellService::getPeerDevices().isEmpty();
    } catch (...) {
    }
    if (stored) {
      refreshAsked_ = true;
      // Deferred to the next turn so the refresh, and the rebuild its notifier triggers, do not
      // run inside this build.
      QTimer::singleShot(0, this, [] { SyncService::refreshPeerDevices(); });
    }
  }
  if (peers.isEmpty()) {
    QFrame* box = makeRoundedBox(host, cardColor(), QStringLiteral("noDevices"));
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(16, 16, 16, 16);
    QLabel* none = textLabel(t.noDevicesRegistered(), box, c.onSurfaceVariant, 14);
    none->setAlignment(Qt::AlignCenter);
    boxRow->addWidget(none);
    column->addWidget(box);
  } else {
    QFrame* list = makeRoundedBox(host, cardColor(), QStringLiteral("deviceList"));
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 4, 0, 4);
    rows->setSpacing(0);
    const DateTime now = Clock::now();
    for (int i = 0; i < peers.size(); ++i) {
      const PeerDevice& peer = peers[i];
      // A 1 pixel separator goes before every row except the first.
      if (i > 0) {
        auto* line = new QFrame(list);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(faint(c.onSurface, 0.08).name(QColor::HexArgb)));
        rows->addWidget(line);
      }
      auto* device = new QWidget(list);
      // The object name joins a fixed prefix and the device id, so each row is named after its
      // device.
      device->setObjectName(QStringLiteral("device_") + peer.deviceId);
      auto* d = new QHBoxLayout(device);
      d->setContentsMargins(16, 10, 8, 10);
      d->setSpacing(14);
      const bool recent = isRecent(peer.lastSyncTime, now);
      auto* deviceIcon = new QLabel(device);
      deviceIcon->setObjectName(QStringLiteral("deviceIcon"));
      deviceIcon->setProperty("recent", recent);
      deviceIcon->setPixmap(
          Icons::pixmap(platformIcon(peer.deviceName), recent ? kRecentGreen : c.onSurfaceVariant, 28, devicePixelRatioF()));
      d->addWidget(deviceIcon);
      auto* text = new QVBoxLayout();
      text->setSpacing(1);
      // Device names and addresses come from other devices: plain text only.
      QLabel* name = textLabel(platformLabel(peer.deviceName), device, c.onSurface, 14, true);
      name->setObjectName(QStringLiteral("deviceLabel"));
      text->addWidget(name);
      text->addWidget(textLabel(peer.tailscaleIp, device, c.onSurfaceVariant, 12, false, true));
      QLabel* last = textLabel(t.lastSync(lastSyncText(peer.lastSyncTime)), device, c.onSurfaceVariant, 12);
      last->setObjectName(QStringLiteral("lastSync"));
      text->addWidget(last);
      d->addLayout(text, 1);
      auto* remove = new QToolButton(device);
      remove->setObjectName(QStringLiteral("remove"));
      remove->setAutoRaise(true);
      remove->setIcon(Icons::icon(Icons::Name::close, c.onSurfaceVariant, 18));
      remove->setAccessibleName(t.removeDevice());
      // The peer is captured by value, so the handler still has it after a rebuild deletes this
      // row.
      connect(remove, &QToolButton::clicked, this, [this, peer] { removeDevice(peer); });
      d->addWidget(remove);
      rows->addWidget(device);
    }
    column->addWidget(list);
  }
  // The line below shows the limit-reached text in the error colour, or the general limit info
  // otherwise.
  const bool atLimit = limitReached(int(peers.size()));
  QLabel* limit = textLabel(atLimit ? t.deviceLimitReached() : t.deviceLimitInfo(), host,
                            atLimit ? c.error : c.onSurfaceVariant, 13);
  limit->setObjectName(QStringLiteral("limitLine"));
  limit->setContentsMargins(4, 8, 4, 8);
  column->addWidget(limit);

  // --- sync controls ---
  const bool syncing = SyncService::syncStateNotifier().value() == SyncState::syncing;
  const std::optional<SyncProgress> progress = SyncService::progressNotifier().value();
  // The same test as onProgress's wantBar, so the bar exists exactly when onProgress expects one.
  if (syncing && progress) {
    QLabel* line = textLabel(t.syncing(), host, c.primary, 13);
    line->setObjectName(QStringLiteral("syncingLine"));
    column->addWidget(line);
    bar_ = new QProgressBar(host);
    bar_->setObjectName(QStringLiteral("syncProgress"));
    // Range 0 to 1000 gives a tenth-of-a-percent resolution for progressValue's fraction.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %1; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(faint(c.onSurface, 0.12).name(QColor::HexArgb), c.primary.name()));
    bar_->setValue(qRound(progressValue(*progress) * 1000));
    column->addWidget(bar_);
    column->addSpacing(8);
  }
  if (SyncService::lastSyncResultNotifier().value() == QStringLiteral("partial")) {
    QLabel* partial = textLabel(t.partialSyncFailure(), host, c.error, 13);
    partial->setObjectName(QStringLiteral("partialLine"));
    column->addWidget(partial);
  }
  auto* sync = new SettingsButton(SettingsButton::Style::filled, Icons::Name::sync,
                                  syncing ? t.syncing() : t.syncWithAllDevices(), host);
  sync->setObjectName(QStringLiteral("syncNow"));
  // The smaller ring replaces the 20 pixel icon while a sync runs.
  sync->setRingSize(16);
  sync->setBusy(syncing);
  // Disabled both during a sync and in the short wait between the click and the sync starting.
  sync->setEnabled(!syncing && !startingSync_);
  connect(sync, &QAbstractButton::clicked, this, &SyncPanel::syncNow);
  column->addWidget(sync, 0, Qt::AlignLeft);
}

// --- actions --------------------------------------------------------------------------------------

void SyncPanel::connectWithGoogle() {
  // The flag blocks a second chain while one runs. The rebuild makes the button show busy right
  // away.
  if (connecting_) return;
  connecting_ = true;
  scheduleRebuild();
  QPointer<SyncPanel> self(this);
  QPointer<OptionsScreen> owner(page());
  // The steps run on to their end when the page goes away (the application is their context);
  // only what is shown depends on the panel still being there.
  auto done = [self] {
    if (!self) return;
    self->connecting_ = false;
    self->scheduleRebuild();
  };
  // Logs the scrubbed message and shows it on the page if the page still exists. Raw exception
  // text is never shown.
  auto fail = [owner, done](std::exception_ptr e) {
    const QString why = errorText(e);
    qWarning().noquote() << "[SyncPanel] connecting failed:" << safeErrorText(why);
    if (owner) {
      owner->showMessage(AppLocalizations::of(owner).authenticationFailed() + QStringLiteral(" (") +
                         safeErrorText(why) + QLatin1Char(')'));
    }
    done();
  };
  // Continuations attached to the application instance keep running after the panel or page is
  // destroyed.
  QObject* context = QCoreApplication::instance();
  // Stores the key, marks the connection enabled, connects with the key, then auto-registers peers
  // and reports how many were added. A failure in storing or connecting ends the chain through
  // fail.
  auto afterKey = [owner, done, fail, context](const QString& key) {
    BoxwellService::setTailscaleAuthKey(key).then(context, [owner, done, fail, context, key](QFuture<void> stored) {
      try {
        // waitForFinished rethrows the stored future's exception, which sends a failed store to
        // the catch.
        stored.waitForFinished();
        BoxwellService::setTailscaleEnabled(true);
      } catch (...) {
        fail(std::current_exception());
        return;
      }
      TailscaleService::connect(key).then(context, [owner, done, fail, context](QFuture<void> up) {
        try {
          up.waitForFinished();
        } catch (...) {
          fail(std::current_exception());
          return;
        }
        // Registered whether or not the node came up.
        TailscaleAuthService::autoRegisterPeers().then(context, [owner, done](QFuture<int> added) {
          int n = 0;
          try {
            // A failed registration counts as zero added and is not reported as an error.
            n = added.result();
          } catch (...) {
          }
          if (n > 0 && owner) owner->showMessage(AppLocalizations::of(owner).devicesAutoRegistered(QString::number(n)));
          done();
        });
      });
    });
  };
  // Without a signed-in account the chain stops with a hint. Otherwise it asks for an auth key and
  // passes it on.
  auto afterSignIn = [owner, done, fail, afterKey, context](bool signedIn) {
    if (!signedIn) {
      if (owner) owner->showMessage(AppLocalizations::of(owner).googleSignInRequired());
      done();
      return;
    }
    TailscaleAuthService::obtainAuthKey().then(context, [fail, afterKey](QFuture<QString> key) {
      try {
        const QString k = key.result();
        afterKey(k);
      } catch (...) {
        fail(std::current_exception());
      }
    });
  };
  // Already signed in skips the sign-in step; otherwise AccountPanel::signInOnce runs first and
  // its result decides the path.
  if (WindowsGoogleAuthService::isSignedIn()) {
    afterSignIn(true);
  } else {
    AccountPanel::signInOnce().then(context, afterSignIn);
  }
}

void SyncPanel::disconnectMesh() {
  if (disconnecting_) return;
  // The flag and the rebuild disable the disconnect button until the disconnect future finishes.
  disconnecting_ = true;
  scheduleRebuild();
  try {
    // Start-up leaves the node down from now on; the stored key stays for the next connect.
    BoxwellService::setTailscaleEnabled(false);
  } catch (const std::exception& e) {
    qWarning() << "[SyncPanel] storing tailscaleEnabled failed:" << e.what();
  }
  QPointer<SyncPanel> self(this);
  // Errors from disconnecting are only logged. Either way the flag is cleared if the panel still
  // exists.
  TailscaleService::disconnect().then(QCoreApplication::instance(), [self](QFuture<void> f) {
    try {
      f.waitForFinished();
    } catch (const std::exception& e) {
      qWarning() << "[SyncPanel] disconnecting failed:" << e.what();
    }
    if (!self) return;
    self->disconnecting_ = false;
    self->scheduleRebuild();
  });
}

void SyncPanel::removeDevice(const PeerDevice& device) {
  const AppLocalizations& t = AppLocalizations::of(this);
  QPointer<SyncPanel> self(this);
  const QString id = device.deviceId;
  // Nothing happens unless the user confirms and the panel still exists at that moment.
  ConfirmDialog::ask(this, t.removeDevice(), t.removeDeviceConfirm(), t.delete_(), [self, id](bool yes) {
    if (!yes || !self) return;
    // Ids without this prefix are removed only from the local store.
    if (!id.startsWith(QLatin1String("hs-"))) {
      self->removeLocally(id);
      return;
    }
    TailscaleAuthService::deleteDevice(id).then(QCoreApplication::instance(), [self, id](QFuture<bool> f) {
      bool removed = false;
      try {
        // A result that throws counts as not removed.
        removed = f.result();
      } catch (...) {
      }
      if (!removed) {
        // The server still lists it: removing it here only would bring it back at the next
        // registration, so it stays and the user is told.
        if (self) self->page()->showMessage(AppLocalizations::of(self).deviceNotRemoved());
        return;
      }
      // Once the server has removed the device, the local entry is dropped even if the panel is
      // gone, through the store and a refresh directly.
      if (self) {
        self->removeLocally(id);
      } else {
        try {
          BoxwellService::removePeerDevice(id);
        } catch (...) {
        }
        SyncService::refreshPeerDevices();
      }
    });
  });
}

void SyncPanel::removeLocally(const QString& deviceId) {
  try {
    BoxwellService::removePeerDevice(deviceId);
  } catch (const std::exception& e) {
    // A failed save is reported, but the list is still refreshed so it shows what the store holds.
    page()->showMessage(AppLocalizations::of(this).saveFailed(QString::fromUtf8(e.what())));
  }
  SyncService::refreshPeerDevices();
}

void SyncPanel::syncNow() {
  // Ignored while a start is pending or a sync already runs.
  if (startingSync_ || SyncService::syncStateNotifier().value() == SyncState::syncing) return;
  startingSync_ = true;
  scheduleRebuild();
  QPointer<SyncPanel> self(this);
  // Peers are registered first. The sync is triggered whatever that returns, and even if the panel
  // is gone; the flag is cleared only when the panel remains.
  TailscaleAuthService::autoRegisterPeers().then(QCoreApplication::instance(), [self](QFuture<int>) {
    SyncService::triggerSync();
    if (!self) return;
    self->startingSync_ = false;
    self->scheduleRebuild();
  });
}
