// test-main: widgets
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "ui/markdown_editor/markdown_editor_screen.h"
#include "ui/viewers/audio_player_screen.h"
#include "ui/viewers/image_viewer_screen.h"
#include "ui/kit/navigator.h"
#include "ui/viewers/pdf_viewer_screen.h"
#include "ui/home/side_panel_widget.h"
#include "ui/viewers/text_viewer_screen.h"
#include "ui/viewers/video_player_screen.h"

namespace {

// The close control of a viewer.
void clickClose(QWidget* viewer) {
  // On failure the ASSERT ends only this helper, not the calling test, though gtest still records
  // the failure.
  auto* close = viewer->findChild<QToolButton*>(QStringLiteral("close"));
  ASSERT_NE(close, nullptr);
  close->click();
}

// Each case builds a fresh panel from one content type and checks the viewer it makes. Every
// viewer's close control calls the panel's close callback once. Only the markdown case reaches the
// save callback, because its check calls the editor's onSaved, which the panel passes on.
TEST(SidePanelWidgetTest, EachTypeGetsItsViewerWithItsFields) {
  const MemoPtr memo = Memo::create(QStringLiteral("m1"), QStringLiteral("text"), DateTime::local(2025, 3, 1),
                                    DateTime::local(2025, 3, 1, 9), DateTime::local(2025, 3, 1, 9));
  struct Case {
    SidePanelContentPtr content;
    std::function<void(QWidget*)> check;
  };
  const Case cases[] = {
      {SidePanelContent::image({"memo_images/1_a.png", "memo_images/2_b.png"}, 1),
       [](QWidget* v) {
         auto* iv = qobject_cast<ImageViewerScreen*>(v);
         ASSERT_NE(iv, nullptr);
         EXPECT_EQ(iv->imagePaths().size(), 2);
         EXPECT_EQ(iv->initialIndex(), 1);
         // hasOnClose shows that, inside a panel, the viewer reports closing to the panel.
         EXPECT_TRUE(iv->hasOnClose());
       }},
      {SidePanelContent::image({"memo_images/1_a.png"}),
       [](QWidget* v) { EXPECT_EQ(qobject_cast<ImageViewerScreen*>(v)->initialIndex(), 0); }},  // nothing means 0
      {SidePanelContent::video("videos/1_v.mp4"),
       [](QWidget* v) {
         auto* vv = qobject_cast<VideoPlayerScreen*>(v);
         ASSERT_NE(vv, nullptr);
         EXPECT_EQ(vv->filePath(), QStringLiteral("videos/1_v.mp4"));
       }},
      {SidePanelContent::pdf("/data/files/1_a.pdf"),
       [](QWidget* v) { EXPECT_EQ(qobject_cast<PdfViewerScreen*>(v)->filePath(), QStringLiteral("/data/files/1_a.pdf")); }},
      {SidePanelContent::text("/data/files/1_a.txt"),
       [](QWidget* v) { EXPECT_EQ(qobject_cast<TextViewerScreen*>(v)->filePath(), QStringLiteral("/data/files/1_a.txt")); }},
      {SidePanelContent::audio("audios/1_a.m4a"),
       [](QWidget* v) { EXPECT_EQ(qobject_cast<AudioPlayerScreen*>(v)->filePath(), QStringLiteral("audios/1_a.m4a")); }},
      {SidePanelContent::markdown("/data/md_files/a.md", memo),
       [&memo](QWidget* v) {
         auto* md = qobject_cast<MarkdownEditorScreen*>(v);
         ASSERT_NE(md, nullptr);
         EXPECT_EQ(md->fields().filePath, QStringLiteral("/data/md_files/a.md"));
         EXPECT_EQ(md->fields().editingMemo, memo);
         EXPECT_FALSE(md->fields().readOnly);
         ASSERT_TRUE(md->fields().onSaved);
         md->fields().onSaved();
       }},
  };
  for (const Case& c : cases) {
    int closed = 0, saved = 0;
    // The arguments are the content, the close callback and the save callback; the counters start
    // at zero for each case.
    SidePanelWidget panel(c.content, [&] { ++closed; }, [&] { ++saved; });
    ASSERT_NE(panel.viewer(), nullptr);
    c.check(panel.viewer());
    clickClose(panel.viewer());
    // The type's integer value names the failing case.
    EXPECT_EQ(closed, 1) << static_cast<int>(c.content->type);
    EXPECT_EQ(saved, c.content->type == SidePanelType::markdown ? 1 : 0);
  }
}

// The same kind of viewer outside a panel has no onClose. Its close control pops it from the
// navigator, which runs the callback given to push and brings the depth back to 0.
TEST(SidePanelWidgetTest, AViewerWithoutOnCloseIsAPageThatPopsItself) {
  Navigator nav;
  nav.setRoot(new QWidget());
  bool popped = false;
  auto* viewer = new VideoPlayerScreen(QStringLiteral("videos/1_v.mp4"));
  nav.push(viewer, [&](const QVariant&) { popped = true; });
  ASSERT_EQ(nav.depth(), 1);
  clickClose(viewer);
  EXPECT_TRUE(popped);
  EXPECT_EQ(nav.depth(), 0);
}

}  // namespace
