/*
 * Implements the search page. Edits in the query field feed a debounced search that syncs the memo
 * index with the whole store, runs the query and hands the matches to a list model, whose rows a
 * custom delegate draws. A generation counter, checked by each debounced callback and raised by
 * clearing, picking and closing, makes a stale scheduled search do nothing. A stacked body shows a
 * hint for an empty query, a no-results label, or the count above the list. Picking a row pops the
 * page with a Result holding that memo's date and id; closing pops it with no value.
 */
#include "ui/search/search_screen.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "core/store/boxwell_service.h"
#include "core/text/ecma_text.h"
#include "core/search/memo_search.h"
#include "core/search/memo_search_index.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/delay_scheduler.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/navigator.h"

namespace {

// Row layout in pixels: horizontal and vertical padding, date font size, text font size and event
// icon size.
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kDatePx = 12;
constexpr int kTextPx = 14;
constexpr int kIconPx = 14;

// Fonts are sized in pixels so that the row height from sizeHint matches what paint draws.
QFont pixelFont(int px, int weight = QFont::Normal) {
  QFont f;
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  return f;
}

// Zero-padded year.month.day; a day with year 7, month 3 and day 5 gives "0007.03.05".
QString dayText(const DateTime& date) {
  const DateTime::Fields f = date.fields();
  return QString::asprintf("%04lld.%02d.%02d", static_cast<long long>(f.year), f.month, f.day);
}

// Keeps only bold spans and clips them to `limit`: a span starting at or past the limit is
// dropped, and one running past it is shortened. With limit 10, a span starting at 8 with length 5
// becomes length 2.
QList<QTextLayout::FormatRange> boldRanges(const QList<MemoSearch::Span>& spans, qsizetype limit) {
  QList<QTextLayout::FormatRange> out;
  for (const MemoSearch::Span& s : spans) {
    if (!s.bold || s.start >= limit) continue;
    QTextLayout::FormatRange r;
    r.start = static_cast<int>(s.start);
    r.length = static_cast<int>(std::min(s.length, limit - s.start));
    r.format.setFontWeight(QFont::Bold);
    out.append(r);
  }
  return out;
}

}  // namespace

// The rows of the last search; the view asks only for the rows it shows.
class SearchScreen::ResultModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // A full reset rather than row inserts, because each search replaces the whole list.
  void set(const QList<MemoPtr>& memos, const QString& query) {
    beginResetModel();
    memos_ = memos;
    query_ = query;
    endResetModel();
  }
  // An out-of-range row gives a null pointer, which data() and the delegate treat as nothing to
  // show.
  MemoPtr memoAt(int row) const { return row >= 0 && row < memos_.size() ? memos_[row] : nullptr; }
  const QString& query() const { return query_; }

  // A flat list: a valid parent has no child rows.
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : static_cast<int>(memos_.size()); }
  QVariant data(const QModelIndex& index, int role) const override {
    const MemoPtr m = memoAt(index.row());
    if (!m) return {};
    // The display and accessible texts are the memo's shown text; the delegate draws from the memo
    // itself, not from this role.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return MemoSearch::shownText(m->content);
    return {};
  }

 private:
  QList<MemoPtr> memos_;
  QString query_;
};

namespace {

// Draws each row from the memo and query that the lookup returns, so the date, the event icon and
// the bold matches can be laid out by hand.
class ResultDelegate : public QStyledItemDelegate {
 public:
  using Lookup = std::function<std::pair<MemoPtr, QString>(int row)>;
  ResultDelegate(Lookup lookup, QObject* parent) : QStyledItemDelegate(parent), lookup_(std::move(lookup)) {}

  // Every row has the same height: padding, the date line (the taller of the icon and the date
  // font), a 4 px gap, two lines of bold text spacing, and padding. The bold metrics leave room
  // for highlighted words, and the fixed height suits the list's uniform item sizes.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    const int dateLine = std::max(kIconPx, QFontMetrics(pixelFont(kDatePx)).height());
    const int textLines = 2 * QFontMetrics(pixelFont(kTextPx, QFont::Bold)).lineSpacing();
    return QSize(option.rect.width(), kPadY + dateLine + 4 + textLines + kPadY);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // A row with no memo behind it draws nothing.
    const auto [memo, query] = lookup_(index.row());
    if (!memo) return;
    const ThemeColors& c = AppTheme::current();
    p->save();
    // Hover and selection share a faint 6 % tint of the text colour; because the list has
    // selection turned off, in practice only hover shows it.
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
      QColor hover = c.onSurface;
      hover.setAlphaF(0.06);
      p->fillRect(option.rect, hover);
    }
    const QRect r = option.rect.adjusted(kPadX, kPadY, -kPadX, -kPadY);
    const QFont dateFont = pixelFont(kDatePx);
    const QFontMetrics dfm(dateFont);
    const int dateLine = std::max(kIconPx, dfm.height());
    int x = r.left();
    // The event icon, centred vertically in the date line, appears only for memos with a calendar
    // event id and pushes the date 4 px to the right of it.
    if (memo->calendarEventId) {
      p->drawPixmap(x, r.top() + (dateLine - kIconPx) / 2,
                    Icons::pixmap(Icons::Name::event, c.onSurfaceVariant, kIconPx, p->device()->devicePixelRatioF()));
      x += kIconPx + 4;
    }
    p->setFont(dateFont);
    p->setPen(c.onSurfaceVariant);
    p->drawText(QRect(x, r.top(), r.right() - x, dateLine), Qt::AlignLeft | Qt::AlignVCenter, dayText(memo->date));

