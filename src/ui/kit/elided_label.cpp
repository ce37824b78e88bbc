/*
 * Draws plain text wrapped into at most maxLines_ lines and ends the last line with an ellipsis
 * when the text goes on. The setters store the text, the limit, the colour or the font and ask for
 * new geometry. heightForWidth and paintEvent both go through the static layOut, which only
 * measures when it has no painter. layOut passes over the text twice: a probe finds where the last
 * allowed line starts and whether text remains after it, and if so the string is rebuilt as the
 * part that fits plus an ellipsis before the final layout.
 */
#include "ui/kit/elided_label.h"

#include <QPainter>
#include <QTextOption>
#include <QtMath>

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy sp = sizePolicy();
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ElidedLabel::setMaxLines(int lines) {
  // Zero or a negative value becomes 1, since layOut needs at least one line to find the last one.
  maxLines_ = std::max(1, lines);
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

void ElidedLabel::setPixelSize(int px, int weight, bool italic) {
  QFont f = font();
  f.setPixelSize(px);
  f.setWeight(static_cast<QFont::Weight>(weight));
  f.setItalic(italic);
  setFont(f);
  updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(text_) + 1, fm.height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

int ElidedLabel::heightForWidth(int width) const {
  // Empty text keeps one line's height. Otherwise the fractional layout height is rounded up: two
  // 15.4 px lines give 30.8, so 31.
  if (text_.isEmpty()) return QFontMetrics(font()).height();
  return qCeil(layOut(nullptr, text_, font(), {}, QPointF(), std::max(1, width), maxLines_));
}

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
  layOut(&p, text_, font(), {}, QPointF(0, 0), width(), maxLines_);
}

qreal ElidedLabel::layOut(QPainter* painter, const QString& input, const QFont& font,
                          const QList<QTextLayout::FormatRange>& formats, QPointF origin, qreal width,
                          int maxLines) {
  // A text layout breaks lines only at line separators; the text's own line breaks count as such
  // (one character for one, so the format ranges keep their offsets).
  QString text = input;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextOption option;
  option.setWrapMode(maxLines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);

  // First find where the last allowed line starts and whether the text goes on past it.
  QString shown = text;
  {
    QTextLayout probe(text, font);
    probe.setTextOption(option);
    probe.setFormats(formats);
    probe.beginLayout();
    int lastStart = -1;
    bool more = false;
    for (int i = 0; i < maxLines; ++i) {
      QTextLine line = probe.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      if (i == maxLines - 1) {
        lastStart = line.textStart();
        // For a single line the probe does not wrap, so overflow shows as a natural width above
        // width: 300 px of text in 200 px gives more = true with lastStart 0.
        more = line.textStart() + line.textLength() < text.size() ||
               line.naturalTextWidth() > width;  // one unbroken line wider than the room
      }
    }
    probe.endLayout();
    // lastStart stays -1 when the text ends before the last allowed line.
    if (more && lastStart >= 0) {
      const QString ellipsis(QChar(0x2026));
      // The rest of the text from lastStart is laid out again in one line of width minus the
      // ellipsis, for example 200 − 12 = 188 px; fit is the number of characters that line holds.
      const qreal room = std::max<qreal>(0, width - QFontMetricsF(font).horizontalAdvance(ellipsis));
      QTextLayout rest(text.mid(lastStart), font);
      QTextOption single;
      single.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      rest.setTextOption(single);
      QList<QTextLayout::FormatRange> shifted;
      // Formats move into the offsets of the rest: a range 25 to 35 with lastStart 30 becomes
      // start 0, length 5, and ranges that end before lastStart are dropped.
      for (QTextLayout::FormatRange r : formats) {
        const int end = r.start + r.length;
        if (end <= lastStart) continue;
        r.start = std::max(0, r.start - lastStart);
        r.length = end - lastStart - r.start;
        shifted.append(r);
      }
      rest.setFormats(shifted);
      rest.beginLayout();
      QTextLine line = rest.createLine();
      int fit = 0;
      if (line.isValid()) {
        line.setLineWidth(room);
        fit = line.textLength();
      }
      rest.endLayout();
      // head keeps all earlier lines plus fit characters of the last one, so lastStart 40 and fit
      // 18 give 58 characters. Trailing spaces and line breaks are then removed so the ellipsis
      // follows the last word.
      QString head = text.left(lastStart + fit);
      while (head.endsWith(QLatin1Char(' ')) || head.endsWith(QChar::LineSeparator)) head.chop(1);
      shown = head + ellipsis;
    }
  }

  QTextLayout layout(shown, font);
  QTextOption drawOption = option;
  drawOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(drawOption);
  layout.setFormats(formats);
  layout.beginLayout();
  qreal y = 0;
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  if (painter) layout.draw(painter, origin);
  return y;
}
