#pragma once

#include <QRectF>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// The row above the pager: the Memos and Timeline tabs and the Events switch.
class TimelinePageIndicator : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    int currentPage = 0;                          // 0 Memos, 1 Timeline
    std::function<void(int)> onPageSelected;
    bool showEvents = true;
    std::function<void(bool)> onShowEventsChanged;
  };

  explicit TimelinePageIndicator(QWidget* parent = nullptr);

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // Hit areas, for the pointer and for tests.
  QRectF tabRect(int page) const;
  QRectF eventsSwitchRect() const;
  // How selected a tab is drawn now, 0..1 (animates over 200 ms).
  qreal selection(int page) const { return progress_[page == 1 ? 1 : 0]; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  qreal tabWidth(int page) const;
  QString tabLabel(int page) const;

  Fields fields_;
  qreal progress_[2] = {1.0, 0.0};
  QVariantAnimation* anims_[2] = {nullptr, nullptr};
};
