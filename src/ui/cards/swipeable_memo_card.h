#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/memos/memo.h"
#include "ui/viewers/side_panel_content.h"
#include "core/base/date_time.h"

class MemoCardState;
class QMenu;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

// One memo of the day list: a face that swipes right to quote and left to uncover a delete
// strip, a right-click menu (Edit, Quote, Send to Web, Delete) and the memo's content sections.
// The list owns the swipe state of all cards (which one is open) and hands it down on every
// rebuild through setFields(); the card tells the list through its callbacks.
class SwipeableMemoCard : public QWidget {
  Q_OBJECT
 public:
  // The face's horizontal offset stays within these limits (logical pixels).
  static constexpr double kMinOffset = -60;
  static constexpr double kMaxOffset = 80;
  // A release beyond this (to the right) quotes; below kOpenThreshold it opens the strip.
  static constexpr double kQuoteThreshold = 40;
  static constexpr double kOpenThreshold = -30;
  static constexpr int kStripWidth = 60;
  static constexpr int kSlideMs = 150;

  struct Fields {
    MemoPtr memo;
    bool isHighlighted = false;
    // The list's highlight colour animation; while highlighted the face follows its value.
    QVariantAnimation* highlightAnimation = nullptr;
    bool isSwipeOpen = false;
    int swipeResetCounter = 0;
    bool readOnly = false;
    std::function<void()> onSwipeOpen;
    std::function<void()> onSwipeClose;
    std::function<void()> onDelete;
    std::function<void()> onQuote;
    std::function<void()> onEdit;  // empty: the menu offers no Edit (calendar-event memos)
    std::function<void(DateTime day, QString memoId)> onQuoteNavigate;
    std::function<void(SidePanelContentPtr)> onOpenMedia;
  };

  // What a release does at a given offset.
  enum class DragEnd { quote, close, open };
  static DragEnd dragEndAction(double offset);
  static double clampOffset(double offset);

  // The right-click menu's entries, in order.
  enum class MenuItem { edit, quote, sendToWeb, delete_ };
  static QList<MenuItem> menuItems(bool canEdit, bool webConnected);

  // A memo filed under the day it was written on (date and timestamp on one local day).
  static bool isSameDay(const Memo& memo);
  // "HH:mm" of the timestamp for a same-day memo, else "yyyy.MM.dd HH:mm" of createdAt; local.
  static QString timeText(const Memo& memo);

  // Desktop platforms have no haptic engine; tests and platforms that do set this.
  static void setLightImpactHandler(std::function<void()> handler);

  explicit SwipeableMemoCard(Fields fields, QWidget* parent = nullptr);
  ~SwipeableMemoCard() override;

  // The list rebuilt the card: follows the open-swipe flag, snaps back a card that is no longer
  // open, forgets revealed things when the reset counter changed, and rebuilds the content when
  // the memo's stored form changed.
  void setFields(Fields fields);
  const Fields& fields() const { return fields_; }

  MemoCardState* cardState() const { return state_; }
  double dragOffset() const { return offset_; }
  QWidget* face() const { return face_; }
  QWidget* content() const { return content_; }
  QToolButton* deleteStrip() const { return strip_; }

  // The gesture steps, also driven by the face's mouse events.
  void dragUpdate(double dx);
  void dragEnd();

  // The right-click menu for the current state (nullptr in readOnly). The caller owns it.
  QMenu* createContextMenu();
  void sendToWeb();

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void buildContent();
  void followHighlight();
  void setOffset(double offset, bool animated);
  void placeLayers();
  void paintFace();
  void applyColors();
  void showContextMenuAt(const QPoint& globalPos);

  Fields fields_;
  MemoCardState* state_;
  QWidget* face_;
  QWidget* content_ = nullptr;
  QVBoxLayout* faceLayout_;
  QToolButton* strip_;
  QVariantAnimation* slide_;
  QPointer<QVariantAnimation> watchedHighlight_;
  double offset_ = 0;       // the logical offset (state)
  double shownOffset_ = 0;  // where the face is drawn now (animated towards offset_)

  // Mouse gesture on the face.
  bool pressed_ = false;
  bool dragging_ = false;
  QPointF pressPos_;
  QPointF lastPos_;
};
