// Keystroke cost of the composer's three text listeners (URL chips, automatic securing, arrows)
// at 10 KB, 100 KB and 1 MB of text (goal: under 16 ms, one frame, at 100 KB), beside one plain
// pass over the same text. A keystroke is one character typed at the end, as the text field
// hands it to the controller; a caret move changes only the selection.
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/composer/composer_text_listeners.h"
#include "core/composer/secure_text_editing_controller.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double medianMs(int reps, F&& f) {
  std::vector<double> t;
  t.reserve(static_cast<size_t>(reps));
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Memo-like text with links, arrows and now and then something sensitive.
QString makeText(qsizetype size) {
  const QString pieces[] = {
      "Meeting notes for the project, 2025-03-05 at 10:30 -> room 4. ",
      "See https://example.com/docs/page?id=42 for the plan. ",
      "card 1234 5678 9012 3456 expires 09/27. ",
      "mail someone@example.com #todo ",
      QString::fromUtf8("\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xA9\x94\xEB\xAA\xA8 \xF0\x9F\x98\x80 "),
      "account 110-234-567890 for rent.\n",
      "Plain words without any numbers at all, just text that goes on. ",
  };
  QString out;
  out.reserve(size + 100);
  for (int i = 0; out.size() < size; ++i) out += pieces[(i * 5) % 7];
  out.truncate(size);
  return out;
}

TextEditingValue caretAtEnd(const QString& text) {
  return TextEditingValue{text, TextRange(text.size(), text.size()), TextRange(-1, -1)};
}

}  // namespace

int main() {
  const auto& all = SensitiveCategories::all();
  const SensitiveCategorySet every(all.begin(), all.end());

  std::printf("%-8s %12s %12s %12s %12s %12s %10s\n", "size", "keystroke", "caret move", "urls", "securing",
              "plain pass", "ratio");
  for (qsizetype size : {qsizetype(10'000), qsizetype(100'000), qsizetype(1'000'000)}) {
    const int reps = size >= 1'000'000 ? 15 : 60;
    SecureTextEditingController controller;
    ComposerTextListeners listeners(&controller);
    listeners.setEnabledCategoriesProvider([&every] { return every; });
    listeners.setPreviewStarter([](const QString&) {});

    QString text = makeText(size);
    controller.setValue(caretAtEnd(text));  // the first run secures what the text holds

    int n = 0;
    const double keystroke = medianMs(reps, [&] {
      text += QChar(u'a' + (n++ % 26));
      controller.setValue(caretAtEnd(text));
    });
    const double caret = medianMs(reps, [&] {
      const qsizetype c = (n++ * 7919) % text.size();
      controller.setValue(TextEditingValue{text, TextRange(c, c), TextRange(-1, -1)});
    });
    const QList<TextRange> ranges = controller.securedRanges();
    const double urls = medianMs(reps, [&] { (void)ComposerTextListeners::findUrlChips(text, ranges, {}); });
    const double securing = medianMs(reps, [&] {
      (void)ComposerTextListeners::rangesToSecure(text, every, ranges, listeners.unsecuredTexts());
    });
    volatile qsizetype sink = 0;
    const double plain = medianMs(reps, [&] { sink = sink + text.count(QLatin1Char('\n')); });

    std::printf("%-8lld %10.3fms %10.3fms %10.3fms %10.3fms %10.3fms %9.1fx\n", static_cast<long long>(size),
                keystroke, caret, urls, securing, plain, plain > 0 ? keystroke / plain : 0.0);
  }
  return 0;
}
