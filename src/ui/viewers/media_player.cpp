/*
 * Creates players through a factory that a test can install, falling back to the Qt Multimedia
 * player.
 */
#include "ui/viewers/media_player.h"

#include "ui/viewers/qt_media_player.h"

namespace {
MediaPlayer::Factory& factory() {
  static MediaPlayer::Factory f;
  return f;
}
}  // namespace

std::unique_ptr<MediaPlayer> MediaPlayer::create(Kind kind) {
  // An empty factory, the default, means the Qt player.
  if (factory()) return factory()(kind);
  return std::make_unique<QtMediaPlayer>(kind);
}

void MediaPlayer::setFactoryForTest(Factory f) { factory() = std::move(f); }
