/*
 * Draws masked secured segments as inline objects in a QTextDocument. A chip's index and label
 * travel as properties of a character format built by format. Once a handler is registered through
 * registerOn, the document layout asks intrinsicSize for the box and then drawObject to paint it;
 * both go through chipSize, so the laid-out space matches the picture. drawObject takes the
 * picture from a process-wide cache keyed on label, font, colours and pixel ratio. On a miss it
 * calls render, which paints fill, lock and label, blurs the whole image and clips it to rounded
 * corners.
 */
#include "ui/cards/secured_chip_object.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QtMath>
#include <vector>

#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"

namespace {

constexpr qreal kRadius = 4;
constexpr qreal kPadX = 4;
constexpr qreal kPadY = 2;
constexpr int kIcon = 14;
constexpr qreal kGap = 4;
constexpr qreal kSigma = 8;

// Across: pad, icon, gap, label, pad. Down: the taller of line height and icon, plus both vertical
// pads, rounded up to whole pixels. With a label advance of 30 and a font height of 17 the chip is
// 4+14+4+30+4 = 56 by 17+4 = 21.
QSizeF chipSize(const QString& label, const QFont& font) {
  const QFontMetricsF fm(font);
  const qreal h = std::max<qreal>(fm.height(), kIcon) + 2 * kPadY;
  return {std::ceil(kPadX + kIcon + kGap + fm.horizontalAdvance(label) + kPadX), std::ceil(h)};
}

// A separable Gaussian blur with clamped edges, so the box keeps its fill up to its corners.
void gaussianBlur(QImage& img, qreal sigma) {
  // A radius of three sigma covers nearly all of the Gaussian's weight; at sigma 16 (8 at pixel
  // ratio 2) that is 48 pixels either side, a 97-tap kernel.
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<float> kernel(2 * radius + 1);
  float sum = 0;
  // Weights are normalised to sum to 1, so a flat region keeps its colour after both passes.
  for (int i = -radius; i <= radius; ++i) sum += kernel[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
  for (float& k : kernel) k /= sum;

  const int w = img.width();
  const int h = img.height();
  // The first pass blurs each row into a float buffer, four channels per pixel; the second pass
  // blurs its columns back into the image, so rounding to bytes happens only once.
  std::vector<float> tmp(static_cast<size_t>(w) * h * 4);
  auto px = [&](int x, int y) { return reinterpret_cast<const QRgb*>(img.constScanLine(y))[x]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int i = -radius; i <= radius; ++i) {
        // Samples past the edge repeat the edge pixel instead of reading transparent ones, which
        // keeps the fill solid into the corners.
        const QRgb c = px(std::clamp(x + i, 0, w - 1), y);
        const float k = kernel[i + radius];
        acc[0] += k * qRed(c), acc[1] += k * qGreen(c), acc[2] += k * qBlue(c), acc[3] += k * qAlpha(c);
      }
      std::copy(acc, acc + 4, &tmp[(static_cast<size_t>(y) * w + x) * 4]);
    }
  for (int y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (int i = -radius; i <= radius; ++i) {
        const float* c = &tmp[(static_cast<size_t>(std::clamp(y + i, 0, h - 1)) * w + x) * 4];
        const float k = kernel[i + radius];
        for (int j = 0; j < 4; ++j) acc[j] += k * c[j];
      }
      auto ch = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); };
      line[x] = qRgba(ch(acc[0]), ch(acc[1]), ch(acc[2]), ch(acc[3]));
    }
  }
}

}  // namespace

SecuredChipObject::SecuredChipObject(QObject* parent) : QObject(parent) {}

void SecuredChipObject::registerOn(QTextDocument* document) {
  // The handler is parented to the document, so it is destroyed with it.
  document->documentLayout()->registerHandler(kObjectType, new SecuredChipObject(document));
}

QTextCharFormat SecuredChipObject::format(int index, const QString& label, const QFont& font) {
  QTextCharFormat f;
  f.setObjectType(kObjectType);
  f.setProperty(kIndexProperty, index);
  f.setProperty(kLabelProperty, label);
  f.setFont(font);
  // Centres the chip vertically on the surrounding text line instead of sitting it on the
  // baseline.
  f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  return f;
}

QSizeF SecuredChipObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format) {
  return chipSize(format.property(kLabelProperty).toString(), format.toCharFormat().font());
}

QPixmap SecuredChipObject::render(const QString& label, const QFont& font, const QColor& fill, const QColor& ink,
                                  qreal dpr, bool blurred) {
  const QSizeF size = chipSize(label, font);
  QImage img((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
  img.setDevicePixelRatio(dpr);
  // Filled before painting so the blur spreads the fill colour, not transparency, into the edges.
  img.fill(fill);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal iconTop = (size.height() - kIcon) / 2;
    p.drawPixmap(QPointF(kPadX, iconTop), Icons::pixmap(Icons::Name::lock, ink, kIcon, dpr));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(kPadX + kIcon + kGap, 0, size.width(), size.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
  }
  // Sigma is applied in device pixels, so it is scaled by the pixel ratio to blur by the same
  // logical amount on every screen.
  if (blurred) gaussianBlur(img, kSigma * dpr);

  // Clip to the rounded corners.
  QPixmap out(img.size());
  out.setDevicePixelRatio(dpr);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), size), kRadius, kRadius);
  // Clipping after the blur keeps the rounded corners crisp; the blurred content never softens the
  // outline.
  p.setClipPath(clip);
  p.drawImage(QPointF(0, 0), img);
  return out;
}

void SecuredChipObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int,
                                   const QTextFormat& format) {
  const ThemeColors& colors = AppTheme::current();
  const QString label = format.property(kLabelProperty).toString();
  const QFont font = format.toCharFormat().font();
  const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  // The chips of every card share a few labels: keep their pictures.
  static QHash<QString, QPixmap> cache;
  // The fill and ink colours are in the key, so a theme switch draws new pictures instead of
  // reusing old ones, and the pixel ratio keeps screens of different density apart.
  const QString key = label + QLatin1Char('|') + font.key() + QLatin1Char('|') + colors.surfaceContainerHighest.name() +
                      colors.onSurface.name() + QLatin1Char('|') + QString::number(dpr);
  auto it = cache.find(key);
  if (it == cache.end()) {
    // Bounded simply: once the cache holds more than 64 pictures it is emptied and refilled on
    // demand.
    if (cache.size() > 64) cache.clear();
    it = cache.insert(key, render(label, font, colors.surfaceContainerHighest, colors.onSurface, dpr));
  }
  // The pixmap carries its pixel ratio, so it is drawn at its logical size at the top left of the
  // laid-out rect.
  painter->drawPixmap(rect.topLeft(), *it);
}
