/*
 * buildPreview returns the content with each {{SECURED:n}} marker of digits replaced by three
 * stars. Only when the content is empty does it fall back to the label of the first media kind
 * present, in the order images, videos, audio. With no such media it returns an empty string.
 */
#include <gtest/gtest.h>

#include "core/memos/quoted_memo_info.h"

TEST(QuotedMemoInfoTest, PreviewPicksTextThenFirstMediaKind) {
  struct Case {
    const char* content;
    bool images, videos, audio;
    const char* preview;
  };
  const Case cases[] = {
      {"before {{SECURED:0}} after", false, false, false, "before *** after"},
      {"{{SECURED:0}}{{SECURED:12}}", false, false, false, "******"},
      {"{{SECURED:x}} stays", false, false, false, "{{SECURED:x}} stays"},
      {"text wins", true, true, true, "text wins"},
      {"", true, true, true, "IMG"},
      {"", false, true, true, "VID"},
      {"", false, false, true, "AUD"},
      {"", false, false, false, ""},  // a memo with only a file
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuotedMemoInfo::buildPreview(QString::fromUtf8(c.content), c.images, c.videos, c.audio,
                                           QStringLiteral("IMG"), QStringLiteral("VID"), QStringLiteral("AUD")),
              QString::fromUtf8(c.preview))
        << c.content;
  }
}
