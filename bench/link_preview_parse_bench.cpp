// Reading a large page into a link preview, ordinary and hostile, against a plain scan of the same
// text. Goal: both 2 MiB pages under 50 ms.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QString>

#include "core/links/link_preview_parser.h"

namespace {

// About 2 MiB of markup: many meta and link tags in the head, the Open Graph tags at the end,
// then a long body, which is where a careless pattern spends its time.
const QByteArray& page() {
  static const QByteArray bytes = [] {
    QByteArray html = "<!doctype html><html><head><meta charset=\"utf-8\">";
    for (int i = 0; i < 4000; ++i)
      html += "<meta name=\"x-" + QByteArray::number(i) + "\" content=\"value &amp; more " +
              QByteArray::number(i) + "\"><link rel=\"preload\" href=\"/a" + QByteArray::number(i) + ".js\">";
    html += "<title> Big &#x41; page </title><meta property=\"og:title\" content=\"Big &amp; page\">"
            "<meta content=\"//cdn.example.com/i.png\" property=\"og:image\"></head><body>";
    while (html.size() < 2 * 1024 * 1024)
      html += "<div class=\"row\"><p>Lorem ipsum dolor sit amet, consectetur &lt;adipiscing&gt; elit "
              "\xED\x95\x9C\xEA\xB8\x80</p><meta itemprop=\"x\" content=\"y\"></div>\n";
    html += "</body></html>";
    return html;
  }();
  return bytes;
}

// 2 MiB of one unfinished tag repeated, which made backtracking patterns quadratic (minutes).
const QByteArray& hostilePage() {
  static const QByteArray bytes = [] {
    QByteArray html;
    while (html.size() < 2 * 1024 * 1024) html += "<meta property=\"og:a\" ";
    return html;
  }();
  return bytes;
}

void parse(benchmark::State& state, const QByteArray& bytes) {
  for (auto _ : state) {
    // No charset in the header: the page's own declaration is looked for too.
    const QString text = LinkPreviewParser::decodeBody(bytes, "text/html");
    auto data = LinkPreviewParser::extractPreviewData(QStringLiteral("https://example.com/p"),
                                                      QStringLiteral("example.com"), text);
    benchmark::DoNotOptimize(data);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_ParsePage(benchmark::State& state) { parse(state, page()); }
BENCHMARK(BM_ParsePage)->Unit(benchmark::kMillisecond);

void BM_ParseHostilePage(benchmark::State& state) { parse(state, hostilePage()); }
BENCHMARK(BM_ParseHostilePage)->Unit(benchmark::kMillisecond);

// Reference: decoding the bytes and counting "<meta" with a plain search.
void BM_ReferenceScan(benchmark::State& state) {
  for (auto _ : state) {
    const QString text = QString::fromUtf8(page());
    benchmark::DoNotOptimize(text.count(QLatin1String("<meta"), Qt::CaseInsensitive));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * page().size());
}
BENCHMARK(BM_ReferenceScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
