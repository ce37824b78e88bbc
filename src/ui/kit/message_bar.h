#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>

class QTimer;

// The transient message bar: one line of text along the bottom of the window that holds
// `anchor`, shown for a few seconds. A new message replaces the one on screen. The text is
// shown as plain text (it may come from outside).
class MessageBar : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kDisplayMs = 4000;

  // Shows `text` in `anchor`'s window; does nothing without an anchor.
  static MessageBar* show(QWidget* anchor, const QString& text);
  // The same for `durationMs` instead of the default time.
  static MessageBar* show(QWidget* anchor, const QString& text, int durationMs);
  // How long the bar stays up.
  int durationMs() const;

  // The bar on screen in `anchor`'s window, or nullptr.
  static MessageBar* current(const QWidget* anchor);

  // Hides the bar `ms` from now instead of after the standard time.
  void hideAfter(int ms);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit MessageBar(QWidget* window);
  void place();

  QTimer* hideTimer_;
};
