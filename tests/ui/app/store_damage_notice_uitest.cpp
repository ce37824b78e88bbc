// test-main: widgets
#include "ui/app/store_damage_notice.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "core/store/boxwell_service.h"
#include "support/fresh_state.h"
#include "ui/kit/message_bar.h"

namespace {

// Stores three memos, drops the in-memory service, then XORs the middle byte of the memos file
// with 0x20 and reopens the store. The notice must say two entries were kept and name a path in
// the same folder beginning memos.boxwell.corrupt-.
TEST(StoreDamageNotice, TellsOnceHowManyEntriesWereKeptAndWhereTheDamagedBytesWent) {
  QTemporaryDir dir;
  ASSERT_TRUE(FreshState::open(dir.path()));
  const DateTime day = DateTime::local(2025, 3, 5, 9);
  for (const char* id : {"m1", "m2", "m3"}) BoxwellService::addMemo(Memo::create(id, QStringLiteral("text"), day, day, day));
  BoxwellService::resetForTest();
  // One flipped byte in the middle of the memos file.
  QFile file(dir.filePath(QStringLiteral("memos.boxwell")));
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
  file.seek(0);
  file.write(bytes);
  file.close();

  ::testing::internal::CaptureStdout();
  // Output printed while the damaged store reopens is captured and thrown away.
  ASSERT_TRUE(FreshState::open(dir.path()));
  ::testing::internal::GetCapturedStdout();
  FreshState::englishShell(true);
  QWidget window;
  window.resize(600, 400);
  window.show();
  showStoreDamageNotice(&window);
  MessageBar* bar = MessageBar::current(&window);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->text().contains(QStringLiteral("2 entries were kept"))) << bar->text().toStdString();
  EXPECT_TRUE(bar->text().contains(dir.filePath(QStringLiteral("memos.boxwell.corrupt-")))) << bar->text().toStdString();
  // The bar stays up longer than the usual display time.
  EXPECT_GT(bar->durationMs(), MessageBar::kDisplayMs);

  QWidget later;
  later.show();
  showStoreDamageNotice(&later);  // told once
  // A second window gets no bar, because the notice is shown once.
  EXPECT_EQ(MessageBar::current(&later), nullptr);
  FreshState::close();
}

// With an undamaged store no bar appears at all.
TEST(StoreDamageNotice, SaysNothingWhenTheStoreWasWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(FreshState::open(dir.path()));
  QWidget window;
  window.show();
  showStoreDamageNotice(&window);
  EXPECT_EQ(MessageBar::current(&window), nullptr);
  FreshState::close();
}

}  // namespace
