// The markdown editor on a 1 MB document: decoding, encoding, the editor's layout, and a save
// (file rewrite and new memo version).
//
// Goals: opening (decode + layout) under 200 ms, a save under 50 ms. Each figure is printed
// beside a reference measured in the same run: the parser's own HTML rendering of the same text
// (decode), Qt's own markdown import of the same text (layout), and a raw write of the same
// bytes (save).
#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cmark-gfm.h>
#include <cstdio>

#include "bench_timing.h"
#include "core/composer/memo_save_controller.h"
#include "core/store/boxwell_service.h"
#include "core/store/path_service.h"
#include "core/store/secure_store.h"
#include "support/memory_secure_store.h"
#include "core/text/markdown_decoder.h"
#include "core/text/markdown_encoder.h"
#include "core/text/markdown_memo_file.h"
#include "ui/kit/app_shell.h"
#include "ui/markdown_editor/markdown_block_editor.h"

namespace {

using bench::medianMs;
using bench::msSince;
using bench::Steady;

// The chunk covers headings, inline styles, a link, tasks with a nested item, an ordered list, a
// quote, a fenced code block, a table and a rule. The loop checks the UTF-8 byte count rather than
// the QString length, so the document is at least 1 MiB on disk and overshoots by less than one
// chunk. This builder runs before any timing.
QString oneMegabyte() {
  const QString chunk = QStringLiteral(
      "## Section\n\nA paragraph with **bold**, *italic* and `code`, and a [link](https://example.org) in it.\n\n"
      "- [ ] a task\n- [x] a done task\n  - nested item\n\n1. first\n2. second\n\n> a quote\n\n"
      "```cpp\nint main() {\n  return 0;\n}\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n---\n\n");
  QString out;
  while (out.toUtf8().size() < 1024 * 1024) out += chunk;
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults to the offscreen platform so the widget part runs without a display; a platform
  // already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // "--no-reference" leaves out Qt's own markdown import, which takes minutes on 1 MB.
  const bool reference = !QCoreApplication::arguments().contains(QStringLiteral("--no-reference"));
  AppShell::localeNotifier().set(QStringLiteral("en"));
  QTemporaryDir dir;
  // The in-memory secure store is installed before the paths and the memo store are set up, and
  // both are rooted in the temporary folder.
  MemorySecureStore::install();
  PathService::initWithBasePath(dir.path());
  BoxwellService::initInFolder(dir.path());

  const QString text = oneMegabyte();
  const QByteArray utf8 = text.toUtf8();
  std::printf("document: %lld bytes\n", static_cast<long long>(utf8.size()));

  BlockDocument doc;
  // The parser's own HTML rendering below is the reference. The string it returns is released with
  // free(), as cmark requires of its callers.
  const double decode = medianMs(5, [&] { doc = patchedMarkdownToDocument(text); });
  const double html = medianMs(5, [&] {
    char* out = cmark_markdown_to_html(utf8.constData(), static_cast<size_t>(utf8.size()), CMARK_OPT_DEFAULT);
    free(out);
  });
  std::printf("decode: %.1f ms (parser's own HTML rendering %.1f ms, ratio %.2f) blocks: %lld\n", decode, html,
              decode / html, static_cast<long long>(doc.blocks.size()));

  std::vector<MarkdownElement> elements;
  // Splits decode into its two stages; the convert result is thrown away, and it reuses the
  // elements from the last parse pass.
  const double parse = medianMs(3, [&] { elements = MarkdownDecoder::parseElements(text); });
  const double convert = medianMs(3, [&] { MarkdownDecoder::convert(elements, MarkdownDecoder::patchedParsers()); });
  std::printf("  of which parse to elements %.1f ms, parsers %.1f ms\n", parse, convert);

  QString encoded;
  // The last encoding is kept; the comparison timed further down checks the re-encoded editor text
  // against it.
  const double encode = medianMs(5, [&] { encoded = MarkdownEncoder::encode(doc); });
  std::printf("encode: %.1f ms (%.2f of decode)\n", encode, encode / decode);

  MarkdownBlockEditor editor;
  // The editor is given a size and shown so that layout and painting have a real viewport width to
  // work with.
  editor.resize(800, 900);
  editor.show();
  std::shared_ptr<QTextDocument> built;
  const double build = medianMs(3, [&] { built = MarkdownBlockEditor::buildDocument(doc, editor.blockStyle(), {}); });
  // What the window thread does when a document is shown: adopt the built text and paint it.
  std::vector<double> paints;
  for (int i = 0; i < 3; ++i) {
    // Each pass adopts a freshly built document, built outside the timed span, so only adopting
    // and painting are measured.
    built = MarkdownBlockEditor::buildDocument(doc, editor.blockStyle(), {});
    const auto t0 = Steady::now();
    editor.adoptDocument(built);
    // Grabbing the viewport forces a full paint, which the offscreen platform would otherwise not
    // perform.
    editor.viewport()->grab();
    paints.push_back(msSince(t0));
  }
  const double firstPaint = bench::median(paints);
  const double qtImport = !reference ? 0.0 : medianMs(3, [&] {
    QTextDocument qt;
    qt.setMarkdown(text);
    // Fixing the text width and then asking for the document size forces Qt to lay out the whole
    // document at that width.
    qt.setTextWidth(720);
    qt.documentLayout()->documentSize();
  });
  std::printf("rich text build (worker): %.1f ms (Qt's own markdown import and layout %.1f ms, ratio %.2f)\n", build,
              qtImport, build / qtImport);

  QDir(dir.path()).mkpath(QStringLiteral("md_files"));
  const QString path = dir.filePath(QStringLiteral("md_files/bench.md"));
  // The first version carries the id "origin" and a file path relative to the base folder. It is
  // stored so the first timed save has a version to follow.
  MemoPtr current = Memo::create(QStringLiteral("origin"), QStringLiteral("Bench"), DateTime::local(2025, 1, 1),
                                 DateTime::local(2025, 1, 1), DateTime::local(2025, 1, 1),
                                 {.mdFilePath = QStringLiteral("md_files/bench.md")});
  BoxwellService::addMemo(current);
  // Each pass rewrites the same file and stores a new memo that points back to "origin". `current`
  // then advances, so the five passes form a chain of versions.
  const double save = medianMs(5, [&] {
    const QString fileText = MarkdownMemoFile::prependTitle(MarkdownEncoder::encode(editor.blockDocument()), QStringLiteral("Bench"));
    MarkdownMemoFile::write(path, fileText);
    MemoPtr next = Memo::create(MemoSaveController::newId(), MemoSaveController::markdownPreview(fileText, QStringLiteral("Bench")),
                                current->date, current->timestamp, DateTime::local(2025, 1, 2),
                                {.originId = QStringLiteral("origin"), .mdFilePath = current->mdFilePath});
    MemoSaveController::storeVersion(next, current);
    current = next;
  });
  // These three timings break the save down; the editor is not changed between passes.
  BlockDocument read;
  const double readMs = medianMs(5, [&] { read = editor.blockDocument(); });
  QString body;
  const double encodeMs = medianMs(5, [&] { body = MarkdownEncoder::encode(read); });
  const double compareMs = medianMs(5, [&] {
    volatile bool same = MarkdownMemoFile::prependTitle(body, QStringLiteral("Bench")) == encoded;
    (void)same;
  });
  // The worker figure adds the separately measured stages; the window-thread figure is the median
  // adopt-and-paint time.
  std::printf("open: %.1f ms on the worker (decode, build, reading it back and encoding it for the comparison of a "
              "later save), %.1f ms on the window thread; goal 200 ms\n",
              decode + build + readMs + encodeMs, firstPaint);
  std::printf("save: of which reading the editor %.1f ms, encoding %.1f ms, title and comparison %.1f ms\n", readMs,
              encodeMs, compareMs);
  // A bare write of the same bytes, with the file closed when the QFile leaves scope.
  const double raw = medianMs(5, [&] {
    QFile f(dir.filePath(QStringLiteral("raw.md")));
    f.open(QIODevice::WriteOnly);
    f.write(utf8);
  });
  std::printf("save (read editor, encode, write, store version): %.1f ms (raw write %.1f ms), goal 50 ms\n", save, raw);
  return 0;
}
