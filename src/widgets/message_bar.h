#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// The transient message bar: one short text at the foot of the window of `view`, gone after its
// duration; a newer message replaces the one shown. Text is shown as plain text.
class MessageBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStandardDurationMs = 4000;

  // Shows `text` over the window that holds `view` (nothing when `view` is null).
  static void show(QWidget* view, const QString& text, int durationMs = kStandardDurationMs);

  // Tests: every message goes to `sink` as well (empty: none).
  static void setSinkForTest(std::function<void(const QString& text, int durationMs)> sink);

  QString text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  MessageBar(QWidget* window, const QString& text, int durationMs);
  void place();

  QString text_;
};
