/*
 * HomeScreen is the root page under a Navigator. It holds a hand-placed column (date strip,
 * divider, page indicator, a pager of the memo list and the timeline, divider, composer) and an
 * optional side panel. The screen's state lives in its members: the selected date, the
 * highlighted, quoted and editing memos, the side panel content and the show-events flag. Handlers
 * change a member and call rebuild, which recomputes HomeLayout from home_'s size and pushes fresh
 * Fields into every child. The callbacks handed to children capture a QPointer, so they do nothing
 * once the screen is gone. Service notifications either rebuild the screen or open an update
 * dialog.
 */
#include "ui/home/home_screen.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/markdown_editor/markdown_editor_screen.h"
#include "ui/search/search_screen.h"
#include "core/base/clock.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_startup.h"
#include "core/sync/mesh/tailscale_service.h"
#include "core/update/update_service.h"
#include "core/webrtc/webrtc_service.h"
#include "core/base/futures.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/date_strip/calendar_math.h"
#include "ui/date_strip/calendar_widget.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/composer/input_widget.h"
#include "ui/day_list/memo_list_widget.h"
#include "ui/kit/navigator.h"
#include "ui/home/side_panel_widget.h"
#include "ui/kit/sticky_pager.h"
#include "ui/home/timeline_page_indicator.h"
#include "ui/timeline/timeline_view_widget.h"
#include "ui/dialogs/update_dialog.h"

namespace {

// The today button is a 48 px circle kept 8 px from the memo page's bottom-right corner.
constexpr int kTodayButtonSize = 48;
constexpr int kTodayButtonInset = 8;

// A 1-px line across the column.
class Divider : public QWidget {
 public:
  explicit Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = AppTheme::current().onSurface;
    c.setAlphaF(0.12);
    p.fillRect(rect(), c);
  }
};

bool sameDay(const DateTime& a, const DateTime& b) {
  // Compares calendar days only, so two times on the same day match whatever their hours.
  return CalendarMath::dayOf(a) == CalendarMath::dayOf(b);
}

bool readShowCalendarEvents() {
  try {
    return BoxwellService::getShowCalendarEvents();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[HomeScreen] showCalendarEvents read error:" << e.what();
    // If the setting cannot be read, events are shown.
    return true;
  }
}

}  // namespace

