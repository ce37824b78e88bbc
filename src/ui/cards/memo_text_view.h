#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class DelayScheduler;
class MemoCardState;
class QMenu;
class QTextBrowser;

// The text body of a memo card: secured segments as masked chips, links and hashtags.
// It reads the memo, the revealed things and the callbacks from the card's state.
//
// A text without secured placeholders is selectable, its web addresses and hashtags links. A text
// with placeholders is not selectable: each placeholder is a blurred chip until the user reveals it
// (SecurityService::authenticate, then decryptText), and then its plain text, which a long press
// copies (marked as a secret on the clipboard). Revealed texts are kept only in the card's
// MemoCardState; this view redraws whenever that changes.
//
// Mouse events the view does not use (a press beside every link and chip of a secured text, a
// right click without a selection, the wheel) go on to the card.
class MemoTextView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLongPressMs = 500;
  static constexpr int kCopiedMessageMs = 1000;

  explicit MemoTextView(MemoCardState* card, QWidget* parent = nullptr);
  ~MemoTextView() override;

  // The text drawn: the memo's content unless set otherwise (an event body shows its description).
  void setSourceText(const QString& text);
  QString sourceText() const;

  // Whether the text is drawn as a secured body (chips, not selectable).
  bool isSecuredBody() const { return secured_; }
  // What a reader can see: the text with every chip as U+FFFC.
  QString displayedText() const;

  // Where chip `segment` (-1: a placeholder without a usable index) or the first occurrence of
  // `text` starts (its part on the first line it covers), in this view's coordinates; empty when absent.
  QRect chipRect(int segment) const;
  QRect textRect(const QString& text) const;

  // What taps do, also callable directly.
  void revealSegment(int segment);
  void openHashtag(const QString& tag);
  static bool launchUrl(const QString& url);
  void copyRevealedSegment(int segment);

  // The masked label of segment k: its cipher length / 8 (2 to 10) characters, 3 when the memo has no
  // entry k; the mask text, then the fill character.
  static QString chipLabel(std::optional<int> segment, const QStringList& encryptedSegments);

  // The selection menu rule of a card's selectable texts: no Copy entry while the card holds
  // revealed segments.
  static void dropCopyWhileRevealed(QMenu* menu, const MemoCardState* card);

  // Test seams: the long-press timer and the browser.
  void setScheduler(DelayScheduler* scheduler);
  static void setUrlOpener(std::function<bool(const QUrl&)> opener);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Action {
    bool hashtag = false;
    QString text;
  };

  void rebuild();
  void appendLinkSpans(const QString& piece);
  void activate(int action);
  void pressAt(const QPoint& surfacePos);
  void releaseAt(const QPoint& surfacePos);
  int chipAt(const QPoint& surfacePos) const;
  std::optional<int> revealedAt(const QPoint& surfacePos) const;
  bool takesPressAt(const QPoint& surfacePos) const;
  void showSelectionMenu(const QPoint& surfacePos, const QPoint& globalPos);
  void fitHeight();
  DelayScheduler& scheduler() const;

  QPointer<MemoCardState> card_;
  std::optional<QString> sourceText_;
  QTextBrowser* surface_ = nullptr;
  std::vector<Action> actions_;
  bool secured_ = false;
  int pressedChip_ = -2;
  long pressSerial_ = 0;
  DelayScheduler* scheduler_ = nullptr;
};
