// test-main: widgets
#include "ui/viewers/pdf_viewer_screen.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "core/base/clock.h"
#include "core/store/path_service.h"
#include "support/fresh_state.h"
#include "ui/kit/app_shell.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/media_download.h"
#include "ui/viewers/pdf_password_dialog.h"
#include "ui/viewers/player_message.h"

namespace {

// PDF fixtures made at test time: a plain one page document, and the same encrypted with qpdf.
class PdfViewerTest : public ::testing::Test {
 protected:
  // Builds both fixtures before each test: a one page PDF drawn with QPdfWriter, and a copy
  // encrypted by qpdf that opens with the password open-sesame.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(FreshState::open(dir.path()));
    AppShell::localeNotifier().set(QStringLiteral("en"));
    QDir(dir.path()).mkpath(QStringLiteral("files"));
    plain = dir.filePath(QStringLiteral("files/1700000000000_report.pdf"));
    {
      QPdfWriter writer(plain);
      QPainter p(&writer);
      p.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
      p.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter, QStringLiteral("Quarterly report"));
    }
    encrypted = dir.filePath(QStringLiteral("files/1700000000001_secret.pdf"));
    const QString qpdf = QStandardPaths::findExecutable(QStringLiteral("qpdf"));
    ASSERT_FALSE(qpdf.isEmpty()) << "qpdf is part of the set-up";
    QProcess p;
    // qpdf takes the user password, then the owner password, then the key length in bits.
    p.start(qpdf, {"--encrypt", "open-sesame", "owner-pass", "256", "--", plain, encrypted});
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  void TearDown() override {
    // The navigator goes first so any viewer it holds is torn down while the message sink and
    // state still exist.
    nav.reset();
    PlayerMessage::setSinkForTest({});
    MediaDownload::setNameAsker({});
    FreshState::close();
    PathService::resetForTest();
  }

  // In the side panel (closing counts) or, with `page`, as a pushed page.
  PdfViewerScreen* open(const QString& path, bool page = false) {
    // Each call builds a fresh navigator; assigning it destroys the previous one and whatever it
    // held.
    nav = std::make_unique<Navigator>();
    nav->setRoot(new QWidget());
    nav->resize(700, 800);
    nav->show();
    // Without a close callback the viewer is expected to leave by popping itself, which popped
    // counts; with one, closing counts in closed.
    auto* v = new PdfViewerScreen(path, page ? std::function<void()>() : std::function<void()>([this] { ++closed; }));
    nav->push(v, [this](const QVariant&) { ++popped; });
    return v;
  }

  PdfPasswordDialog* waitDialog(PdfViewerScreen* v) {
    // The dialog may appear after a delay and is replaced after a wrong password, so the current
    // one is fetched on each wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return v->passwordDialog() != nullptr && v->passwordDialog()->isVisible(); }, 5000));
    return v->passwordDialog();
  }

  QTemporaryDir dir;
  QString plain, encrypted;
  std::unique_ptr<Navigator> nav;
  int closed = 0;
  int popped = 0;
};

}  // namespace

TEST_F(PdfViewerTest, PlainFileOpensWithoutADialogUnderItsName) {
  PdfViewerScreen* v = open(plain);
  // Loading is asynchronous; Ready means the file was parsed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->document() && v->document()->status() == QPdfDocument::Status::Ready; }, 5000));
  EXPECT_EQ(v->passwordDialog(), nullptr);
  EXPECT_EQ(v->document()->pageCount(), 1);
  EXPECT_EQ(v->displayName(), QStringLiteral("report.pdf"));
}

TEST_F(PdfViewerTest, WrongPasswordAsksAgainAndTheRightOneOpens) {
  PdfViewerScreen* v = open(encrypted);
  PdfPasswordDialog* d = waitDialog(v);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->field()->echoMode(), QLineEdit::Password);
  QTest::keyClicks(d->field(), QStringLiteral("wrong"));
  d->confirmButton()->click();
  // A wrong password brings the dialog back with the field cleared.
  d = waitDialog(v);  // again, with an empty field
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->field()->text().isEmpty());
  QTest::keyClicks(d->field(), QStringLiteral("open-sesame"));
  // Return in the field confirms just like the button.
  QTest::keyClick(d->field(), Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return v->document() && v->document()->status() == QPdfDocument::Status::Ready; }, 5000));
  EXPECT_EQ(v->document()->pageCount(), 1);
  EXPECT_EQ(v->passwordDialog(), nullptr);
  EXPECT_EQ(closed, 0);
}

// Cancel, an empty Confirm and an empty Enter all remove the view and close the viewer.
TEST_F(PdfViewerTest, EveryWayToCancelClosesOnce) {
  const std::function<void(PdfPasswordDialog*)> ways[] = {
      [](PdfPasswordDialog* d) { d->cancelButton()->click(); },
      [](PdfPasswordDialog* d) { d->confirmButton()->click(); },
      [](PdfPasswordDialog* d) { QTest::keyClick(d->field(), Qt::Key_Return); },
  };
  for (const bool page : {false, true}) {
    for (const auto& cancel : ways) {
      closed = popped = 0;
      PdfViewerScreen* v = open(encrypted, page);
      // Closing may delete the viewer, so the checks go through a QPointer that becomes null if it
      // was deleted.
      QPointer<PdfViewerScreen> guard(v);
      PdfPasswordDialog* d = waitDialog(v);
      ASSERT_NE(d, nullptr);
      cancel(d);
      ASSERT_TRUE(QTest::qWaitFor([&] { return page ? popped == 1 : closed == 1; }, 5000));
      if (guard) {
        EXPECT_TRUE(guard->isCancelled());
        EXPECT_EQ(guard->view(), nullptr);
      }
      // The short wait lets a second close or pop arrive if there were one; the count must stay at
      // one.
      QTest::qWait(20);
      EXPECT_EQ(page ? popped : closed, 1);
    }
  }
}

TEST_F(PdfViewerTest, DownloadSuggestsTheDocumentName) {
  Clock::ScopedFake clock(DateTime::local(2025, 3, 10, 8, 0, 1));
  QString suggested, extension;
  MediaDownload::setNameAsker([&](QWidget*, const QString& s, const QString& e) {
    suggested = s;
    extension = e;
    // An empty optional cancels, so only the suggestion is recorded and nothing is copied.
    return QtFuture::makeReadyFuture(std::optional<QString>());
  });
  PdfViewerScreen* v = open(plain);
  v->downloadFile();
  // DOC_ followed by the fake clock's date and time as digits; the extension comes separately.
  EXPECT_EQ(suggested, QStringLiteral("DOC_20250310_080001"));
  EXPECT_EQ(extension, QStringLiteral(".pdf"));
}
