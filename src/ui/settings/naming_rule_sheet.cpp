/*
 * Builds the bottom sheet for choosing the download naming rule and keeps its three option rows,
 * the prefix field and the stored settings in step. Option taps go through selectRule() and prefix
 * edits through onPrefixEdited(); both call refresh() first, so the check marks, the custom
 * example and the field's visibility follow the selection, then store through the service and run
 * the onChanged callback. refresh() reopens the sheet while it is visible so its height follows
 * the field appearing or hiding.
 */
#include "ui/settings/naming_rule_sheet.h"

#include <QAbstractButton>
#include <QDebug>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include "core/store/boxwell_service.h"
#include "core/text/ecma_text.h"
#include "ui/dialogs/outside_tap_closer.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/icons/icons.h"
#include "ui/l10n/app_localizations.h"
#include "ui/settings/settings_rows.h"

namespace {

// One rule: icon, title, a monospaced example under it, and a check mark while it is chosen.
class RuleOption : public QAbstractButton {
 public:
  // The rule value is kept as a dynamic property; refresh() compares it with the selected rule to
  // mark the chosen row.
  RuleOption(Icons::Name icon, const QString& rule, const QString& title, QWidget* parent)
      : QAbstractButton(parent), icon_(icon) {
    setText(title);
    setAccessibleName(title);
    setProperty("rule", rule);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setExample(const QString& example) {
    example_ = example;
    update();
  }
  const QString& example() const { return example_; }
  void setSelected(bool selected) {
    selected_ = selected;
    setProperty("selected", selected);
    update();
  }
  QSize sizeHint() const override { return QSize(320, 60); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeColors& c = AppTheme::current();
    paintRowHighlight(p, *this, rect(), 10);
    Icons::paint(p, icon_, QRectF(16, height() / 2.0 - 12, 24, 24), selected_ ? c.primary : c.onSurfaceVariant);
    QFont title = font();
    title.setPixelSize(15);
    title.setBold(selected_);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    const QFontMetrics tm(title), mm(mono);
    const int x = 56;
    // Text starts at 56, past the 24 pixel icon at x 16, and stops 56 pixels before the right
    // edge, leaving room for the check mark drawn at width minus 40.
    const int w = width() - x - 56;
    // Centres title, a 2 pixel gap and the monospaced line as one block; title height 18 and mono
    // height 14 in a 60 pixel row give top = (60 - 18 - 2 - 14) / 2 = 13.
    const int top = (height() - tm.height() - 2 - mm.height()) / 2;
    p.setFont(title);
    p.setPen(c.onSurface);
    p.drawText(QRect(x, top, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(text(), Qt::ElideRight, w));
    p.setFont(mono);
    p.setPen(c.onSurfaceVariant);
    p.drawText(QRect(x, top + tm.height() + 2, w, mm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               mm.elidedText(example_, Qt::ElideRight, w));
    if (selected_) Icons::paint(p, Icons::Name::checkCircle, QRectF(width() - 40, height() / 2.0 - 11, 22, 22), c.primary);
  }

 private:
  Icons::Name icon_;
  QString example_;
  bool selected_ = false;
};

// An unchecked cast, valid only because options_ holds nothing but the RuleOption rows made in the
// constructor.
RuleOption* asOption(QAbstractButton* b) { return static_cast<RuleOption*>(b); }

}  // namespace

NamingRuleSheet::NamingRuleSheet(QWidget* host, const QString& initialRule, std::function<void()> onChanged)
    : BottomSheet(host), selectedRule_(initialRule), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("namingRuleSheet"));
  const AppLocalizations& t = AppLocalizations::of();
  const ThemeColors& c = AppTheme::current();
  auto* column = qobject_cast<QVBoxLayout*>(layout());
  column->setContentsMargins(16, 8, 16, 20);
  column->setSpacing(4);

  // The drag handle, then the title.
  auto* handle = new QWidget(this);
  handle->setFixedSize(36, 4);
  QColor hc = c.onSurfaceVariant;
  // The handle uses the secondary text colour at 30% of that colour's own opacity.
  hc.setAlphaF(hc.alphaF() * 0.3);
  handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(hc.name(QColor::HexArgb)));
  column->addWidget(handle, 0, Qt::AlignHCenter);
  column->addSpacing(8);
  auto* title = new QLabel(t.downloadNamingRule(), this);
  title->setTextFormat(Qt::PlainText);
  QFont tf = title->font();
  tf.setPixelSize(17);
  tf.setBold(true);
  title->setFont(tf);
  title->setContentsMargins(8, 0, 8, 8);
  column->addWidget(title);

