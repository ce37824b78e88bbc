/*
 * Tests SystemFileOpener. wouldExecute flags a file as runnable by its name, by the owner's
 * executable bit, or by its first bytes, and open on a missing file fails with a message that
 * names the file. Each table case writes a real file into a temporary folder before it is judged.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/platform/system_file_opener.h"

namespace {

TEST(SystemFileOpenerTest, WhatWouldRun) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // executable sets the owner's executable bit after writing; runs is the expected answer of
  // wouldExecute.
  struct Case {
    const char* name;
    QByteArray bytes;
    bool executable;
    bool runs;
  };
  // Extensions are matched regardless of letter case and only on the last one, including after a
  // trailing dot. Content counts too: a "#!" start or an ELF header makes a file runnable whatever
  // its name.
  const Case cases[] = {
      {"report.pdf", "%PDF-1.4", false, false},
      {"photo.jpg", "x", false, false},
      {"letter.docx", "x", false, false},
      {"notes", "just words", false, false},
      {"setup.exe", "x", false, true},
      {"SETUP.EXE", "x", false, true},
      {"invoice.pdf.exe", "x", false, true},
      {"trailing.exe.", "x", false, true},
      {"script.ps1", "x", false, true},
      {"macro.vbs", "x", false, true},
      {"install.msi", "x", false, true},
      {"link.lnk", "x", false, true},
      {"site.url", "x", false, true},
      {"start.bat", "x", false, true},
      {"app.desktop", "x", false, true},
      {"run.sh", "x", false, true},
      {"tool.jar", "x", false, true},
      {"plain.txt", "x", true, true},           // the executable bit
      {"shebang", "#!/bin/sh\necho\n", false, true},
      {"elf", QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(64, '\0'), false, true},
  };
  for (const Case& c : cases) {
    const QString path = dir.path() + "/" + c.name;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.bytes);
    f.close();
    // The permission is set after close, so the write has finished before the bit is added.
    if (c.executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    EXPECT_EQ(SystemFileOpener::wouldExecute(path), c.runs) << c.name;
  }
}

TEST(SystemFileOpenerTest, MissingFileIsNotOpened) {
  // open must fail cleanly rather than hand the path on.
  const SystemFileOpener::Result r = SystemFileOpener::open(QStringLiteral("/nonexistent/dir/a.docx"));
  EXPECT_FALSE(r.opened);
  // The message has to contain the file name so the user can tell which file failed.
  EXPECT_TRUE(r.message.contains(QStringLiteral("a.docx")));
}

}  // namespace
