/*
 * Checks the pure selection rules of a sync exchange. Each side holds a list of digests plus a set
 * of tombstoned ids. selectNeed names what to fetch from the peer, taking peer ids this side lacks
 * or whose third field is later, skipping ids in the own tombstones. selectSend is the mirror case
 * over the own list, skipping ids in the peer tombstones. A second test fixes the order and shape
 * of the media paths collected from a memo's JSON.
 */
#include "core/sync/workers/sync_conversation.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace {

using SyncConversation::selectNeed;
using SyncConversation::selectSend;

TEST(SyncSelectionTest, NeedAndSendFollowVersionsTombstonesAndOrder) {
  const QString t1 = "2024-05-01T09:00:00.000", t2 = "2024-05-01T10:00:00.000";
  const QList<MemoDigest> own = {{"same", t1, {}}, {"ownOlder", t1, {}}, {"ownNewer", t1, t2}, {"onlyOwn", t1, {}}, {"ownDead", t1, {}}};
  const QList<MemoDigest> peer = {{"onlyPeer", t1, {}}, {"ownNewer", t1, t1}, {"ownOlder", t1, t2}, {"same", t1, {}}, {"peerDead", t2, {}}};
  const QSet<QString> ownTomb = {"peerDead"}, peerTomb = {"ownDead"};
  // Results follow the peer list's order. "same" is equal on both sides and "peerDead" is
  // tombstoned here, so neither is fetched.
  EXPECT_EQ(selectNeed(own, ownTomb, peer, peerTomb), QStringList({"onlyPeer", "ownOlder"}));
  EXPECT_EQ(selectSend(own, ownTomb, peer, peerTomb), QStringList({"ownNewer", "onlyOwn"}));
  // The two sides compute mirror images from the same four sets.
  EXPECT_EQ(selectNeed(peer, peerTomb, own, ownTomb), selectSend(own, ownTomb, peer, peerTomb));
}

// Paths come out as images, then audio, then files, whatever the key order in the object.
// Thumbnail entries are dropped. The markdown file comes last and is the only entry flagged true.
// An empty mdFilePath adds nothing.
TEST(SyncSelectionTest, MediaPathsInListOrderWithoutThumbnailsAndTheMarkdownFileLast) {
  const QJsonObject memo{{"filePaths", QJsonArray{"files/1_a.pdf"}},
                         {"imagePaths", QJsonArray{"memo_images/1_a.png", "memo_images/thumbnails/1_a.png"}},
                         {"audioPaths", QJsonArray{"audios/1_a.m4a"}},
                         {"mdFilePath", "md_files/1_a.md"}};
  const QList<SyncConversation::MediaPath> expected = {
      {"memo_images/1_a.png", false}, {"audios/1_a.m4a", false}, {"files/1_a.pdf", false}, {"md_files/1_a.md", true}};
  EXPECT_EQ(SyncConversation::collectMediaPaths(memo), expected);
  EXPECT_TRUE(SyncConversation::collectMediaPaths(QJsonObject{{"mdFilePath", ""}}).isEmpty());
}

}  // namespace