  struct Rule {
    Icons::Name icon;
    const char* value;
    QString title;
  };
  // The order fixes the options_ indexes used below, in refresh() and in customExample(): 0 is
  // date, 1 original, 2 custom.
  const Rule rules[] = {{Icons::Name::event, "date", t.dateBased()},
                        {Icons::Name::fileOther, "original", t.originalFilename()},
                        {Icons::Name::edit, "custom", t.customPrefix()}};
  for (const Rule& r : rules) {
    const QString value = QString::fromLatin1(r.value);
    auto* option = new RuleOption(r.icon, value, r.title, this);
    option->setObjectName(QStringLiteral("rule_") + value);
    connect(option, &QAbstractButton::clicked, this, [this, value] { selectRule(value); });
    column->addWidget(option);
    options_.append(option);
  }

  prefix_ = new QLineEdit(this);
  prefix_->setObjectName(QStringLiteral("prefixField"));
  prefix_->setPlaceholderText(t.enterPrefix());
  prefix_->setAccessibleName(t.enterPrefix());
  // Filled before textChanged is connected, so loading the stored prefix neither stores it again
  // nor calls onChanged.
  prefix_->setText(BoxwellService::getDownloadCustomPrefix());
  prefix_->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 6px; padding: 6px 8px; }")
                             .arg(c.outline.name(QColor::HexArgb)));
  connect(prefix_, &QLineEdit::textChanged, this, &NamingRuleSheet::onPrefixEdited);
  column->addWidget(prefix_);

  // The first two examples never change; the custom one depends on the prefix and is set in
  // refresh().
  asOption(options_[0])->setExample(QStringLiteral("IMG_yyyyMMdd_HHmmss"));
  asOption(options_[1])->setExample(QStringLiteral("vacation_photo.jpg"));
  refresh();
}

QString NamingRuleSheet::customExample() const { return asOption(options_[2])->example(); }

void NamingRuleSheet::refresh() {
  for (QAbstractButton* b : options_) asOption(b)->setSelected(b->property("rule").toString() == selectedRule_);
  // The example uses the raw, untrimmed field text, so it can differ from the stored prefix; with
  // nothing typed it starts at the underscore.
  asOption(options_[2])->setExample(prefix_->text() + QStringLiteral("_yyyyMMdd_HHmmss"));
  prefix_->setVisible(selectedRule_ == QLatin1String("custom"));
  if (isVisible()) openOver();  // the sheet takes the height it needs
}

void NamingRuleSheet::selectRule(const QString& rule) {
  // Selection and display change before the write, so when storing fails only a warning is logged,
  // the sheet still shows the tapped rule and onChanged still runs.
  selectedRule_ = rule;
  refresh();
  try {
    BoxwellService::setDownloadNamingRule(rule);
  } catch (const std::exception& e) {
    qWarning() << "[NamingRuleSheet] storing the rule failed:" << e.what();
  }
  if (onChanged_) onChanged_();
}

void NamingRuleSheet::onPrefixEdited(const QString& text) {
  // Runs before the blank check so the example follows every keystroke, including ones that are
  // never stored.
  refresh();
  const QString trimmed = EcmaText::trim(text);
  // A blank prefix is never stored: the stored one stays until something is typed.
  if (trimmed.isEmpty()) return;
  try {
    BoxwellService::setDownloadCustomPrefix(trimmed);
  } catch (const std::exception& e) {
    qWarning() << "[NamingRuleSheet] storing the prefix failed:" << e.what();
    // Unlike selectRule(), a failed write here skips the onChanged callback.
    return;
  }
  if (onChanged_) onChanged_();
}

void NamingRuleSheet::openOver() {
  // The sheet is placed over its parent's top-level window; with no parent it is not opened or
  // moved.
  QWidget* host = parentWidget() ? parentWidget()->window() : nullptr;
  if (!host) return;
  adjustSize();
  const int h = sizeHint().height();
  // Maps the window's bottom edge less the sheet height to screen coordinates, so the sheet spans
  // the window width flush with its bottom; a 600 pixel window and a 250 pixel sheet put its top
  // at window y 350.
  const QPoint bottomLeft = host->mapToGlobal(QPoint(0, host->height() - h));
  setGeometry(QRect(bottomLeft, QSize(host->width(), h)));
  // Only the first call opens it through OutsideTapCloser; later calls from refresh() just resize
  // and move it.
  if (!isVisible()) OutsideTapCloser::open(this);
}
