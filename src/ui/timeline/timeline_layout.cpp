/*
 * Geometry and text helpers for the timeline, where each minute of the local day is one canvas
 * pixel. Memos are split into plain memos, timed events and all-day events, and plain memos are
 * grouped into chains by the time gap between them. Blocks and markers get their rectangles from
 * minutes and the page width. Hover-card placement, scroll targets and the masked preview texts
 * are computed here as well. Every time of day is read in local time.
 */
#include "ui/timeline/timeline_layout.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>

#include "ui/timeline/event_layout.h"

namespace {

// Zero-pads to two digits: 9 becomes "09".
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

int TimelineLayout::minuteOfDay(const DateTime& t) {
  const DateTime::Fields f = t.toLocal().fields();
  // The time is converted to local first. For example, 09:05 gives 545, its y position on the
  // canvas.
  return f.hour * 60 + f.minute;
}

QString TimelineLayout::timeText(const DateTime& t) {
  const DateTime::Fields f = t.toLocal().fields();
  return twoDigits(f.hour) + QLatin1Char(':') + twoDigits(f.minute);
}

QString TimelineLayout::hourLabel(int hour) { return twoDigits(hour) + QStringLiteral(":00"); }

bool TimelineLayout::isAllDayEvent(const Memo& memo) {
  // Only a calendar event that has an end time can be all-day.
  if (!memo.calendarEventId || !memo.eventEndTime) return false;
  const DateTime::Fields s = memo.timestamp.toLocal().fields();
  const DateTime::Fields e = memo.eventEndTime->toLocal().fields();
  // Both ends must fall on local midnight. An event from 00:00 to 09:00 stays a timed event.
  return s.hour == 0 && s.minute == 0 && e.hour == 0 && e.minute == 0;
}

TimelineLayout::DaySplit TimelineLayout::splitDay(const QList<MemoPtr>& memos, bool showCalendarEvents) {
  DaySplit split;
  for (const MemoPtr& m : memos) {
    if (!m) continue;
    // Null entries are skipped. Plain memos are always kept, while events are dropped entirely
    // when showCalendarEvents is false.
    if (!isEvent(*m)) {
      split.plain.append(m);
    } else if (showCalendarEvents) {
      (isAllDayEvent(*m) ? split.allDay : split.events).append(m);
    }
  }
  return split;
}

qreal TimelineLayout::blockAreaWidth(qreal pageWidth) {
  // This is never negative, so a page narrower than both margins gives 0.
  return std::max<qreal>(0, pageWidth - kContentLeft - kRightMargin);
}

TimelineLayout::Block TimelineLayout::blockGeometry(const EventLayout& layout, qreal pageWidth) {
  const qreal w = blockAreaWidth(pageWidth);
  // A column count below 1 is treated as 1, so the division below never divides by zero.
  const int c = std::max(1, layout.columnCount);
  // The height is the duration in minutes, raised to kMinBlockHeight and capped at the canvas
  // height.
  const qreal h = std::clamp<qreal>(layout.endMinutes - layout.startMinutes, kMinBlockHeight, kCanvasHeight);
  Block b;
  // Columns share the block area equally, and 2 px is taken off each as a gap. For example, with w
  // 600 and 3 columns, column 1 starts at kContentLeft + 200 and is 198 px wide.
  b.rect = QRectF(kContentLeft + layout.column * w / c, layout.startMinutes, std::max<qreal>(0, w / c - 2), h);
  // A 30-minute event (h 30) is not small and gets the 12 px title. It shows no time line, which
  // needs more than 30 px. A location line needs more than 44 px.
  const bool small = h < 28;
  b.verticalInset = small ? 1 : 4;
  b.titlePixelSize = small ? 10 : 12;
  b.showTimeLine = h > 30;
  b.showLocationLine = layout.memo && layout.memo->eventLocation && h > 44;
  return b;
}

QString TimelineLayout::blockTimeLine(const Memo& memo) {
  // With no end time, the text ends in the dash, as in "09:00–".
  QString s = timeText(memo.timestamp) + QChar(0x2013);
  if (memo.eventEndTime) s += timeText(*memo.eventEndTime);
  return s;
}

// For example, 10:00 gives a top of 595.
qreal TimelineLayout::nowLineTop(const DateTime& now) { return minuteOfDay(now) - 5; }

qreal TimelineLayout::scrollTargetForNow(const DateTime& now, qreal viewportHeight, qreal maxScroll) {
  const DateTime::Fields f = now.toLocal().fields();
  // Places now 30 % down the viewport. For example, at 10:30 with a 400 px viewport the target is
  // 630 − 120 = 510. It is then clamped to 0..maxScroll, and a negative maxScroll counts as 0.
  const qreal target = (f.hour + f.minute / 60.0) * 60.0 - 0.3 * viewportHeight;
  return std::clamp<qreal>(target, 0, std::max<qreal>(0, maxScroll));
}

qreal TimelineLayout::scrollTargetForMorning(qreal maxScroll) {
  return std::clamp<qreal>(kMorningScroll, 0, std::max<qreal>(0, maxScroll));
}

QList<QList<MemoPtr>> TimelineLayout::groupMemosByInterval(const QList<MemoPtr>& memos) {
  QList<MemoPtr> sorted;
  sorted.reserve(memos.size());
  for (const MemoPtr& m : memos) {
    if (m) sorted.append(m);
  }
  // A stable sort keeps memos with equal timestamps in their input order.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const MemoPtr& a, const MemoPtr& b) { return a->timestamp.isBefore(b->timestamp); });
  QList<QList<MemoPtr>> chains;
  for (const MemoPtr& m : sorted) {
    if (!chains.isEmpty()) {
      // Each gap is measured from the chain's latest memo. A chain keeps growing while every step
      // stays within kChainGapMinutes, however long it runs overall.
      const MemoPtr& last = chains.last().last();
      const int64_t gapUs = m->timestamp.microsecondsSinceEpoch() - last->timestamp.microsecondsSinceEpoch();
      // Integer division drops the seconds, so a gap of kChainGapMinutes minutes and 59 seconds
      // still joins the chain.
      if (gapUs / 60'000'000 <= kChainGapMinutes) {
        chains.last().append(m);
        continue;
      }
    }
    chains.append(QList<MemoPtr>{m});
  }
  return chains;
}

QString TimelineLayout::maskedContent(const QString& content) {
  // The expression is compiled once and reused across calls.
  static const QRegularExpression placeholder(QStringLiteral("\\{\\{SECURED:[0-9]+\\}\\}"));
  QString masked = content;
  masked.replace(placeholder, QStringLiteral("***"));
  return masked;
}

QString TimelineLayout::firstLine(const QString& text) {
  const qsizetype nl = text.indexOf(QLatin1Char('\n'));
  return nl < 0 ? text : text.left(nl);
}

QString TimelineLayout::nextTwoLines(const QString& text) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  return lines.mid(1, 2).join(QLatin1Char('\n'));
}

