#include "ui/viewers/player_message.h"

#include "ui/kit/message_bar.h"

namespace {
PlayerMessage::Sink& sink() {
  static PlayerMessage::Sink s;
  return s;
}
}  // namespace

void PlayerMessage::show(QWidget* view, const QString& text, int ms) {
  if (sink()) {
    sink()(text, ms);
    return;
  }
  // Every message of these views shows for the bar's standard 4 s.
  Q_UNUSED(ms);
  if (view) MessageBar::show(view, text);
}

void PlayerMessage::setSinkForTest(Sink s) { sink() = std::move(s); }
