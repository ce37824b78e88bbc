#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "boxwell/box/keystore.h"
#include "boxwell/object/boxwell_object.h"
#include "boxwell/util/boxwell_error.h"

namespace boxwell {
namespace {

// The smallest object type there is, used to check binding to a box and key.
struct Item : BoxwellObject {};

// A keystore with a subscriber that records every event.
class KeystoreTest : public ::testing::Test {
 protected:
  // notifier_ is declared before store_, so it is built first and can be handed to the store's
  // constructor.
  KeystoreTest() : notifier_(std::make_shared<ChangeNotifier>()), store_(box(), notifier_) {
    notifier_->subscribe([this](const BoxEvent& e) { events_.push_back(e); });
  }

  // Each box pointer is the address of its own static int; the tests only compare these pointers
  // with what stored objects report.
  static BoxBase* box() { return reinterpret_cast<BoxBase*>(&boxTag_); }
  static BoxBase* otherBox() { return reinterpret_cast<BoxBase*>(&otherBoxTag_); }

  std::vector<BoxEvent> takeEvents() {
    // Events stay queued in the notifier until deliverPending runs the subscriber, so this flush
    // has to come before the swap that empties events_.
    notifier_->deliverPending();
    std::vector<BoxEvent> out;
    out.swap(events_);
    return out;
  }
  Value valueOf(const Key& key) const {
    const Frame* f = store_.getFrame(key);
    // A missing frame, or one without a value, gives the marker text <absent>, so a failed lookup
    // still compares as a plain Value.
    return f && f->value ? *f->value : Value("<absent>");
  }

  // Inline statics, so each tag has one fixed address shared by every test.
  static inline int boxTag_ = 0;
  static inline int otherBoxTag_ = 0;
  std::shared_ptr<ChangeNotifier> notifier_;
  Keystore store_;
  std::vector<BoxEvent> events_;
};

TEST_F(KeystoreTest, ReplacingAndDeletingCountSupersededEntries) {
  // The first insert of a key replaces nothing and returns null.
  EXPECT_EQ(store_.insert(makePutFrame("k", 1)), nullptr);
  const FramePtr second = makePutFrame("k", 2);
  const FramePtr replaced = store_.insert(second);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(replaced->value, Value(1));
  EXPECT_EQ(store_.length(), 1u);
  // Every replaced or deleted entry adds one to the count; so far only the put of 1 has been
  // superseded.
  EXPECT_EQ(store_.deletedEntries(), 1u);
  EXPECT_EQ(store_.getFramePtr("k"), second);  // the very frame, so file offsets reach memory
  EXPECT_NE(store_.insert(makeDeletionFrame("k")), nullptr);
  EXPECT_EQ(store_.deletedEntries(), 2u);
  EXPECT_EQ(store_.insert(makeDeletionFrame("k")), nullptr);  // absent: no count, no event
  EXPECT_EQ(store_.deletedEntries(), 2u);
  // Each event carries the key and its new value, with nullopt for the deletion: put 1, put 2,
  // then delete.
  EXPECT_EQ(takeEvents(), (std::vector<BoxEvent>{{"k", Value(1)}, {"k", Value(2)}, {"k", std::nullopt}}));
  // Passing false leaves this insert without an event.
  store_.insert(makePutFrame("quiet", 1), false);
  EXPECT_TRUE(takeEvents().empty());
}

// Loading a box file's frames at once gives what inserting them one by one gives.
TEST(KeystoreLoad, LoadingFramesAtOnceEqualsInsertingThemInFileOrder) {
  // A fixed seed keeps the twenty rounds reproducible.
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<FramePtr> frames;
    const int n = static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) {
      // Integer and text keys come from small pools, so frames often repeat a key and exercise
      // both replacement and deletion.
      const Key key = rng() % 2 ? Key(static_cast<std::int64_t>(rng() % 60)) : Key("k" + std::to_string(rng() % 60));
      frames.push_back(rng() % 4 == 0 ? makeDeletionFrame(key) : makePutFrame(key, static_cast<std::int64_t>(i)));
    }
    // Both stores get a null box and null notifier, and every insert passes false, so only
    // contents and counters are compared.
    Keystore oneByOne(nullptr, nullptr);
    for (const FramePtr& f : frames) oneByOne.insert(f, false);
    Keystore atOnce(nullptr, nullptr);
    // A copy is passed, which leaves frames intact for the one-by-one comparison.
    atOnce.load(std::vector<FramePtr>(frames));
    ASSERT_EQ(atOnce.length(), oneByOne.length());
    EXPECT_EQ(atOnce.deletedEntries(), oneByOne.deletedEntries());
    EXPECT_EQ(atOnce.autoIncrementKey(), oneByOne.autoIncrementKey());
    auto a = atOnce.frames().begin();
    for (const FramePtr& expected : oneByOne.frames()) {
      ASSERT_EQ(*a, expected);  // the very frame, in key order
      ++a;
    }
    for (std::size_t i = 0; i < atOnce.length(); ++i) {
      // index() exposes the skip list, so positional lookup is compared too, not only the
      // iteration order.
      ASSERT_EQ(atOnce.index().nodeAt(i)->value, oneByOne.index().nodeAt(i)->value);
    }
    EXPECT_EQ(atOnce.getFrame("k-absent"), nullptr);
    // The linked list takes later writes like any other.
    for (int i = 0; i < 100; ++i) {
      // Text keys now reach k79, past the loaded k0..k59, so the later writes also add new keys to
      // the loaded list.
      const Key key = "k" + std::to_string(rng() % 80);
      const FramePtr f = rng() % 3 == 0 ? makeDeletionFrame(key) : makePutFrame(key, i);
      atOnce.insert(f, false);
      oneByOne.insert(f, false);
    }
    ASSERT_EQ(atOnce.length(), oneByOne.length());
    for (std::size_t i = 0; i < atOnce.length(); ++i) {
      ASSERT_EQ(atOnce.index().nodeAt(i)->value, oneByOne.index().nodeAt(i)->value);
    }
  }
}