    // The highlight spans are computed on the same shown text that is laid out, so their offsets
    // line up; the 2 matches the two text lines that sizeHint reserves.
    const QString text = MemoSearch::shownText(memo->content);
    p->setPen(c.onSurface);
    ElidedLabel::layOut(p, text, pixelFont(kTextPx), boldRanges(MemoSearch::highlight(text, query), text.size()),
                        QPointF(r.left(), r.top() + dateLine + 4), r.width(), 2);
    p->restore();
  }

 private:
  Lookup lookup_;
};

// A centred, wrapping plain-text label for the hint and no-results pages, so localized strings are
// never read as rich text.
QLabel* centredLabel(QWidget* parent, const QString& name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// A null scheduler falls back to DelayScheduler::system(), so tests can inject their own timing.
// applyTheme, retranslate and showState run last, after every widget they touch exists.
SearchScreen::SearchScreen(std::optional<QString> initialQuery, QWidget* parent, DelayScheduler* scheduler)
    : QWidget(parent),
      initialQuery_(std::move(initialQuery)),
      scheduler_(scheduler ? scheduler : &DelayScheduler::system()),
      index_(std::make_unique<MemoSearchIndex>()) {
  setAutoFillBackground(true);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("searchBar"));
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(4, 4, 4, 4);
  back_ = new QToolButton(bar);
  back_->setObjectName(QStringLiteral("back"));
  back_->setAutoRaise(true);
  back_->setIconSize(QSize(24, 24));
  connect(back_, &QToolButton::clicked, this, &SearchScreen::closeViewer);
  // Escape leaves the page like its back action, wherever the focus is on it.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &SearchScreen::closeViewer);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  field_ = new QLineEdit(bar);
  field_->setObjectName(QStringLiteral("queryField"));
  field_->setFrame(false);
  {
    QFont f = field_->font();
    f.setPixelSize(16);
    field_->setFont(f);
  }
  // textEdited fires only for user edits, not for setText or clear(), so the initial query and the
  // clear button don't start a debounced search; those paths search on their own.
  connect(field_, &QLineEdit::textEdited, this, &SearchScreen::onQueryChanged);
  clear_ = new QToolButton(bar);
  clear_->setObjectName(QStringLiteral("clear"));
  clear_->setAutoRaise(true);
  clear_->setIconSize(QSize(24, 24));
  clear_->setVisible(false);
  connect(clear_, &QToolButton::clicked, this, &SearchScreen::clearQuery);
  // textChanged also fires for programmatic changes, so the clear button follows setText and
  // clear() as well.
  connect(field_, &QLineEdit::textChanged, clear_, [this](const QString& t) { clear_->setVisible(!t.isEmpty()); });
  barRow->addWidget(back_);
  barRow->addWidget(field_, 1);
  barRow->addWidget(clear_);
  root->addWidget(bar);

  body_ = new QStackedWidget(this);
  hint_ = centredLabel(body_, QStringLiteral("hint"));
  noResults_ = centredLabel(body_, QStringLiteral("noResults"));
  auto* listPage = new QWidget(body_);
  auto* listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(0, 8, 0, 0);
  listColumn->setSpacing(4);
  count_ = new QLabel(listPage);
  count_->setObjectName(QStringLiteral("resultCount"));
  count_->setTextFormat(Qt::PlainText);
  count_->setContentsMargins(kPadX, 0, kPadX, 0);
  {
    QFont f = count_->font();
    f.setPixelSize(13);
    count_->setFont(f);
  }
  list_ = new QListView(listPage);
  list_->setObjectName(QStringLiteral("results"));
  list_->setFrameShape(QFrame::NoFrame);
  // Uniform sizes let the view take one row's sizeHint for all rows.
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  model_ = new ResultModel(this);
  list_->setModel(model_);
  // The delegate is owned by the list and reads model_ through the lambda at paint time, so it
  // always draws the current results.
  list_->setItemDelegate(new ResultDelegate(
      [this](int row) { return std::make_pair(model_->memoAt(row), model_->query()); }, list_));
  connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // A click on a row ends the page with that memo's day and id.
    if (const MemoPtr m = model_->memoAt(index.row())) finishWith({m->date, m->id});
  });
  listColumn->addWidget(count_);
  listColumn->addWidget(list_, 1);
  // The pages are added in the order hint 0, no results 1, list 2; showState picks the list page
  // by index 2, so this order must stay.
  body_->addWidget(hint_);
  body_->addWidget(noResults_);
  body_->addWidget(listPage);
  root->addWidget(body_, 1);

  applyTheme();
  retranslate();
  showState();

  // An empty initial query searches nothing and leaves the hint showing.
  if (initialQuery_ && !initialQuery_->isEmpty()) {
    field_->setText(*initialQuery_);
    // Searched once the page is on screen, without the typing pause.
    QPointer<SearchScreen> self(this);
    // A delay of 0 runs after the current event. The QPointer skips a page already deleted, and
    // this callback does not check the generation, so it runs even if the user types first.
    scheduler_->schedule(this, 0, [self] {
      if (self) self->performSearch(EcmaText::trim(self->field_->text()));
    });
  }
}