QString TimelineLayout::markerSummary(const Memo& memo) {
  if (!memo.content.isEmpty()) return firstLine(maskedContent(memo.content));
  if (memo.mdFilePath) {
    const QString& path = *memo.mdFilePath;
    // A memo without content falls back to the file name, so "notes/plan.md" gives "plan.md". When
    // there is no slash, lastIndexOf gives −1, so the whole path is kept.
    return firstLine(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
  }
  return QString();
}

QString TimelineLayout::cardTimeLine(const Memo& memo) {
  QString s = timeText(memo.timestamp);
  if (memo.eventEndTime) s += QStringLiteral(" \u2013 ") + timeText(*memo.eventEndTime);
  return s;
}

QString TimelineLayout::previewTitle(const Memo& memo) { return firstLine(maskedContent(memo.content)); }

QString TimelineLayout::previewBody(const Memo& memo) { return nextTwoLines(maskedContent(memo.content)); }

QString TimelineLayout::popupTimeLine(const Memo& memo) {
  // Events show their start–end range, while plain memos show only their start time.
  return isEvent(memo) ? cardTimeLine(memo) : timeText(memo.timestamp);
}

QString TimelineLayout::popupTitle(const Memo& memo, const QString& markdownMemoText) {
  const QString title = previewTitle(memo);
  // The caller's text is used only for markdown-file memos whose content yields no title.
  if (title.isEmpty() && memo.mdFilePath) return markdownMemoText;
  return title;
}

TimelineLayout::MarkerRow TimelineLayout::singleMarkerRow(int minute, qreal kindWidth, qreal timeWidth,
                                                          qreal summaryWidth, bool hasMedia, qreal pageWidth) {
  const qreal maxWidth = std::clamp<qreal>(pageWidth - kContentLeft, 0, kMarkerMaxWidth);
  // The fixed parts are the kind, a 6 px gap, the time and another 6 px gap, plus 14 px when there
  // is media. Example: maxWidth 300, kind 10, time 30 and no media give fixed 52. A 400 px summary
  // is cut to 248, and the row is 300 px wide.
  const qreal fixed = kindWidth + 6 + timeWidth + 6 + (hasMedia ? 4 + 10 : 0);
  MarkerRow row;
  row.summaryWidth = std::clamp<qreal>(maxWidth - fixed, 0, std::max<qreal>(0, summaryWidth));
  // The row's top sits 6 px above the memo's minute.
  row.rect = QRectF(kContentLeft, minute - 6, std::min(maxWidth, fixed + row.summaryWidth), kMarkerHeight);
  return row;
}

QRectF TimelineLayout::clusterMarkerRect(int minute, qreal contentWidth, qreal pageWidth) {
  const qreal room = std::max<qreal>(0, pageWidth - kContentLeft);
  return QRectF(kContentLeft, minute - 6, std::clamp<qreal>(contentWidth, 0, room), kMarkerHeight);
}

TimelineLayout::CardSide TimelineLayout::hoverCardSide(const QRectF& target, qreal windowWidth) {
  const qreal room = windowWidth - (target.left() + target.width());
  // Uses the right side when the space from the target's right edge to the window edge reaches
  // kHoverCardRoomRight. Otherwise the card goes above.
  return room >= kHoverCardRoomRight ? CardSide::right : CardSide::above;
}

QPointF TimelineLayout::hoverCardTopLeft(const QRectF& target, const QSizeF& cardSize, qreal windowWidth) {
  if (hoverCardSide(target, windowWidth) == CardSide::right) {
    // On the right the card is 8 px from the target and centred on it vertically. Above, it is
    // centred horizontally and 4 px clear.
    return QPointF(target.right() + 8, target.center().y() - cardSize.height() / 2);
  }
  return QPointF(target.center().x() - cardSize.width() / 2, target.top() - 4 - cardSize.height());
}

QString TimelineLayout::elideLines(const QString& text, const QFont& font, qreal width, int maxLines) {
  // Empty text, or a maxLines of zero or less, gives an empty string.
  if (text.isEmpty() || maxLines <= 0) return QString();
  const QFontMetricsF fm(font);
  // The width is kept at 1 or more, so the text layout never gets a zero width.
  const qreal w = std::max<qreal>(1, width);
  QStringList out;
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  for (qsizetype p = 0; p < paragraphs.size() && out.size() < maxLines; ++p) {
    const QString& para = paragraphs[p];
    QTextLayout layout(para, font);
    layout.beginLayout();
    QList<QPair<int, int>> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(w);
      lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    // An empty paragraph still takes one blank line, so blank lines count toward maxLines.
    if (lines.isEmpty()) lines.append({0, 0});
    for (qsizetype i = 0; i < lines.size(); ++i) {
      // Example with maxLines 2 and the text "a\nb\nc": "a" is added first. At "b" the last
      // allowed line is reached and more text follows, so the result is "a\nb…".
      const bool lastAllowed = out.size() + 1 == maxLines;
      const bool moreFollows = i + 1 < lines.size() || p + 1 < paragraphs.size();
      if (lastAllowed && moreFollows) {
        // The rest of the text goes on this last line, cut with an ellipsis.
        QString rest = para.mid(lines[i].first);
        // When later paragraphs are dropped, the added ellipsis marks the cut even if this line
        // itself fits.
        if (p + 1 < paragraphs.size() && i + 1 >= lines.size()) rest += QChar(0x2026);
        out.append(fm.elidedText(rest, Qt::ElideRight, w));
        return out.join(QLatin1Char('\n'));
      }
      // Wrapped lines that fit are trimmed of the spaces left at the wrap.
      out.append(para.mid(lines[i].first, lines[i].second).trimmed());
      if (out.size() == maxLines) break;
    }
  }
  return out.join(QLatin1Char('\n'));
}