HomeScreen::HomeScreen(QWidget* parent, ViewEnv env) : QWidget(parent), env_(std::move(env)) {
  selectedDate_ = Clock::now();
  // lastActiveDay_ lets handleApplicationStateChanged tell when the app is reactivated on a new
  // day.
  lastActiveDay_ = Clock::now();
  showCalendarEvents_ = readShowCalendarEvents();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  navigator_ = new Navigator(this);
  outer->addWidget(navigator_);

  home_ = new QWidget();
  home_->setFocusPolicy(Qt::StrongFocus);
  // The filter catches home_'s resizes, which drive rebuild; the strong focus lets the Meta+R
  // shortcut fire.
  home_->installEventFilter(this);
  navigator_->setRoot(home_);

  // column_ sits in no layout of home_; rebuild sets its geometry by hand.
  column_ = new QWidget(home_);
  auto* col = new QVBoxLayout(column_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // The strip is built at first with the default layout_ tier; the first rebuild may remove it
  // again at the minimal tier.
  ensureCalendar(true);
  col->addWidget(new Divider(column_));

  indicator_ = new TimelinePageIndicator(column_);
  col->addWidget(indicator_);

  pager_ = new StickyPager(column_);
  memosPage_ = new QWidget();
  auto* memosLayout = new QVBoxLayout(memosPage_);
  memosLayout->setContentsMargins(0, 0, 0, 0);
  memoList_ = new MemoListWidget(memosPage_, env_);
  memosLayout->addWidget(memoList_);
  todayButton_ = new QToolButton(memosPage_);
  todayButton_->setObjectName(QStringLiteral("todayButton"));
  todayButton_->setFixedSize(kTodayButtonSize, kTodayButtonSize);
  todayButton_->setIconSize(QSize(24, 24));
  todayButton_->setCursor(Qt::PointingHandCursor);
  connect(todayButton_, &QToolButton::clicked, this, [this] { goToToday(); });
  // Filtered so that the today button moves whenever the memo page is resized.
  memosPage_->installEventFilter(this);
  pager_->addPage(memosPage_);
  timeline_ = new TimelineViewWidget(nullptr, env_);
  pager_->addPage(timeline_);
  col->addWidget(pager_, 1);
  // The indicator reads currentPage_ in rebuild, so a swipe also updates it.
  connect(pager_, &StickyPager::pageChanged, this, [this](int page) {
    currentPage_ = page;
    rebuild();
  });

  col->addWidget(new Divider(column_));
  input_ = new InputWidget(column_, env_);
  input_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  col->addWidget(input_);

  // Meta+R refreshes while the focus is anywhere in the window (not on pushed pages).
  auto* refresh = new QShortcut(QKeySequence(Qt::META | Qt::Key_R), home_);
  // With this context the shortcut only fires while the focus is inside home_, not on screens
  // pushed above it.
  refresh->setContext(Qt::WidgetWithChildrenShortcut);
  refresh->setAutoRepeat(true);
  connect(refresh, &QShortcut::activated, this, [this] { onRefreshSync(); });

  // Services. Connections end with this window; the web callback stays installed and is
  // guarded, since nothing removes it.
  // The mesh coming up registers peers and runs a pass in core/sync (SyncStartup::followMesh);
  // the window shows the day again at once, and again when the pass completes.
  connect(&TailscaleService::statusNotifier(), &ObservableBase::changed, this, [this] {
    // Only the change to connected rebuilds; other status changes are ignored.
    if (TailscaleService::statusNotifier().value() == TailscaleStatus::connected) rebuild();
  });
  connect(&SyncService::syncCompletionCounter(), &ObservableBase::changed, this, [this] { rebuild(); });
  connect(&UpdateService::updateReady(), &ObservableBase::changed, this, [this] { onUpdateReady(); });
  QPointer<HomeScreen> self(this);
  // The callback holds a QPointer, so after this window is destroyed it does nothing.
  WebRTCService::setOnMemoReceived([self] {
    if (self) self->rebuild();
  });
  // The cast fails outside a GUI application, and then day changes on reactivation are not
  // tracked.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, &HomeScreen::handleApplicationStateChanged);
  }

  styleTodayButton();
  rebuild();
}

HomeScreen::~HomeScreen() = default;

UpdateDialog* HomeScreen::updateDialog() const { return updateDialog_.data(); }

void HomeScreen::ensureCalendar(bool shown) {
  // A new strip goes in at index 0 of the column, above the first divider, and starts from the
  // current selected date.
  if (shown && !calendar_) {
    CalendarWidget::Fields f;
    f.selectedDate = selectedDate_;
    f.spaceTier = layout_.tier;
    calendar_ = new CalendarWidget(std::move(f), env_, column_);
    static_cast<QVBoxLayout*>(column_->layout())->insertWidget(0, calendar_);
    calendar_->show();
  } else if (!shown && calendar_) {
    // The strip leaves the window at the smallest tier; it starts afresh when it comes back.
    calendar_->hide();
    // The pointer is cleared at once while the widget is deleted later, so the next show builds a
    // fresh strip.
    calendar_->deleteLater();
    calendar_ = nullptr;
  }
}

