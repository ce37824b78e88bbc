#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>

#include "core/memos/memo.h"
#include "ui/timeline/timeline_colors.h"
#include "ui/kit/view_env.h"

class QWidget;
class TimelineHoverCard;

// The hover card logic of the timeline's markers, blocks and chips: 400 ms after the pointer
// comes to rest on one, its card appears beside it (right when there is room, else above) and
// follows it while the canvas scrolls; leaving the view or removing it hides the card.
class TimelineHoverPreview : public QObject {
  Q_OBJECT
 public:
  // `host`: the view whose window holds the card.
  TimelineHoverPreview(QWidget* host, ViewEnv env);
  ~TimelineHoverPreview() override;

  // The pointer entered the view of `memo`; `target` tells where that view is in window
  // coordinates (an empty rectangle while it is not laid out).
  void enter(const MemoPtr& memo, std::function<QRectF()> target);
  // The pointer left the view, or the view went away.
  void exit();
  // The view moved (scrolling): the card follows it, and hides while it has no box.
  void reposition();
  void setColors(const TimelineColors& colors) { colors_ = colors; }

  TimelineHoverCard* card() const;
  bool pending() const { return pending_; }

 private:
  void showOverlay();
  void hideOverlay();

  QPointer<QWidget> host_;
  ViewEnv env_;
  TimelineColors colors_;
  MemoPtr memo_;
  std::function<QRectF()> target_;
  QPointer<TimelineHoverCard> card_;
  quint64 generation_ = 0;
  bool pending_ = false;
};
