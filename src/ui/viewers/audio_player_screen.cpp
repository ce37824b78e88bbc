/*
 * Shows a black full-screen audio viewer: close and download buttons, a music note, the file's
 * display name, a seek slider with position and duration texts, and a round play/pause button. It
 * resolves the stored path to an absolute media path once in the constructor and starts playing
 * right away. Player signals and user actions update position_, duration_, playing_ and ended_ and
 * then call refresh(), the one place that pushes these into the widgets. Closing pauses the player
 * and then either runs onClose or pops the page from the navigator.
 */
#include "ui/viewers/audio_player_screen.h"

#include <QAbstractButton>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/store/path_service.h"
#include "ui/cards/media/audio_player_widget.h"
#include "ui/cards/media/seek_slider.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/media_player.h"
#include "ui/viewers/player_message.h"
#include "ui/viewers/viewer_chrome.h"

namespace {

// A white disc 64 across with the black play or pause sign.
class RoundPlayButton : public QAbstractButton {
 public:
  // The 32 px glyph drawn at 16,16 sits centred in this 64 px disc.
  explicit RoundPlayButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(64, 64);
    setCursor(Qt::PointingHandCursor);
  }
  void setPlaying(bool playing) {
    playing_ = playing;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The disc turns light grey while pressed.
    p.setBrush(isDown() ? QColor(0xdd, 0xdd, 0xdd) : QColor(Qt::white));
    // The half-pixel inset keeps the antialiased edge inside the widget.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    Icons::paint(p, playing_ ? Icons::Name::pause : Icons::Name::play, QRectF(16, 16, 32, 32), Qt::black);
  }

 private:
  bool playing_ = false;
};

// Plain text so times are never read as markup; alpha 179 is about 70 % white.
QLabel* mutedLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setTextFormat(Qt::PlainText);
  QFont f = l->font();
  f.setPixelSize(13);
  l->setFont(f);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, QColor(255, 255, 255, 179));
  l->setPalette(pal);
  return l;
}

}  // namespace

