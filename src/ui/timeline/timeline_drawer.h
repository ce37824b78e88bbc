#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "core/memos/memo.h"
#include "core/base/date_time.h"
#include "ui/timeline/timeline_colors.h"

class MemoListWidget;

// The drawer over the whole timeline page that shows one chain of memos as a read-only memo
// list: a scrim that darkens the page and closes the drawer when tapped, and a panel 75 % of the
// page wide that slides in from the right edge.
class TimelineDrawer : public QWidget {
  Q_OBJECT
 public:
  explicit TimelineDrawer(QWidget* parent = nullptr);

  // 0 closed .. 1 open.
  void setProgress(qreal v);
  qreal progress() const { return progress_; }
  void setMemos(const DateTime& date, const QList<MemoPtr>& memos);
  void setColors(const TimelineColors& colors);

  QWidget* panel() const { return panel_; }
  MemoListWidget* list() const { return list_; }
  // Where the panel lies at progress v in a page `pageWidth` wide.
  static qreal panelWidth(qreal pageWidth);
  static qreal panelLeft(qreal pageWidth, qreal v);

  std::function<void()> onScrimTap;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void placePanel();

  qreal progress_ = 0;
  bool scrimPressed_ = false;
  QWidget* panel_ = nullptr;
  MemoListWidget* list_ = nullptr;
};
