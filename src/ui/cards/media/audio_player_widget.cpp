/*
 * Builds an audio row for a memo card and drives one MediaPlayer through it. The constructor
 * stacks the plain controls and a SecuredLockRow, shows the one isVeiled calls for, and wires the
 * player's duration, position, playing and completed signals into four fields; redraw() copies
 * those onto the button, the slider and the remaining-time label. A click on the play button goes
 * through togglePlayPause, which resolves the stored path, opens the player asynchronously and
 * then plays; slider moves go through seekTo. Two flags carry state between these calls: starting_
 * blocks a second open while one is pending, and completed_ makes the next play start from zero.
 */
#include "ui/cards/media/audio_player_widget.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedLayout>
#include <QToolButton>

#include "ui/l10n/app_localizations.h"
#include "core/store/path_service.h"
#include "core/base/futures.h"
#include "ui/kit/icons/icons.h"
#include "ui/kit/app_theme.h"
#include "ui/kit/long_press_filter.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/media_player.h"
#include "ui/viewers/player_message.h"
#include "ui/cards/media/secured_lock_row.h"
#include "ui/cards/media/seek_slider.h"

namespace {

// The round play/pause button: a 36 px circle in the on-surface colour, the icon in the
// surface colour at 20.
class PlayPauseButton : public QToolButton {
 public:
  // The fixed 36 by 36 size matches the circle drawn in paintEvent, so the ellipse fills the whole
  // button.
  explicit PlayPauseButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("playPause"));
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
  }
  // Repaints only on a real change; redraw calls this on every position tick, and the early return
  // keeps those ticks from repainting the button.
  void setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    update();
  }
  bool playing() const { return playing_; }

 protected:
  // Draws everything itself instead of QToolButton's icon and text: the circle at full size, then
  // the glyph inset by 8 on each side (8 + 20 + 8 = 36).
  void paintEvent(QPaintEvent*) override {
    const ThemeColors& t = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(t.onSurface);
    p.drawEllipse(QRectF(0, 0, 36, 36));
    Icons::paint(p, playing_ ? Icons::Name::pause : Icons::Name::play, QRectF(8, 8, 20, 20), t.surface);
  }

 private:
  bool playing_ = false;
};