SearchScreen::~SearchScreen() = default;

void SearchScreen::onQueryChanged(const QString&) {
  // Each edit replaces the pending search: only the callback of the latest edit still matches.
  const quint64 generation = ++debounceGeneration_;
  QPointer<SearchScreen> self(this);
  // For example, edits at 0 ms and 100 ms take generations 1 and 2; the first callback, at 300 ms,
  // sees 2 and returns, and only the second, at 400 ms, searches.
  scheduler_->schedule(this, kDebounceMs, [self, generation] {
    if (!self || generation != self->debounceGeneration_) return;
    self->performSearch(EcmaText::trim(self->field_->text()));
  });
}

void SearchScreen::performSearch(const QString& q) {
  // An empty query clears the query and results without reading the store. Otherwise the index is
  // synced with every memo before each search, so memos added or edited since the last search are
  // found.
  if (q.isEmpty()) {
    query_.clear();
    results_.clear();
  } else {
    try {
      index_->sync(BoxwellService::getAllMemos());
      results_ = index_->find(q);
    } catch (const std::exception& e) {
      // A store that cannot be read finds nothing.
      qDebug("[SearchScreen] performSearch error: %s", e.what());
      results_.clear();
    }
    // query_ is set even after a failure, so showState then shows the no-results page instead of
    // the hint.
    query_ = q;
  }
  // The model is reset, the page is chosen and searched is emitted, in that order, even for an
  // empty query.
  model_->set(results_, query_);
  showState();
  emit searched(q);
}

void SearchScreen::clearQuery() {
  ++debounceGeneration_;  // a pending search would bring the old rows back
  // clear() hides the clear button through textChanged but does not emit textEdited, so no new
  // debounce starts; the focus returns so the user can type again.
  field_->clear();
  performSearch(QString());
  field_->setFocus();
}

// An empty query shows the hint, a query with no matches shows the no-results page, and otherwise
// the count is updated and the list page (index 2) is shown.
void SearchScreen::showState() {
  if (query_.isEmpty()) {
    body_->setCurrentWidget(hint_);
  } else if (results_.isEmpty()) {
    body_->setCurrentWidget(noResults_);
  } else {
    count_->setText(AppLocalizations::of(this).resultCount(QString::number(results_.size())));
    body_->setCurrentIndex(2);
  }
}

void SearchScreen::retranslate() {
  const AppLocalizations& t = AppLocalizations::of(this);
  field_->setPlaceholderText(t.searchMemoContents());
  hint_->setText(t.searchMemoContents());
  noResults_->setText(t.noResultsFound());
  // The count is relabelled only when there are results; otherwise its page is not showing and
  // showState sets it later.
  if (!results_.isEmpty()) count_->setText(t.resultCount(QString::number(results_.size())));
}

void SearchScreen::applyTheme() {
  const ThemeColors& c = AppTheme::current();
  back_->setIcon(Icons::icon(Icons::Name::back, c.onSurface));
  clear_->setIcon(Icons::icon(Icons::Name::close, c.onSurface));
  // The hint and the count take the secondary text colour, while the no-results label keeps the
  // default.
  for (QLabel* l : {hint_, count_}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, c.onSurfaceVariant);
    l->setPalette(pal);
  }
  // Repaints the rows so the delegate picks up the new AppTheme::current() colours.
  list_->viewport()->update();
}

void SearchScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The field has the keyboard when the page opens, so typing at once searches. (Given before
  // the page is in its window, the focus would not survive the page being placed there.)
  if (!shownOnce_) {
    shownOnce_ = true;
    field_->setFocus(Qt::OtherFocusReason);
  }
}

void SearchScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A language change redoes the texts and a palette change redoes the icons and colours.
  if (event->type() == QEvent::LanguageChange) retranslate();
  if (event->type() == QEvent::PaletteChange) applyTheme();
}

void SearchScreen::finishWith(const Result& result) {
  // Raising the generation first stops a pending search from running on a page that is being
  // popped. Nothing happens when the page has no navigator.
  ++debounceGeneration_;
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this, QVariant::fromValue(result));
}

std::optional<SearchScreen::Result> SearchScreen::resultOf(const QVariant& popped) {
  // The variant must hold exactly a Result, not merely something convertible to one; any other
  // value, including the empty one from closeViewer, gives nullopt.
  if (!popped.canConvert<Result>() || popped.metaType() != QMetaType::fromType<Result>()) return std::nullopt;
  return popped.value<Result>();
}

void SearchScreen::closeViewer() {
  // Cancels any pending search, then pops with no value.
  ++debounceGeneration_;
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}
