/*
 * Builds the date strip: a header with the month-year label, six tool buttons and an overflow
 * menu, placed over a CalendarGridView. It owns the paging state (focused_ and format_), while the
 * selected day always comes from fields_. Every change is followed by refreshHeader and
 * refreshGrid, which push label text, icons, button visibility and grid state out to the children.
 * The bubble's size is measured from the grid's laid-out cell through zero-delay timers.
 * overlayOpacity_ is the fade target and shownOpacity_ is the animated value passed to the grid. A
 * page change fades the bubble out, then fades it back in and re-measures it 350 ms later.
 */
#include "ui/date_strip/calendar_widget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/settings/options_screen.h"
#include "core/base/clock.h"
#include "core/base/observable.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/app_shell.h"
#include "ui/date_strip/calendar_grid_view.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/kit/navigator.h"
#include "ui/l10n/app_localizations.h"

namespace {

// Menu entries 48 px high with 20-px icons.
class MenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override {
    // Menu icons come out at 20 px, and every other metric stays as the base style has it.
    if (m == PM_SmallIconSize) return 20;
    return QProxyStyle::pixelMetric(m, o, w);
  }
  QSize sizeFromContents(ContentsType t, const QStyleOption* o, const QSize& s, const QWidget* w) const override {
    QSize size = QProxyStyle::sizeFromContents(t, o, s, w);
    if (t == CT_MenuItem) size.setHeight(48);
    return size;
  }
};


}  // namespace

CalendarWidget::CalendarWidget(Fields fields, ViewEnv env, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), env_(std::move(env)) {
  // Gives focused_ a valid in-range day while the children are built. It is replaced by the
  // selected day at the end of the constructor.
  focused_ = CalendarMath::clampToRange(Clock::today());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(16, 8, 16, 8);
  header->setSpacing(0);
  monthYear_ = new QLabel(this);
  monthYear_->setTextFormat(Qt::PlainText);
  QFont f = monthYear_->font();
  f.setPixelSize(18);
  f.setWeight(QFont::Bold);
  monthYear_->setFont(f);
  header->addWidget(monthYear_);
  header->addStretch(1);

  // Buttons enter the header in creation order, which matches the order headerActions lists them
  // in. refreshHeader later decides which ones show.
  auto makeButton = [this, header](const QString& name) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIconSize(QSize(24, 24));
    b->setFocusPolicy(Qt::NoFocus);
    header->addWidget(b);
    return b;
  };
  searchButton_ = makeButton(QStringLiteral("search"));
  refreshButton_ = makeButton(QStringLiteral("refresh"));
  settingsButton_ = makeButton(QStringLiteral("settings"));
  themeButton_ = makeButton(QStringLiteral("theme"));
  viewButton_ = makeButton(QStringLiteral("viewToggle"));
  menuButton_ = makeButton(QStringLiteral("menu"));
  menuButton_->setContentsMargins(8, 8, 8, 8);
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  // The menu opens on press without a separate arrow, so the style sheet hides the indicator.
  menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  menu_ = new QMenu(this);
  auto* menuStyle = new MenuStyle(QApplication::style()->name());
  // Parenting the style to the menu ties its lifetime to the menu's.
  menuStyle->setParent(menu_);
  menu_->setStyle(menuStyle);
  // The menu is rebuilt on every opening, so its entries follow the current tier, theme and
  // format.
  connect(menu_, &QMenu::aboutToShow, this, [this] { populateMenu(menu_); });
  menuButton_->setMenu(menu_);

  // The callbacks may be empty, so each one is checked before it is called.
  connect(searchButton_, &QToolButton::clicked, this, [this] { if (fields_.onSearch) fields_.onSearch(); });
  connect(refreshButton_, &QToolButton::clicked, this, [this] { if (fields_.onRefresh) fields_.onRefresh(); });
  connect(settingsButton_, &QToolButton::clicked, this, [this] { openSettings(); });
  connect(themeButton_, &QToolButton::clicked, this, [] { AppShell::toggleTheme(); });
  connect(viewButton_, &QToolButton::clicked, this, [this] { toggleView(); });

  column->addLayout(header);
  grid_ = new CalendarGridView(this);
  column->addWidget(grid_);
  connect(grid_, &CalendarGridView::dayTapped, this, &CalendarWidget::onDayTapped);
  connect(grid_, &CalendarGridView::swiped, this, &CalendarWidget::onSwiped);

  opacityAnim_ = new QVariantAnimation(this);
  opacityAnim_->setDuration(400);
  opacityAnim_->setEasingCurve(QEasingCurve::OutQuad);
  // Each animation step stores the shown opacity and pushes it to the grid.
  connect(opacityAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    shownOpacity_ = v.toReal();
    refreshGrid();
  });

  // The theme icon follows the theme mode.
  connect(&AppShell::themeNotifier(), &ObservableBase::changed, this, [this] {
    refreshHeader();
    update();
  });

  // First insertion: the grid opens on the selected day, and the bubble is measured after
  // the first frame.
  focused_ = CalendarMath::clampToRange(selectedDay());
  inserted_ = true;
  scheduleUpdateSelectedSize();
  refreshHeader();
  refreshGrid();
}