// The open-in-full and menu buttons both come from here, so they take the same 32 px of room in
// the row.
QToolButton* smallButton(QWidget* parent, const QString& name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setFixedSize(32, 32);
  b->setIconSize(QSize(18, 18));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

AudioPlayerWidget::AudioPlayerWidget(QString audioPath, bool secured, bool revealed, QWidget* parent,
                                     DelayScheduler* scheduler)
    : QWidget(parent), audioPath_(std::move(audioPath)), secured_(secured), revealed_(revealed) {
  setObjectName(QStringLiteral("audioPlayer"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  const ThemeColors& t = AppTheme::current();

  // The stack is the first item of the outer layout; setVeil finds it again through
  // layout()->itemAt(0), so nothing may be added to outer before it.
  auto* stack = new QStackedLayout();
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(12, 8, 12, 8);
  outer->addLayout(stack);

  plainRow_ = new QWidget(this);
  auto* row = new QHBoxLayout(plainRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* play = new PlayPauseButton(plainRow_);
  playButton_ = play;
  row->addWidget(playButton_);
  row->addSpacing(12);
  slider_ = new SeekSlider(plainRow_);
  row->addWidget(slider_, 1);
  row->addSpacing(8);
  remaining_ = new QLabel(plainRow_);
  remaining_->setObjectName(QStringLiteral("remaining"));
  remaining_->setTextFormat(Qt::PlainText);
  // Mouse events pass through the label to the widgets beneath it, so a press on the time text is
  // not swallowed.
  remaining_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont small = remaining_->font();
  small.setPixelSize(12);
  remaining_->setFont(small);
  QPalette pal = remaining_->palette();
  // Falls back to the plain on-surface colour when the theme has no variant colour.
  pal.setColor(QPalette::WindowText, t.onSurfaceVariant.isValid() ? t.onSurfaceVariant : t.onSurface);
  remaining_->setPalette(pal);
  row->addWidget(remaining_);
  openButton_ = smallButton(plainRow_, QStringLiteral("openInFull"));
  openButton_->setIcon(Icons::icon(Icons::Name::openInFull, t.onSurface, 18));
  // Hidden until setOnOpenMedia installs a callback.
  openButton_->setVisible(false);
  row->addWidget(openButton_);
  menuButton_ = smallButton(plainRow_, QStringLiteral("more"));
  menuButton_->setIcon(Icons::icon(Icons::Name::moreVert, t.onSurface, 18));
  menuButton_->setPopupMode(QToolButton::InstantPopup);
  // Hides the menu arrow, so the button shows only its icon.
  menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* menu = new QMenu(menuButton_);
  menu->setPalette(AppTheme::menuPalette(t));
  QAction* download = menu->addAction(Icons::icon(Icons::Name::download, t.onSurface, 24),
                                      AppLocalizations::of().download());
  download->setObjectName(QStringLiteral("download"));
  // changeEvent finds the action again by this object name to retranslate it.
  download->setData(QStringLiteral("download"));
  connect(download, &QAction::triggered, this, &AudioPlayerWidget::downloadAudio);
  menuButton_->setMenu(menu);
  row->addWidget(menuButton_);
  stack->addWidget(plainRow_);

  lockRow_ = new SecuredLockRow(this);
  stack->addWidget(lockRow_);

  connect(playButton_, &QToolButton::clicked, this, &AudioPlayerWidget::togglePlayPause);
  connect(slider_, &SeekSlider::moved, this, &AudioPlayerWidget::seekTo);
  // The callback is read at click time, so one installed after construction is used.
  connect(openButton_, &QToolButton::clicked, this, [this] {
    if (onOpenMedia_) onOpenMedia_(SidePanelContent::audio(audioPath_));
  });

  press_ = new LongPressFilter(this, scheduler);
  // A tap on the row does something only while veiled; unveiled, the buttons and the slider handle
  // their own clicks.
  press_->onTap = [this](QPoint) {
    if (isVeiled() && onSecuredTap) onSecuredTap();
  };
  press_->onLongPress = [this](QPoint global) {
    if (onLongPressStart) onLongPressStart(global);
  };

  // One player for the row's whole life; its handlers are this row's, so they end with it.
  player_ = MediaPlayer::create(MediaPlayer::Kind::audio);
  connect(player_.get(), &MediaPlayer::durationChanged, this, [this](qint64 ms) {
    duration_ = ms;
    redraw();
  });
  connect(player_.get(), &MediaPlayer::positionChanged, this, [this](qint64 ms) {
    position_ = ms;
    redraw();
  });
  connect(player_.get(), &MediaPlayer::playingChanged, this, [this](bool playing) {
    isPlaying_ = playing;
    redraw();
  });
  // At the end the shown position goes back to 0 and completed_ is set, so the next
  // togglePlayPause seeks to 0 before playing.
  connect(player_.get(), &MediaPlayer::completed, this, [this] {
    isPlaying_ = false;
    position_ = 0;
    completed_ = true;
    redraw();
  });

  // The initial row follows the veil given to the constructor; setVeil switches it later.
  stack->setCurrentWidget(isVeiled() ? lockRow_ : plainRow_);
  redraw();
}

// Disconnecting first means a signal that pause() emits no longer reaches this widget's handlers
// while it is being destroyed; the unique_ptr frees the player afterwards.
AudioPlayerWidget::~AudioPlayerWidget() {
  if (player_) {
    player_->disconnect(this);
    player_->pause();
  }
}

void AudioPlayerWidget::setOnOpenMedia(std::function<void(SidePanelContentPtr)> onOpenMedia) {
  onOpenMedia_ = std::move(onOpenMedia);
  openButton_->setVisible(static_cast<bool>(onOpenMedia_));
}

void AudioPlayerWidget::setVeil(bool secured, bool revealed) {
  secured_ = secured;
  revealed_ = revealed;
  // Relies on the constructor's layout order: the outer QHBoxLayout's item 0 is the
  // QStackedLayout.
  auto* stack = static_cast<QStackedLayout*>(static_cast<QHBoxLayout*>(layout())->itemAt(0)->layout());
  stack->setCurrentWidget(isVeiled() ? lockRow_ : plainRow_);
  update();
}

// Example: a 95 000 ms clip at 30 000 ms leaves 65 000 ms, shown as "01:05"; before the duration
// arrives both are 0 and it reads "00:00".
QString AudioPlayerWidget::remainingText() const { return formatDuration(duration_ - position_); }

void AudioPlayerWidget::redraw() {
  static_cast<PlayPauseButton*>(playButton_)->setPlaying(isPlaying_);
  // The maximum is at least 1, so a duration still at 0 never gives the slider an empty range.
  slider_->setMaximum(std::max<qint64>(duration_, 1));
  slider_->setValue(position_);
  remaining_->setText(remainingText());
}

void AudioPlayerWidget::togglePlayPause() {
  // Pausing does not touch isPlaying_ here; the playingChanged handler updates it.
  if (isPlaying_) {
    player_->pause();
    return;
  }
  // While an open is pending, further clicks are ignored, so two opens never overlap on the one
  // player.
  if (starting_) return;
  QString absolute;
  try {
    // A path that resolveMedia rejects throws; the failure is only logged, the row shows nothing.
    absolute = PathService::resolveMedia(MediaKind::audio, audioPath_);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Audio play failed (file missing?): ") + QString::fromUtf8(e.what());
    return;
  }
  starting_ = true;
  // player_ lives as long as the widget, so this raw pointer stays valid for a handler that runs
  // while the widget exists.
  MediaPlayer* player = player_.get();
  Futures::whenFinished(player->open(absolute), this, [this, player](std::exception_ptr error) {
    // Cleared on success and on failure alike, so a failed open does not lock the button.
    starting_ = false;
    if (error) {
      qDebug().noquote() << QStringLiteral("Audio play failed (file missing?): ") + Futures::describe(error);
      return;
    }
    // After the end the clip starts again from the beginning; after a pause it resumes.
    if (completed_) {
      completed_ = false;
      player->seek(0);
    }
    player->play();
  });
}

void AudioPlayerWidget::seekTo(qint64 valueMs) {
  // Negative values are clamped to 0; clearing completed_ makes a play after a seek go on from the
  // chosen spot instead of restarting.
  if (valueMs < 0) valueMs = 0;
  completed_ = false;
  player_->seek(valueMs);
}

// Resolves the path the same way playback does, but a failure is shown on the row with the
// exception text.
void AudioPlayerWidget::downloadAudio() {
  QString source;
  try {
    source = PathService::resolveMedia(MediaKind::audio, audioPath_);
  } catch (const std::exception& e) {
    PlayerMessage::show(this, MediaDownload::failureText(MediaDownload::Messages::card, QString::fromUtf8(e.what())));
    return;
  }
  MediaDownload::saveAskingName(this, QStringLiteral("aud"), source, MediaDownload::Messages::card);
}

// Integer division truncates, so parts are whole units. Example: 3 725 000 ms gives hours 1,
// minutes 62, seconds 3725; m = 62 − 60 = 2, s = 3725 − 3720 = 5, giving "02:05".
QString AudioPlayerWidget::formatDuration(qint64 ms) {
  const qint64 hours = ms / 3'600'000;
  const qint64 minutes = ms / 60'000;
  const qint64 seconds = ms / 1000;
  const qint64 m = minutes - 60 * hours;
  const qint64 s = seconds - 60 * minutes;
  return QString::number(m).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':') +
         QString::number(s).rightJustified(2, QLatin1Char('0'));
}

void AudioPlayerWidget::paintEvent(QPaintEvent*) {
  const ThemeColors& t = AppTheme::current();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = t.surfaceContainerHighest.isValid() ? t.surfaceContainerHighest : t.surface;
  const QColor border = t.outline.isValid() ? t.outline : t.onBackground;
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  // The half-pixel inset keeps the 1 px border on whole pixels; radius 24 rounds the row's ends.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
}

void AudioPlayerWidget::changeEvent(QEvent* e) {
  if (e->type() == QEvent::LanguageChange) {
    // Only the menu action and the lock row hold translated text; the action is found by the
    // object name set in the constructor.
    if (QAction* a = menuButton_->menu()->findChild<QAction*>(QStringLiteral("download"))) {
      a->setText(AppLocalizations::of().download());
    }
    lockRow_->update();
  }
  QWidget::changeEvent(e);
}