void HomeScreen::rebuild() {
  const QSize size = home_->size();
  // The side panel counts only when there is content to show.
  layout_ = HomeLayout::compute(size.width(), size.height(), sidePanelContent_ != nullptr);
  // Example: home_ at 1200×800 with content puts the column at x 0 with width 480; without content
  // it is 600 wide at x 300.
  column_->setGeometry(qRound(layout_.columnLeft), 0, qRound(layout_.columnWidth), size.height());

  QPointer<HomeScreen> self(this);
  if (layout_.showSidePanel) {
    // A panel is rebuilt when none exists or its content changed; the old one is hidden and
    // deleted later.
    if (!sidePanel_ || sidePanel_->content() != sidePanelContent_) {
      if (sidePanel_) {
        sidePanel_->hide();
        sidePanel_->deleteLater();
      }
      // The first callback closes the panel by clearing its content; the second rebuilds the
      // screen.
      sidePanel_ = new SidePanelWidget(
          sidePanelContent_, [self] { if (self) self->closeSidePanel(); },
          [self] { if (self) self->rebuild(); }, home_);
      sidePanel_->show();
    }
    const int left = qRound(layout_.columnWidth);
    // The panel fills the space from the column's right edge to home_'s right edge.
    sidePanel_->setGeometry(left, 0, size.width() - left, size.height());
  } else if (sidePanel_) {
    // Hidden (no content, or the window is too narrow): a fresh viewer comes with the next show.
    sidePanel_->hide();
    sidePanel_->deleteLater();
    sidePanel_ = nullptr;
  }

  // The strip is shown at every tier except minimal.
  ensureCalendar(layout_.showDateStrip);
  if (calendar_) {
    CalendarWidget::Fields f;
    f.selectedDate = selectedDate_;
    f.onDateSelected = [self](QDate day) { if (self) self->onDateSelected(day); };
    f.onSearch = [self] { if (self) self->openSearch(); };
    f.onRefresh = [self] { if (self) self->onRefreshSync(); };
    f.spaceTier = layout_.tier;
    calendar_->setFields(std::move(f));
  }

  TimelinePageIndicator::Fields ind;
  ind.currentPage = currentPage_;
  ind.onPageSelected = [self](int page) { if (self) self->onPageSelected(page); };
  ind.showEvents = showCalendarEvents_;
  ind.onShowEventsChanged = [self](bool v) { if (self) self->onShowEventsChanged(v); };
  indicator_->setFields(std::move(ind));

  MemoListWidget::Fields list;
  list.date = selectedDate_;
  list.highlightedMemoId = highlightedMemoId_;
  list.onQuoteMemo = [self](MemoPtr m) { if (self) self->onQuoteMemo(m); };
  list.onEditMemo = [self](MemoPtr m) { if (self) self->onEditMemo(m); };
  list.onQuoteNavigate = [self](DateTime day, QString id) { if (self) self->onQuoteNavigate(day, id); };
  // The list gets an open-media callback only at widths of 1000 and above; below that, this
  // callback stays unset.
  if (layout_.mediaInSidePanel) {
    list.onOpenMedia = [self](SidePanelContentPtr c) { if (self) self->onOpenMedia(std::move(c)); };
  }
  list.showCalendarEvents = showCalendarEvents_;
  list.readOnly = false;
  memoList_->setFields(std::move(list));

  TimelineViewWidget::Fields tl;
  tl.date = selectedDate_;
  tl.showCalendarEvents = showCalendarEvents_;
  timeline_->setFields(std::move(tl));

  InputWidget::Fields in;
  in.selectedDate = selectedDate_;
  in.onMemoAdded = [self](const QString& id) { if (self) self->onMemoAdded(id); };
  in.quotedMemo = quotedMemo_;
  in.onQuoteCancelled = [self] { if (self) self->onQuoteCancelled(); };
  in.menuAllowed = layout_.menuAllowed;
  in.editingMemo = editingMemo_;
  in.onEditCancelled = [self] { if (self) self->onEditCancelled(); };
  input_->setFields(std::move(in));
  // The composer ranges from 72 px to 45% of the height, for example 72 to 360 px in an 800 px
  // window.
  input_->setMinimumHeight(qRound(layout_.composerMinHeight));
  input_->setMaximumHeight(qRound(layout_.composerMaxHeight));

  // The button is hidden while the selected day is today.
  todayButton_->setVisible(!sameDay(selectedDate_, Clock::now()));
  layoutTodayButton();
  emit rebuilt();
}