TEST_F(KeystoreTest, BatchesThatChangeNothingQueueNothing) {
  // An empty batch and a batch whose deletions find no stored key both return false and are never
  // queued.
  EXPECT_FALSE(store_.beginTransaction({}));
  EXPECT_FALSE(store_.beginTransaction({makeDeletionFrame(1), makeDeletionFrame("x")}));
  EXPECT_EQ(store_.pendingTransactionCount(), 0u);
  EXPECT_TRUE(takeEvents().empty());
  // A batch that changes something returns true and counts as pending until it is committed or
  // cancelled.
  EXPECT_TRUE(store_.beginTransaction({makePutFrame(1, 1)}));
  EXPECT_EQ(store_.pendingTransactionCount(), 1u);
  store_.commitTransaction();
  EXPECT_EQ(store_.pendingTransactionCount(), 0u);
  // Commit keeps the value that the batch wrote.
  EXPECT_EQ(valueOf(1), Value(1));
}

TEST_F(KeystoreTest, AutoIncrement) {
  EXPECT_EQ(store_.autoIncrement(), 0);
  store_.insert(makePutFrame(41, "x"));
  // The values go 42, 43, 44 over the calls although no later key exceeds 41, so each call hands
  // out the current value and moves it on by one; inserting 41 raised it to 42.
  EXPECT_EQ(store_.autoIncrement(), 42);
  store_.insert(makePutFrame("text", "x"));
  // Text keys, a negative integer and 10, which is below the current value, leave it where it is.
  store_.insert(makePutFrame(-5, "x"));
  store_.insert(makePutFrame(10, "x"));
  EXPECT_EQ(store_.autoIncrement(), 43);
  store_.insert(makeDeletionFrame(41));
  EXPECT_EQ(store_.autoIncrement(), 44);  // deletions never lower it
  // Text, -5 and 10 remain after the deletion of 41, so clear reports 3 removed entries and also
  // resets the counter to 0.
  EXPECT_EQ(store_.clear(), 3u);
  EXPECT_EQ(store_.autoIncrement(), 0);
}

// Two pending batches write the same key that did not exist before; cancelling the older must not
// undo the newer write, and cancelling the newer must then remove the key.
TEST_F(KeystoreTest, CancelNewKeyThatALaterBatchWroteAgain) {
  const FramePtr t2Frame = makePutFrame("k", 2);
  store_.beginTransaction({makePutFrame("k", 1)});
  store_.beginTransaction({t2Frame});
  takeEvents();
  store_.cancelTransaction();  // T1 failed
  EXPECT_EQ(store_.getFramePtr("k"), t2Frame);
  // Nothing visible changed, so there is no event.
  EXPECT_TRUE(takeEvents().empty());
  store_.cancelTransaction();  // T2 failed too
  EXPECT_FALSE(store_.containsKey("k"));
  // The key disappears only when the last batch that wrote it is cancelled, with a single deletion
  // event.
  EXPECT_EQ(takeEvents(), (std::vector<BoxEvent>{{"k", std::nullopt}}));
  EXPECT_EQ(store_.pendingTransactionCount(), 0u);
}

