// test-main: gui
#include <QDataStream>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "support/future_wait.h"
#include "ui/viewers/qt_media_player.h"

namespace {

// A mono 16-bit PCM WAV of a 440 Hz tone.
void writeWav(const QString& path, int ms) {
  // At 8000 samples per second, 600 ms gives 4800 samples and 9600 data bytes, so the RIFF size
  // written below is 36 + 9600 = 9636.
  const int rate = 8000;
  const int samples = rate * ms / 1000;
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  QDataStream out(&f);
  out.setByteOrder(QDataStream::LittleEndian);
  const quint32 dataBytes = samples * 2;
  out.writeRawData("RIFF", 4);
  // 36 counts the bytes between this field and the samples: the WAVE tag, the 24-byte format chunk
  // and the 8-byte data header.
  out << quint32(36 + dataBytes);
  out.writeRawData("WAVEfmt ", 8);
  // Format chunk: 16 bytes long, PCM, one channel, the rate, bytes per second at two per sample,
  // block size 2, 16 bits.
  out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
      << quint16(16);
  out.writeRawData("data", 4);
  out << dataBytes;
  // Amplitude 8000 keeps every sample well inside the 16-bit range.
  for (int i = 0; i < samples; ++i) out << qint16(8000 * std::sin(2 * M_PI * 440 * i / rate));
}

TEST(QtMediaPlayerSmokeTest, PlaysAGeneratedClipToTheEnd) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString clip = dir.path() + "/tone.wav";
  writeWav(clip, 600);

  QtMediaPlayer player(MediaPlayer::Kind::audio);
  QFuture<void> opened = player.open(clip);
  // After the future settles, waitForFinished rethrows a failed open, which here means no playback
  // backend and skips the test.
  ASSERT_TRUE(waitForFuture(opened, 15000));
  try {
    opened.waitForFinished();
  } catch (const MediaPlayerError& e) {
    GTEST_SKIP() << "no playback backend: " << e.what();
  }
  EXPECT_EQ(player.source(), clip);
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 5000));
  EXPECT_NEAR(player.duration(), 600, 60);

  bool completed = false;
  QObject::connect(&player, &MediaPlayer::completed, [&] { completed = true; });
  player.play();
  // A short clip may finish before the poll sees it playing, so completion also counts.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() || completed; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return completed; }, 15000));
  EXPECT_FALSE(player.isPlaying());
}

TEST(QtMediaPlayerSmokeTest, MissingAndBrokenFilesFail) {
  QTemporaryDir dir;
  const QString broken = dir.path() + "/broken.wav";
  QFile f(broken);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("RIFF garbage that is no wave at all");
  f.close();
  // A missing file and a file with a RIFF tag but no valid header must both fail the open with
  // MediaPlayerError and leave source empty.
  for (const QString& path : {dir.path() + "/missing.wav", broken}) {
    QtMediaPlayer player(MediaPlayer::Kind::audio);
    QFuture<void> opened = player.open(path);
    ASSERT_TRUE(waitForFuture(opened, 15000)) << path.toStdString();
    EXPECT_THROW(opened.waitForFinished(), MediaPlayerError) << path.toStdString();
    EXPECT_TRUE(player.source().isEmpty());
  }
}

}  // namespace