void HomeScreen::layoutTodayButton() {
  // Example: a 400×600 memo page puts the button at (344, 544).
  todayButton_->move(memosPage_->width() - kTodayButtonSize - kTodayButtonInset,
                     memosPage_->height() - kTodayButtonSize - kTodayButtonInset);
  // Raised so that it stays above the memo list.
  todayButton_->raise();
}

void HomeScreen::styleTodayButton() {
  const ThemeColors& c = AppTheme::current();
  todayButton_->setIcon(Icons::icon(Icons::Name::event, c.onPrimary));
  todayButton_->setToolTip(AppLocalizations::of(this).today());
  // A radius of half the size turns the square button into a circle.
  todayButton_->setStyleSheet(QStringLiteral("QToolButton#todayButton { background: %1; border: none; border-radius: %2px; }")
                                  .arg(c.primary.name())
                                  .arg(kTodayButtonSize / 2));
}

bool HomeScreen::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // A resize of home_ recomputes the whole layout, while a resize of the memo page only moves
    // the today button.
    if (watched == home_) rebuild();
    else if (watched == memosPage_) layoutTodayButton();
  }
  return QWidget::eventFilter(watched, event);
}

void HomeScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Focus goes to home_ once, on the first show, so the refresh shortcut works right away.
  if (!focusedOnce_) {
    focusedOnce_ = true;
    home_->setFocus();
  }
}

void HomeScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) {
    // The button's colours come from the theme and its tooltip from the language, so both change
    // here.
    styleTodayButton();
    update();
  }
  // Every view shows the new language after a rebuild.
  if (event->type() == QEvent::LanguageChange) rebuild();
}

void HomeScreen::onDateSelected(QDate day) {
  // Only the year, month and day of the picked QDate are kept.
  selectedDate_ = DateTime::local(day.year(), day.month(), day.day());
  rebuild();
}

void HomeScreen::goToToday() {
  selectedDate_ = Clock::now();
  rebuild();
}

void HomeScreen::openSearch() {
  QPointer<HomeScreen> self(this);
  navigator_->push(new SearchScreen(), [self](const QVariant& popped) {
    if (!self) return;
    // A pick sets the date, and highlight then rebuilds the screen.
    const auto result = SearchScreen::resultOf(popped);
    if (!result) return;  // closed without a pick
    self->selectedDate_ = result->date;
    self->highlight(result->memoId);
  });
}

void HomeScreen::onRefreshSync() {
  QFuture<void> round = SyncStartup::refresh();
  // A round that has already finished rebuilds at once; otherwise the rebuild happens when it
  // ends, whether it succeeded or failed.
  if (round.isFinished()) {
    rebuild();
    return;
  }
  QPointer<HomeScreen> self(this);
  Futures::whenFinished(round, this, [self](std::exception_ptr) {
    if (self) self->rebuild();
  });
}

void HomeScreen::highlight(const QString& memoId) {
  highlightedMemoId_ = memoId;
  rebuild();
  // Each highlight clears whatever is highlighted when its own time is up.
  env_.timers().schedule(this, kHighlightMs, [this] {
    highlightedMemoId_.reset();
    rebuild();
  });
}

void HomeScreen::onMemoAdded(const QString& memoId) { highlight(memoId); }

void HomeScreen::onQuoteNavigate(const DateTime& day, const QString& memoId) {
  selectedDate_ = day;
  highlight(memoId);
}

void HomeScreen::onQuoteMemo(const MemoPtr& memo) {
  if (!memo) return;
  const AppLocalizations& t = AppLocalizations::of(this);
  QuotedMemoInfo info;
  // A version keeps its first version's id as origin, and every later version keeps it too, so the
  // quote refers to the origin: the lookup by origin then finds the memo however often it is edited.
  info.memoId = memo->originId && !memo->originId->isEmpty() ? *memo->originId : memo->id;
  info.date = memo->date;
  // The preview is built from the content, flags for attached images, videos and audio, and their
  // localized labels.
  info.preview = QuotedMemoInfo::buildPreview(memo->content, !memo->imagePaths.isEmpty(), !memo->videoPaths.isEmpty(),
                                              !memo->audioPaths.isEmpty(), t.image(), t.video(), t.audio());
  // Quoting leaves editingMemo_ alone, whereas starting an edit clears the quote.
  quotedMemo_ = std::move(info);
  rebuild();
}