TEST_F(KeystoreTest, CancelReplacementThatALaterBatchReplacedAgain) {
  const FramePtr f0 = makePutFrame("k", 0);
  store_.insert(f0, false);
  const FramePtr t2Frame = makePutFrame("k", 2);
  // This batch also adds other, which no later batch touches, so cancelling it removes other at
  // once.
  store_.beginTransaction({makePutFrame("k", 1), makePutFrame("other", 1)});
  store_.beginTransaction({t2Frame});
  takeEvents();
  store_.cancelTransaction();
  EXPECT_EQ(store_.getFramePtr("k"), t2Frame);
  EXPECT_FALSE(store_.containsKey("other"));
  EXPECT_EQ(takeEvents(), (std::vector<BoxEvent>{{"other", std::nullopt}}));
  store_.cancelTransaction();
  EXPECT_EQ(store_.getFramePtr("k"), f0);
  // Cancelling the second batch brings back f0, the state from before either batch, and the event
  // carries its value.
  EXPECT_EQ(takeEvents(), (std::vector<BoxEvent>{{"k", Value(0)}}));
}

TEST_F(KeystoreTest, CancelDeletionThatALaterBatchOverwrote) {
  const FramePtr f0 = makePutFrame("k", 0);
  store_.insert(f0, false);
  const FramePtr t2Frame = makePutFrame("k", 2);
  // A pending deletion that a later batch overwrote: the first cancel must keep t2Frame, not bring
  // back f0.
  store_.beginTransaction({makeDeletionFrame("k")});
  store_.beginTransaction({t2Frame});
  store_.cancelTransaction();
  EXPECT_EQ(store_.getFramePtr("k"), t2Frame);
  store_.cancelTransaction();
  EXPECT_EQ(store_.getFramePtr("k"), f0);  // T2 inherited the restoration of F0
}

TEST_F(KeystoreTest, CancelAloneRestoresTheWholeBatch) {
  store_.insert(makePutFrame("a", 0), false);
  store_.insert(makePutFrame("b", 0), false);
  // One batch that replaces, deletes and adds; a single cancel has to undo all three.
  store_.beginTransaction({makePutFrame("a", 1), makeDeletionFrame("b"), makePutFrame("c", 1)});
  // A later batch on an unrelated key stays.
  store_.beginTransaction({makePutFrame("d", 1)});
  // The cancel acts on the oldest pending batch, the one touching a, b and c, and leaves the batch
  // on d in place.
  store_.cancelTransaction();
  EXPECT_EQ(valueOf("a"), Value(0));
  EXPECT_EQ(valueOf("b"), Value(0));
  EXPECT_FALSE(store_.containsKey("c"));
  EXPECT_EQ(valueOf("d"), Value(1));
  // The batch that remains, on d, commits normally.
  store_.commitTransaction();
  EXPECT_EQ(store_.pendingTransactionCount(), 0u);
}

TEST_F(KeystoreTest, StoredObjectsAreBoundAndReleased) {
  auto item = std::make_shared<Item>();
  // Storing an object binds it to this box and this key.
  store_.insert(makePutFrame("a", item));
  EXPECT_EQ(item->box(), box());
  EXPECT_EQ(item->key(), Key("a"));

  // A second key for the same instance fails and changes nothing.
  try {
    // The throw comes before anything is applied or queued, as the checks after the catch confirm.
    store_.beginTransaction({makePutFrame("b", item)});
    FAIL();
  } catch (const BoxwellError& e) {
    EXPECT_STREQ(e.what(),
                 "BoxwellError: The same instance of an BoxwellObject cannot be stored with two "
                 "different keys (\"a\" and \"b\").");
  }
  EXPECT_FALSE(store_.containsKey("b"));
  EXPECT_EQ(store_.pendingTransactionCount(), 0u);
  EXPECT_EQ(item->key(), Key("a"));

  // Again under its own key: fine, and it stays bound.
  EXPECT_TRUE(store_.beginTransaction({makePutFrame("a", item)}));
  EXPECT_EQ(item->key(), Key("a"));

  // Another box refuses it.
  Keystore other(otherBox(), nullptr);
  // A different box refuses an object already bound here, even under the same key.
  EXPECT_THROW(other.insert(makePutFrame("a", item)), BoxwellError);

  // Replaced by another instance: the old one is released.
  auto next = std::make_shared<Item>();
  // Replacing it with a new instance releases the old one, and requireInitialized on the old one
  // then throws.
  store_.insert(makePutFrame("a", next));
  EXPECT_FALSE(item->isInBox());
  EXPECT_FALSE(item->key());
  EXPECT_EQ(next->key(), Key("a"));
  EXPECT_THROW(item->requireInitialized(), BoxwellError);
  store_.insert(makeDeletionFrame("a"));
  // Deleting the key releases the current instance as well.
  EXPECT_FALSE(next->key());
}

