#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/memos/memo.h"
#include "core/base/date_time.h"
#include "ui/timeline/timeline_colors.h"
#include "ui/kit/view_env.h"

class QScrollArea;
class QVariantAnimation;
class TimelineAllDayBand;
class TimelineCanvas;
class TimelineDrawer;
class TimelineHoverPreview;
class TimelinePreviewPopup;

// The 24-hour timeline of the chosen day. Rebuilt with new fields by the main window; every
// rebuild reads the day again from the store (nothing is cached). The all-day band sits above a
// vertically scrolling 1440 px canvas; the chain drawer lies over both.
class TimelineViewWidget : public QWidget {
  Q_OBJECT
 public:
  struct Fields {
    DateTime date;
    bool showCalendarEvents = true;
  };

  explicit TimelineViewWidget(QWidget* parent = nullptr, ViewEnv env = {});
  ~TimelineViewWidget() override;

  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  // Reads the day again and refreshes every layer.
  void rebuild();

  // Whether the clock's local date, read now, is the day shown.
  bool isToday() const;
  // The time the page was last refreshed with (every 60 s).
  const DateTime& now() const { return now_; }

  // The drawer's chain (none when closed) and its animation value, 0 closed .. 1 open.
  const std::optional<QList<MemoPtr>>& drawerMemos() const { return drawerMemos_; }
  qreal drawerProgress() const;
  void openDrawer(const QList<MemoPtr>& chain);
  void closeDrawer();

  // Opens the tap popup for `memo`.
  void showPreviewPopup(const MemoPtr& memo);
  TimelinePreviewPopup* previewPopup() const;

  TimelineCanvas* canvas() const { return canvas_; }
  TimelineAllDayBand* allDayBand() const { return band_; }
  QScrollArea* scrollArea() const { return scroll_; }
  TimelineDrawer* drawer() const { return drawer_; }
  TimelineHoverPreview* hoverPreview() const { return hover_; }

 protected:
  void showEvent(QShowEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;

 private:
  void scheduleTick();
  void scrollToNow(bool animate = true);
  void scrollToMorning();
  void scrollTo(qreal target, bool animate);
  bool hasScrollPosition() const;
  void applyColors();
  void resetDrawer();

  ViewEnv env_;
  Fields fields_;
  DateTime now_;
  bool firstShown_ = false;
  TimelineColors colors_;

  TimelineAllDayBand* band_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  TimelineCanvas* canvas_ = nullptr;
  TimelineDrawer* drawer_ = nullptr;
  TimelineHoverPreview* hover_ = nullptr;
  QVariantAnimation* drawerAnim_ = nullptr;
  QVariantAnimation* scrollAnim_ = nullptr;
  QPointer<TimelinePreviewPopup> popup_;

  std::optional<QList<MemoPtr>> drawerMemos_;
  bool closing_ = false;
};
