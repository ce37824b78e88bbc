// test-main: widgets
#include "ui/app/my_app.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QTest>

#include "core/base/futures.h"

namespace {

// Counts each exit hook's calls. The disconnect hook returns a promise's future, so a test decides
// when and how the mesh shutdown ends.
struct ExitFake {
  int disconnects = 0;
  int quits = 0;
  int webCloses = 0;
  bool bridge = true;
  QPromise<void> down;
  // Starting the promise keeps its future unfinished until the test finishes it. The hooks are, in
  // order: the bridge check, the disconnect, the quit and the web-connection close.
  MyApp::ExitHooks hooks() {
    down.start();
    return {[this] { return bridge; },
            [this] {
              ++disconnects;
              return down.future();
            },
            [this] { ++quits; },
            [this] { ++webCloses; }};
  }
};

TEST(MyApp, ClosingWaitsForTheMeshNodeToShutDownThenExits) {
  ExitFake fake;
  MyApp window(fake.hooks());
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavio"));
  window.show();
  // close() answers false while the shutdown is pending, and the window stays shown.
  EXPECT_FALSE(window.close());  // the answer is pending
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.close());  // a second request does not shut down twice
  EXPECT_EQ(fake.disconnects, 1);
  EXPECT_EQ(fake.webCloses, 1);
  QTest::qWait(10);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(fake.quits, 0);

  // Finishing the promise lets the window hide and the quit hook run once.
  fake.down.finish();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
  EXPECT_TRUE(window.exitAllowed());
  EXPECT_EQ(fake.quits, 1);
}

TEST(MyApp, WithoutTheBridgeTheExitIsAllowedAtOnce) {
  ExitFake fake;
  fake.bridge = false;
  MyApp window(fake.hooks());
  window.show();
  window.close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
  EXPECT_EQ(fake.disconnects, 0);
  EXPECT_EQ(fake.webCloses, 1) << "the web connections close without the bridge too";
  EXPECT_EQ(fake.quits, 1);
}

TEST(MyApp, AFailedShutDownStillExits) {
  ExitFake fake;
  MyApp window(fake.hooks());
  window.show();
  window.close();
  // The disconnect future ends with an exception; the window must close all the same.
  fake.down.setException(std::make_exception_ptr(std::runtime_error("tsClose failed")));
  fake.down.finish();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 3000));
}

}  // namespace