TEST_F(KeystoreTest, ABatchWhoseObjectFailsToBindAppliesNothing) {
  auto item = std::make_shared<Item>();
  store_.insert(makePutFrame("held", item), false);
  store_.insert(makePutFrame("old", 0), false);
  const std::size_t deletedBefore = store_.deletedEntries();
  auto fresh = std::make_shared<Item>();
  // The third put stores item under a new key and fails; the two puts before it in the batch must
  // not stick, and neither counters nor the auto-increment may change.
  EXPECT_THROW(store_.beginTransaction({makePutFrame("old", 1), makePutFrame(77, fresh),
                                        makePutFrame("again", item)}),
               BoxwellError);
  EXPECT_EQ(valueOf("old"), Value(0));
  EXPECT_FALSE(store_.containsKey(77));
  EXPECT_FALSE(fresh->isInBox());
  EXPECT_EQ(item->key(), Key("held"));
  EXPECT_EQ(store_.deletedEntries(), deletedBefore);
  // Still 0 even though integer key 77 was in the failed batch.
  EXPECT_EQ(store_.autoIncrement(), 0);
  EXPECT_EQ(store_.pendingTransactionCount(), 0u);
}

TEST_F(KeystoreTest, ClearRemovesEverythingWithEventsInKeyOrder) {
  auto item = std::make_shared<Item>();
  // Keys go in out of order and key 1 is written twice, so the event order cannot simply mirror
  // the insertion order.
  for (const Key& k : {Key("b"), Key(3), Key("a"), Key(1), Key("B")}) store_.insert(makePutFrame(k, 1), false);
  store_.insert(makePutFrame("obj", item), false);
  store_.insert(makePutFrame(1, 2), false);
  // Six distinct keys are removed; the superseded frame for 1 is not counted.
  EXPECT_EQ(store_.clear(), 6u);
  // Integers come first, then texts by code unit: B before a before b.
  EXPECT_EQ(takeEvents(), (std::vector<BoxEvent>{{1, std::nullopt},
                                                 {3, std::nullopt},
                                                 {"B", std::nullopt},
                                                 {"a", std::nullopt},
                                                 {"b", std::nullopt},
                                                 {"obj", std::nullopt}}));
  EXPECT_FALSE(item->isInBox());
  // clear also resets the superseded count.
  EXPECT_EQ(store_.deletedEntries(), 0u);
  EXPECT_EQ(store_.length(), 0u);
}

TEST_F(KeystoreTest, ViewsAreLiveAndInKeyOrder) {
  // Views taken while the store is empty still see the inserts made afterwards.
  auto values = store_.getValues();
  auto keys = store_.getKeys();
  for (const Key& k : {Key(10), Key(2), Key("b"), Key("B"), Key("a")}) {
    store_.insert(makePutFrame(k, k.toString()), false);
  }
  std::vector<Key> seenKeys(keys.begin(), keys.end());
  EXPECT_EQ(seenKeys, (std::vector<Key>{2, 10, "B", "a", "b"}));
  std::vector<Value> seenValues(values.begin(), values.end());
  EXPECT_EQ(seenValues, (std::vector<Value>{"2", "10", "B", "a", "b"}));
}

TEST_F(KeystoreTest, ClosedNotifierDropsEvents) {
  store_.insert(makePutFrame(1, 1));
  store_.close();  // delivers what was queued
  EXPECT_EQ(events_.size(), 1u);
  store_.insert(makePutFrame(2, 1));
  // After close, new events are dropped instead of queued, so there is nothing to deliver.
  EXPECT_EQ(notifier_->deliverPending(), 0u);
  EXPECT_TRUE(notifier_->isClosed());
}

}  // namespace
}  // namespace boxwell