void CalendarWidget::setFields(Fields fields) {
  // Kept so the selection change can still be detected after fields_ is replaced.
  const DateTime oldSelected = fields_.selectedDate;
  fields_ = std::move(fields);
  // The month view exists only at the spacious tier. Dropping below it forces the week view,
  // refocused on the selected day.
  if (fields_.spaceTier != SpaceTier::spacious && format_ == CalendarFormat::month) {
    format_ = CalendarFormat::week;
    focused_ = CalendarMath::clampToRange(selectedDay());
    scheduleUpdateSelectedSize();
  }
  if (fields_.selectedDate != oldSelected) {
    // A new selection moves the page only when it is off the current one, but the bubble is always
    // re-measured.
    if (!CalendarMath::isDateVisible(selectedDay(), focused_, format_)) {
      focused_ = CalendarMath::clampToRange(selectedDay());
    }
    scheduleUpdateSelectedSize();
  }
  // A changed window size also triggers a re-measure.
  checkScreenSize();
  refreshHeader();
  refreshGrid();
}

bool CalendarWidget::isSelectedDateInCurrentMonth() const {
  const QDate s = selectedDay();
  // Matches year and month against focused_, so in week format a selection in the same week but
  // another month gives false.
  return s.isValid() && s.year() == focused_.year() && s.month() == focused_.month();
}

QString CalendarWidget::monthYearText() const { return CalendarMath::monthYearText(focused_); }

QList<CalendarMath::HeaderAction> CalendarWidget::visibleActions() const {
  // Narrowness depends on the whole window's width, not the strip's.
  return CalendarMath::headerActions(fields_.spaceTier, window()->width());
}

QToolButton* CalendarWidget::actionButton(CalendarMath::HeaderAction action) const {
  using A = CalendarMath::HeaderAction;
  switch (action) {
    case A::search: return searchButton_;
    case A::refresh: return refreshButton_;
    case A::settings: return settingsButton_;
    case A::theme: return themeButton_;
    case A::viewToggle: return viewButton_;
    case A::menu: return menuButton_;
  }
  return nullptr;
}

void CalendarWidget::populateMenu(QMenu* menu) {
  using E = CalendarMath::MenuEntry;
  // clear() deletes the old actions the menu owns, and their connections go with them.
  menu->clear();
  const QColor c = AppTheme::current().onSurface;
  const bool dark = AppShell::isDarkMode();
  for (E entry : CalendarMath::menuEntries(fields_.spaceTier)) {
    QAction* a = nullptr;
    switch (entry) {
      case E::refresh:
        a = menu->addAction(Icons::icon(Icons::Name::refresh, c, 20), AppLocalizations::of().refresh());
        connect(a, &QAction::triggered, this, [this] { if (fields_.onRefresh) fields_.onRefresh(); });
        break;
      case E::settings:
        a = menu->addAction(Icons::icon(Icons::Name::settings, c, 20), AppLocalizations::of().settings());
        connect(a, &QAction::triggered, this, [this] { openSettings(); });
        break;
      case E::theme:
        // The theme entry names and shows the mode it will switch to.
        a = menu->addAction(Icons::icon(dark ? Icons::Name::lightMode : Icons::Name::darkMode, c, 20),
                            dark ? AppLocalizations::of().lightMode() : AppLocalizations::of().darkMode());
        connect(a, &QAction::triggered, this, [] { AppShell::toggleTheme(); });
        break;
      case E::calendarToggle: {
        // The entry offers the opposite of the current view.
        const bool month = format_ == CalendarFormat::month;
        a = menu->addAction(Icons::icon(month ? Icons::Name::expandLess : Icons::Name::expandMore, c, 20),
                            month ? AppLocalizations::of().weekView() : AppLocalizations::of().monthView());
        connect(a, &QAction::triggered, this, [this] { toggleView(); });
        break;
      }
    }
    // The data tags each action with the entry's string value.
    a->setData(CalendarMath::menuValue(entry));
  }
}

void CalendarWidget::toggleView() {
  // Going from week to month keeps focused_, so the month of the focused week opens. Going back to
  // week refocuses on the selected day.
  if (format_ == CalendarFormat::week) {
    format_ = CalendarFormat::month;
  } else {
    format_ = CalendarFormat::week;
    focused_ = CalendarMath::clampToRange(selectedDay());
  }
  refreshHeader();
  refreshGrid();
  // The cell size differs between formats, so the bubble is re-measured after the new layout.
  scheduleUpdateSelectedSize();
}

void CalendarWidget::openSettings() {
  // Without a navigator above this widget, nothing opens.
  if (Navigator* nav = Navigator::of(this)) nav->push(new OptionsScreen());
}

void CalendarWidget::onDayTapped(QDate day) {
  // focused_ only follows the tap. The selection itself changes when the owner calls setFields
  // with the new date.
  focused_ = day;
  refreshHeader();
  refreshGrid();
  if (fields_.onDateSelected) fields_.onDateSelected(day);
}