AudioPlayerScreen::AudioPlayerScreen(QString filePath, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), filePath_(std::move(filePath)), onClose_(std::move(onClose)) {
  setObjectName(QStringLiteral("audioViewer"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 24);
  auto* top = new QHBoxLayout();
  QToolButton* close = ViewerChrome::iconButton(this, QStringLiteral("close"), Icons::Name::close, Qt::white);
  connect(close, &QToolButton::clicked, this, &AudioPlayerScreen::closeViewer);
  QToolButton* download = ViewerChrome::iconButton(this, QStringLiteral("download"), Icons::Name::download, Qt::white);
  connect(download, &QToolButton::clicked, this, &AudioPlayerScreen::downloadAudio);
  top->addWidget(close);
  top->addStretch(1);
  top->addWidget(download);
  root->addLayout(top);
  root->addStretch(1);

  auto* note = new QLabel(this);
  note->setObjectName(QStringLiteral("note"));
  // The pixmap is made at the screen's pixel ratio so the note stays sharp.
  note->setPixmap(Icons::pixmap(Icons::Name::musicNote, QColor(255, 255, 255, 200), 96, devicePixelRatioF()));
  note->setAlignment(Qt::AlignCenter);
  root->addWidget(note);
  root->addSpacing(16);
  name_ = new QLabel(displayName(), this);
  name_->setObjectName(QStringLiteral("name"));
  name_->setTextFormat(Qt::PlainText);
  name_->setAlignment(Qt::AlignCenter);
  // Long names wrap across the full row width instead of widening the screen.
  name_->setWordWrap(true);
  name_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  {
    QFont f = name_->font();
    f.setPixelSize(18);
    name_->setFont(f);
    QPalette pal = name_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    name_->setPalette(pal);
    // At most two lines.
    name_->setMaximumHeight(QFontMetrics(f).lineSpacing() * 2 + 2);
  }
  auto* nameRow = new QHBoxLayout();
  nameRow->setContentsMargins(24, 0, 24, 0);
  nameRow->addWidget(name_, 1);
  root->addLayout(nameRow);
  root->addSpacing(16);

  slider_ = new SeekSlider(this);
  slider_->setObjectName(QStringLiteral("position"));
  QColor rest(Qt::white);
  // The unplayed part of the track is white at 30 % opacity.
  rest.setAlphaF(0.3f);
  slider_->setColors(Qt::white, rest);
  connect(slider_, &SeekSlider::moved, this, [this](qint64 ms) {
    // The position is set at once so slider and text follow the drag without waiting for the
    // player's report.
    position_ = ms;
    player_->seek(ms);
    refresh();
  });
  root->addWidget(slider_);
  auto* times = new QHBoxLayout();
  times->setContentsMargins(12, 0, 12, 0);
  positionLabel_ = mutedLabel(this, "positionText");
  durationLabel_ = mutedLabel(this, "durationText");
  times->addWidget(positionLabel_);
  times->addStretch(1);
  times->addWidget(durationLabel_);
  root->addLayout(times);
  root->addSpacing(16);
  auto* playButton = new RoundPlayButton(this);
  playButton->setObjectName(QStringLiteral("playPause"));
  play_ = playButton;
  connect(play_, &QAbstractButton::clicked, this, &AudioPlayerScreen::togglePlayPause);
  root->addWidget(play_, 0, Qt::AlignHCenter);
  root->addStretch(1);

  // The slider handler seeks through player_, so it must exist before any user input is handled.
  player_ = MediaPlayer::create(MediaPlayer::Kind::audio);
  connect(player_.get(), &MediaPlayer::durationChanged, this, [this](qint64 ms) {
    duration_ = ms;
    refresh();
  });
  connect(player_.get(), &MediaPlayer::positionChanged, this, [this](qint64 ms) {
    if (ended_) return;  // a late report after the end must not move the thumb away from 00:00
    position_ = ms;
    refresh();
  });
  connect(player_.get(), &MediaPlayer::playingChanged, this, [this](bool playing) {
    playing_ = playing;
    refresh();
  });
  // The end rewinds the display to 0 and sets ended_, so the next play seeks to the start.
  connect(player_.get(), &MediaPlayer::completed, this, [this] {
    ended_ = true;
    playing_ = false;
    position_ = 0;
    refresh();
  });
  try {
    // A failed resolve is only logged; absolutePath_ then stays empty and startPlaying returns at
    // once.
    absolutePath_ = PathService::resolveMedia(MediaKind::audio, filePath_);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Audio play failed:" << e.what();
  }
  // Puts the initial zero state into slider and labels before any player report arrives.
  refresh();
  startPlaying();
}

AudioPlayerScreen::~AudioPlayerScreen() {
  // Cuts the player's signals from this screen so none reaches the handlers while members are
  // being destroyed.
  if (player_) player_->disconnect(this);
}

void AudioPlayerScreen::closeViewer() {
  // Paused first so the sound stops whichever way the screen is closed.
  if (player_) player_->pause();
  if (onClose_) {
    onClose_();
    return;
  }
  // Without a callback the nearest navigator pops this page; without a navigator nothing happens.
  if (Navigator* nav = Navigator::of(this)) nav->popPage(this);
}

QString AudioPlayerScreen::displayName() const { return ViewerChrome::displayName(filePath_); }
QString AudioPlayerScreen::positionText() const { return AudioPlayerWidget::formatDuration(position_); }
QString AudioPlayerScreen::durationText() const { return AudioPlayerWidget::formatDuration(duration_); }

void AudioPlayerScreen::startPlaying() {
  // No resolved path means nothing to open.
  if (absolutePath_.isEmpty()) return;
  QPointer<AudioPlayerScreen> self(this);
  // The continuation runs in this screen's context; the guarded pointer returns early if the
  // screen was deleted meanwhile.
  player_->open(absolutePath_).then(this, [self](QFuture<void> f) {
    if (!self) return;
    try {
      f.waitForFinished();
    } catch (const std::exception& e) {
      // Only logged: the screen stays with play shown.
      qDebug().noquote() << "Audio play failed:" << e.what();
      return;
    }
    // Falls back to the player's own duration when no durationChanged report has arrived yet.
    if (self->duration_ == 0) self->duration_ = self->player_->duration();
    self->player_->play();
    self->refresh();
  });
}

void AudioPlayerScreen::togglePlayPause() {
  // Only pauses; playing_ changes when the player reports it.
  if (playing_) {
    player_->pause();
    return;
  }
  // No source means opening never took place or failed, so it is tried again.
  if (player_->source().isEmpty()) {
    startPlaying();
    return;
  }
  if (ended_) {
    // After the end the clip starts again from the beginning; after a pause it resumes.
    ended_ = false;
    player_->seek(0);
  }
  player_->play();
}

void AudioPlayerScreen::downloadAudio() {
  // The file at the resolved path is saved under a name the user picks.
  MediaDownload::saveAskingName(this, QStringLiteral("aud"), absolutePath_, MediaDownload::Messages::card);
}

void AudioPlayerScreen::refresh() {
  static_cast<RoundPlayButton*>(play_)->setPlaying(playing_);
  // The maximum is at least 1 so the slider never gets an empty 0..0 range while the duration is
  // unknown.
  slider_->setMaximum(std::max<qint64>(duration_, 1));
  slider_->setValue(position_);
  positionLabel_->setText(positionText());
  durationLabel_->setText(durationText());
}

void AudioPlayerScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The whole screen is painted black beneath the white controls.
  p.fillRect(rect(), Qt::black);
}
