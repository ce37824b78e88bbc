/*
 * Builds a calendar-event memo body from the card state's memo as a column of rows: a time row, a
 * location row when there is one, the content's first line as a title and, when more lines follow,
 * a MemoTextView for the rest. Nothing is updated in place: refresh() empties the column and calls
 * build() again. That happens on the card's revealedChanged signal and on language or palette
 * changes, so the texts and colors fixed at build time stay current.
 */
#include "ui/cards/calendar_event_body.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/l10n/app_localizations.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/elided_label.h"
#include "ui/cards/memo_card_state.h"
#include "ui/kit/icons/icons.h"
#include "ui/cards/memo_text_view.h"

namespace {

// Local time, zero-padded; for example 9:05 gives "09:05".
QString hhmm(const DateTime& t) {
  const DateTime::Fields f = t.toLocal().fields();
  return QString::asprintf("%02d:%02d", f.hour, f.minute);
}

// Seconds are ignored, so 00:00:30 still counts as midnight.
bool atMidnight(const DateTime& t) {
  const DateTime::Fields f = t.toLocal().fields();
  return f.hour == 0 && f.minute == 0;
}

QLabel* iconLabel(QWidget* parent, Icons::Name name, const QColor& color) {
  auto* l = new QLabel(parent);
  l->setFixedSize(14, 14);
  l->setPixmap(Icons::pixmap(name, color, 14, parent->devicePixelRatioF()));
  return l;
}

// Deletes the widgets and, recursively, the nested layouts, so a rebuild starts from an empty
// column with no stale rows left over.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) delete w;
    if (QLayout* inner = item->layout()) {
      clearLayout(inner);
    }
    delete item;
  }
}

}  // namespace

CalendarEventBody::CalendarEventBody(MemoCardState* card, QWidget* parent) : QWidget(parent), card_(card) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  if (card_) connect(card_, &MemoCardState::revealedChanged, this, &CalendarEventBody::refresh);
  build();
}

// Both ends must be at local midnight; an event that starts at 00:00 and has no end is shown as
// "00:00", not as all day.
bool CalendarEventBody::isAllDay(const Memo& memo) {
  return atMidnight(memo.timestamp) && memo.eventEndTime && atMidnight(*memo.eventEndTime);
}

// For example, 09:30 to 10:15 gives "09:30 - 10:15", and 09:30 with no end gives "09:30".
QString CalendarEventBody::timeText(const Memo& memo, const QString& allDayText) {
  if (isAllDay(memo)) return allDayText;
  QString text = hhmm(memo.timestamp);
  if (memo.eventEndTime) text += QStringLiteral(" - ") + hhmm(*memo.eventEndTime);
  return text;
}

// For "Lunch\nBring cake" the title is "Lunch" and the description is "Bring cake"; content
// without a newline is all title with an empty description. Neither part is trimmed.
QString CalendarEventBody::titleOf(const QString& content) { return content.section(QLatin1Char('\n'), 0, 0); }

QString CalendarEventBody::descriptionOf(const QString& content) {
  const qsizetype nl = content.indexOf(QLatin1Char('\n'));
  return nl < 0 ? QString() : content.mid(nl + 1);
}

void CalendarEventBody::refresh() {
  clearLayout(column_);
  build();
}

// Without a card or a memo the column stays empty. Colors and the time text are read here, which
// is why every change that affects them goes through refresh().
void CalendarEventBody::build() {
  const MemoPtr memo = card_ ? card_->memo() : nullptr;
  if (!memo) return;
  const ThemeColors& c = AppTheme::current();
  const AppLocalizations& t = AppLocalizations::of(this);

  auto* timeRow = new QHBoxLayout();
  timeRow->setSpacing(4);
  timeRow->addWidget(iconLabel(this, Icons::Name::event, c.onSurfaceVariant));
  auto* time = new QLabel(timeText(*memo, t.allDay()), this);
  time->setObjectName(QStringLiteral("time"));
  time->setTextFormat(Qt::PlainText);
  QFont tf = time->font();
  tf.setPixelSize(12);
  tf.setWeight(QFont::Medium);
  time->setFont(tf);
  QPalette variant = time->palette();
  variant.setColor(QPalette::WindowText, c.onSurfaceVariant);
  time->setPalette(variant);
  timeRow->addWidget(time, 1);
  column_->addLayout(timeRow);
  column_->addSpacing(4);

  // An absent location and an empty one both skip the row.
  if (memo->eventLocation && !memo->eventLocation->isEmpty()) {
    auto* placeRow = new QHBoxLayout();
    placeRow->setSpacing(4);
    placeRow->addWidget(iconLabel(this, Icons::Name::place, c.onSurfaceVariant));
    auto* place = new ElidedLabel(this);
    place->setObjectName(QStringLiteral("location"));
    place->setPixelSize(12);
    place->setColor(c.onSurfaceVariant);
    place->setText(*memo->eventLocation);
    placeRow->addWidget(place, 1);
    column_->addLayout(placeRow);
    column_->addSpacing(4);
  }

  // The title adds 6 px to the 4 px left by the row above it. Empty content shows only the time
  // and location rows.
  if (!memo->content.isEmpty()) {
    column_->addSpacing(6);
    auto* title = new QLabel(titleOf(memo->content), this);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont f = title->font();
    f.setPixelSize(16);
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    QPalette on = title->palette();
    on.setColor(QPalette::WindowText, c.onSurface);
    title->setPalette(on);
    column_->addWidget(title);

    const QString description = descriptionOf(memo->content);
    if (!description.isEmpty()) {
      // The description is drawn like a card's text: secured segments as chips that reveal after
      // authentication, links and hashtags live.
      auto* body = new MemoTextView(card_, this);
      body->setObjectName(QStringLiteral("description"));
      body->setSourceText(description);
      column_->addWidget(body);
    }
  }
}

// The base handler runs first so the new palette or language is in place before the rows are
// rebuilt.
void CalendarEventBody::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) refresh();
}
