/*
 * Shows one UrlChip per URL in a fixed-height row that scrolls sideways and forwards the chips'
 * taps and dismissals as its own signals. setUrls rebuilds every chip whenever the list differs.
 */
#include "ui/composer/url_chip_row.h"

#include <QHBoxLayout>

#include "ui/composer/url_chip.h"

UrlChipRow::UrlChipRow(QWidget* parent) : QScrollArea(parent) {
  setFixedHeight(kHeight);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setWidgetResizable(true);
  row_ = new QWidget(this);
  row_->setAutoFillBackground(false);
  layout_ = new QHBoxLayout(row_);
  layout_->setContentsMargins(0, 4, 0, 4);
  layout_->setSpacing(8);
  // The trailing stretch keeps the chips packed to the left.
  layout_->addStretch(1);
  setWidget(row_);
  viewport()->setAutoFillBackground(false);
}

void UrlChipRow::setUrls(const QStringList& urls) {
  // An unchanged list keeps the existing chips.
  if (urls == urls_) return;
  urls_ = urls;
  for (UrlChip* chip : std::as_const(chips_)) {
    layout_->removeWidget(chip);
    // Deferred deletion stays valid even if this call comes from a chip's own signal.
    chip->deleteLater();
  }
  chips_.clear();
  for (const QString& url : urls_) {
    auto* chip = new UrlChip(url, row_);
    connect(chip, &UrlChip::tapped, this, &UrlChipRow::chipTapped);
    connect(chip, &UrlChip::dismissed, this, &UrlChipRow::chipDismissed);
    // Inserting at count() - 1 keeps each chip before the stretch, in list order.
    layout_->insertWidget(layout_->count() - 1, chip);
    chips_.append(chip);
  }
}