void HomeScreen::onEditMemo(const MemoPtr& memo) {
  if (!memo) return;
  // Memos backed by a markdown file open in the full editor pushed on the navigator, with a
  // rebuild after each save and after it is popped.
  if (memo->mdFilePath && !memo->mdFilePath->isEmpty()) {
    QString path;
    try {
      path = PathService::resolveMedia(MediaKind::markdown, *memo->mdFilePath);
    } catch (const std::exception& e) {
      // A stored path that leaves the data folder is refused; the editor stays closed.
      qDebug().noquote() << "[HomeScreen] edit markdown error:" << e.what();
      return;
    }
    QPointer<HomeScreen> self(this);
    MarkdownEditorScreen::Fields f;
    f.filePath = path;
    f.readOnly = false;
    f.editingMemo = memo;
    f.onSaved = [self] { if (self) self->rebuild(); };
    navigator_->push(new MarkdownEditorScreen(std::move(f)), [self](const QVariant&) {
      if (self) self->rebuild();
    });
    return;
  }
  // Other memos are edited in the composer, which then holds no quote.
  editingMemo_ = memo;
  quotedMemo_.reset();
  rebuild();
}

void HomeScreen::onEditCancelled() {
  editingMemo_.reset();
  rebuild();
}

void HomeScreen::onQuoteCancelled() {
  quotedMemo_.reset();
  rebuild();
}

void HomeScreen::onOpenMedia(SidePanelContentPtr content) {
  sidePanelContent_ = std::move(content);
  rebuild();
}

void HomeScreen::closeSidePanel() {
  sidePanelContent_.reset();
  rebuild();
}

// The pager's pageChanged signal then stores the page and rebuilds.
void HomeScreen::onPageSelected(int page) { pager_->animateToPage(page, 300); }

void HomeScreen::onShowEventsChanged(bool value) {
  // The flag changes on screen even when saving it fails.
  showCalendarEvents_ = value;
  try {
    BoxwellService::setShowCalendarEvents(value);
  } catch (const std::exception& e) {
    qDebug().noquote() << "[HomeScreen] showCalendarEvents write error:" << e.what();
  }
  rebuild();
}

void HomeScreen::handleApplicationStateChanged(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) return;
  const DateTime now = Clock::now();
  // Only a reactivation on a later day than the last one jumps back to today; within the same day
  // the chosen date is kept.
  if (sameDay(now, lastActiveDay_)) return;
  selectedDate_ = now;
  lastActiveDay_ = now;
  rebuild();
}

void HomeScreen::onUpdateReady() {
  const std::optional<UpdateInfo> offer = UpdateService::updateReady().value();
  // An empty value means there is no offer, and nothing opens.
  if (!offer) return;
  UpdateDialog::Fields f;
  f.version = offer->version;
  // Korean notes are used when the UI language is Korean, and English notes otherwise.
  f.releaseNotes = AppLocalizations::of(this).isKorean() ? offer->releaseNotesKo : offer->releaseNotesEn;
  const QString version = offer->version;
  // The version is captured by value, so skipping targets the offer this dialog showed.
  f.onSkip = [version] { UpdateService::skipVersion(version); };
  f.onInstall = [] { UpdateService::installUpdate(); };
  // Any earlier dialog is closed first, and WA_DeleteOnClose deletes each dialog when it closes.
  if (updateDialog_) updateDialog_->close();
  auto* dialog = new UpdateDialog(std::move(f), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  updateDialog_ = dialog;
  dialog->open();
}