void CalendarWidget::onSwiped(int direction) {
  const QDate next = CalendarMath::movePage(focused_, format_, direction);
  // An invalid result means the range's edge has been reached, and the swipe is ignored.
  if (next.isValid()) onPageChanged(next);
}

void CalendarWidget::onPageChanged(QDate newFocused) {
  focused_ = newFocused;
  // The bubble fades out at once. The delayed step fades it back in and re-measures it, and
  // updateSelectedSize fades it out again if the selection is not in the new month.
  setOverlayOpacity(0);
  refreshHeader();
  refreshGrid();
  env_.timers().schedule(this, 350, [this] {
    setOverlayOpacity(1);
    updateSelectedSize();
  });
}

void CalendarWidget::scheduleUpdateSelectedSize() {
  // A zero delay runs the measurement after the current event, once any layout change has been
  // applied.
  env_.timers().schedule(this, 0, [this] { updateSelectedSize(); });
}

void CalendarWidget::updateSelectedSize() {
  // A selection in the focused month is measured on a further zero-delay pass. Otherwise the
  // bubble fades out.
  if (isSelectedDateInCurrentMonth()) {
    const QDate day = selectedDay();
    env_.timers().schedule(this, 0, [this, day] {
      // The cell may not be laid out (another week of the month is shown, or no size yet):
      // the bubble then keeps its last size and opacity.
      const auto cell = grid_->cellRect(day);
      if (!cell || cell->isEmpty()) return;
      selectedCellSize_ = cell->size();
      setOverlayOpacity(1);
      refreshGrid();
    });
  } else {
    setOverlayOpacity(0);
  }
}

void CalendarWidget::setOverlayOpacity(qreal target) {
  const bool running = opacityAnim_->state() == QAbstractAnimation::Running;
  // Nothing changes when the target is already set and the animation is either heading there or
  // already shown there. A target of 1 while idle at 1, or while running toward 1, does nothing. A
  // target of 1 while running toward 0 restarts the animation.
  if (overlayOpacity_ == target && (running || shownOpacity_ == target)) return;
  overlayOpacity_ = target;
  opacityAnim_->stop();
  // Starting from the shown value means reversing mid-fade does not jump.
  opacityAnim_->setStartValue(shownOpacity_);
  opacityAnim_->setEndValue(target);
  opacityAnim_->start();
  refreshGrid();
}

void CalendarWidget::checkScreenSize() {
  const QSize now = window()->size();
  // The first call only records the size. Later calls re-measure when the size differs.
  if (lastScreenSize_ && *lastScreenSize_ != now) scheduleUpdateSelectedSize();
  lastScreenSize_ = now;
}

void CalendarWidget::refreshHeader() {
  monthYear_->setText(monthYearText());
  QPalette pal = monthYear_->palette();
  const ThemeColors& roles = AppTheme::current();
  pal.setColor(QPalette::WindowText, roles.onSurface);
  monthYear_->setPalette(pal);

  const QColor c = roles.onSurface;
  using N = Icons::Name;
  searchButton_->setIcon(Icons::icon(N::search, c));
  refreshButton_->setIcon(Icons::icon(N::refresh, c));
  settingsButton_->setIcon(Icons::icon(N::settings, c));
  themeButton_->setIcon(Icons::icon(AppShell::isDarkMode() ? N::lightMode : N::darkMode, c));
  viewButton_->setIcon(Icons::icon(format_ == CalendarFormat::week ? N::expandMore : N::expandLess, c));
  menuButton_->setIcon(Icons::icon(N::moreVert, c));

  const auto actions = visibleActions();
  using A = CalendarMath::HeaderAction;
  // All six buttons are checked, so any action missing from the list is hidden.
  for (A a : {A::search, A::refresh, A::settings, A::theme, A::viewToggle, A::menu}) {
    actionButton(a)->setVisible(actions.contains(a));
  }
  searchButton_->setToolTip(QString());
  refreshButton_->setToolTip(AppLocalizations::of().refresh());
  settingsButton_->setToolTip(AppLocalizations::of().settings());
}

void CalendarWidget::refreshGrid() {
  // Today is read from the clock on each refresh, so the tint moves when the date changes.
  grid_->setState(format_, focused_, selectedDay(), Clock::today());
  CalendarGridView::Bubble bubble;
  // The bubble needs both a measured size and a selection in the focused month.
  bubble.present = selectedCellSize_.has_value() && isSelectedDateInCurrentMonth();
  bubble.size = selectedCellSize_.value_or(QSizeF());
  bubble.opacity = shownOpacity_;
  grid_->setBubble(bubble);
}

void CalendarWidget::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A resize can cross the 400 px narrow threshold, so the header actions are recomputed.
  checkScreenSize();
  refreshHeader();
}

void CalendarWidget::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  checkScreenSize();
  refreshHeader();
}

void CalendarWidget::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  // A palette change recolours the header icons and label, and a language change reloads the
  // tooltips.
  if (e->type() == QEvent::PaletteChange || e->type() == QEvent::LanguageChange) refreshHeader();
}

void CalendarWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), AppTheme::current().surface);
}
