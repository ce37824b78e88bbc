#include <gtest/gtest.h>

#include <QPromise>
#include <stdexcept>

#include "core/base/futures.h"

namespace {

QFuture<int> cancelledWithoutResult() {
  QPromise<int> p;
  QFuture<int> f = p.future();
  p.start();
  f.cancel();
  p.finish();
  return f;
}

}  // namespace

// An error, a cancellation or a missing result all give the fallback; only a value is passed on.
TEST(Futures, ResultOrFallsBackOnEveryKindOfMissingAnswer) {
  EXPECT_EQ(Futures::resultOr(Futures::ready(7), -1), 7);
  EXPECT_EQ(Futures::resultOr(Futures::failedWith<int>(std::runtime_error("no")), -1), -1);
  EXPECT_EQ(Futures::resultOr(cancelledWithoutResult(), -1), -1);

  EXPECT_TRUE(Futures::succeeded(Futures::ready()));
  EXPECT_FALSE(Futures::succeeded(Futures::failedWith(std::runtime_error("no"))));
}
