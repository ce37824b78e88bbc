#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "core/memos/memo.h"
#include "core/base/date_time.h"

class QFont;
struct EventLayout;

// The timeline's geometry and texts as pure functions: the split of a day, block sizes, marker
// texts, chains, scroll targets and where a hover card goes. The views only paint what these say.
class TimelineLayout {
 public:
  // One minute of the day is one logical pixel.
  static constexpr int kCanvasHeight = 1440;
  static constexpr int kHourHeight = 60;
  static constexpr qreal kLabelColumn = 50;
  static constexpr qreal kContentLeft = 54;      // label column + 4 px gap
  static constexpr qreal kRightMargin = 12;
  static constexpr qreal kMinBlockHeight = 20;
  static constexpr qreal kMarkerHeight = 24;
  static constexpr qreal kMarkerMaxWidth = 240;
  static constexpr int kChainGapMinutes = 10;
  static constexpr int kHoverDelayMs = 400;
  static constexpr int kClockTickMs = 60'000;
  static constexpr int kDrawerMs = 250;
  static constexpr int kScrollMs = 400;
  static constexpr qreal kMorningScroll = 480;   // 08:00
  static constexpr qreal kHoverCardMaxWidth = 200;
  static constexpr qreal kHoverCardRoomRight = 216;
  static constexpr qreal kPopupMaxWidth = 300;

  // Hour * 60 + minute of `t` in local wall-clock time (a UTC value is converted first).
  static int minuteOfDay(const DateTime& t);
  // "HH:mm" of `t` in local wall-clock time.
  static QString timeText(const DateTime& t);
  // "HH:00" for an hour of the grid.
  static QString hourLabel(int hour);

  // An event whose start and end both fall on 00:00 local time (seconds not looked at).
  static bool isAllDayEvent(const Memo& memo);
  static bool isEvent(const Memo& memo) { return memo.calendarEventId.has_value(); }

  struct DaySplit {
    QList<MemoPtr> allDay;  // shown in the band above the canvas
    QList<MemoPtr> events;  // timed events, drawn as blocks
    QList<MemoPtr> plain;   // memos without a calendar event, drawn as markers
  };
  // Walks the day's memos once, in their order. Events are dropped when they are hidden.
  static DaySplit splitDay(const QList<MemoPtr>& memos, bool showCalendarEvents);

  // Block of a laid-out event on a canvas `pageWidth` wide.
  struct Block {
    QRectF rect;        // on the canvas; may reach below 1440 (clipped when painted)
    qreal verticalInset = 4;
    int titlePixelSize = 12;
    bool showTimeLine = false;
    bool showLocationLine = false;
  };
  static Block blockGeometry(const EventLayout& layout, qreal pageWidth);
  // Width left for blocks right of the label column; never negative.
  static qreal blockAreaWidth(qreal pageWidth);
  // "10:00–11:30", or "10:00–" without an end.
  static QString blockTimeLine(const Memo& memo);

  // Top of the now line's 10 px band: the minute of `now` − 5.
  static qreal nowLineTop(const DateTime& now);
  // The scroll offset that puts `now` at 30 % of the viewport, clamped to 0..maxScroll.
  static qreal scrollTargetForNow(const DateTime& now, qreal viewportHeight, qreal maxScroll);
  static qreal scrollTargetForMorning(qreal maxScroll);

  // Chains of plain memos: sorted by timestamp; a memo joins the open chain when it is at most
  // 10 whole minutes (truncated) after the chain's latest memo.
  static QList<QList<MemoPtr>> groupMemosByInterval(const QList<MemoPtr>& memos);

  // Secured-text placeholders replaced by "***". Only this form of a memo's text is ever shown on
  // the timeline: what a card elsewhere has revealed stays in that card.
  static QString maskedContent(const QString& content);
  // Text up to the first line break.
  static QString firstLine(const QString& text);
  // The lines after the first, at most two, joined by a line break.
  static QString nextTwoLines(const QString& text);

  // The text beside a single marker: the first masked line; for an empty markdown memo, the
  // first line of its file name.
  static QString markerSummary(const Memo& memo);
  // Hover card: time line ("09:00", or "10:00 – 11:00" with an end), title and body.
  static QString cardTimeLine(const Memo& memo);
  static QString previewTitle(const Memo& memo);
  static QString previewBody(const Memo& memo);
  // Popup: the time line (start and end only for events) and the title with the markdown fallback.
  static QString popupTimeLine(const Memo& memo);
  static QString popupTitle(const Memo& memo, const QString& markdownMemoText);

  // Single marker: left 54, top minute − 6, 24 high; the summary shrinks first so that the row
  // fits the smaller of 240 px and the page's room. Widths are the measured natural widths.
  struct MarkerRow {
    QRectF rect;
    qreal summaryWidth = 0;
  };
  static MarkerRow singleMarkerRow(int minute, qreal kindWidth, qreal timeWidth, qreal summaryWidth,
                                   bool hasMedia, qreal pageWidth);
  // Cluster marker: as wide as its content, but never wider than the page's room.
  static QRectF clusterMarkerRect(int minute, qreal contentWidth, qreal pageWidth);

  // Where a hover card of `cardSize` goes for a view at `target` (window coordinates) in a
  // window `windowWidth` wide: to the right when 216 px or more are left, else above it.
  enum class CardSide { right, above };
  static CardSide hoverCardSide(const QRectF& target, qreal windowWidth);
  static QPointF hoverCardTopLeft(const QRectF& target, const QSizeF& cardSize, qreal windowWidth);

  // `text` laid out in `width` px with `font`, at most `maxLines` lines, the last one cut with an
  // ellipsis when more would follow.
  static QString elideLines(const QString& text, const QFont& font, qreal width, int maxLines);
};
