#include "core/links/link_preview_service.h"

#include <QCoreApplication>
#include <QMutex>
#include <QUrl>

#include <QHash>

#include <algorithm>
#include <set>
#include <optional>

#include "boxwell/box/boxwell.h"
#include "core/links/link_preview_parser.h"
#include "core/links/url_guard.h"

namespace {

using boxwell::Value;
using boxwell::ValueMap;

boxwell::Box<Value>*& _cacheBox() {
  static boxwell::Box<Value>* box = nullptr;
  return box;
}

// When each cached URL was stored, oldest first, mirrored by the box "linkCacheOrder" (URL ->
// sequence number) so that the oldest entry goes first when the cache is full, also after a
// restart. The cache box itself keeps exactly its form.
boxwell::Box<Value>*& _orderBox() {
  static boxwell::Box<Value>* box = nullptr;
  return box;
}
struct CacheOrder {
  std::set<std::pair<qint64, QString>> bySequence;  // oldest first
  QHash<QString, qint64> sequenceOf;
  qint64 next = 1;

  void clear() { *this = CacheOrder{}; }
  void touch(const QString& url, qint64 sequence) {
    forget(url);
    bySequence.insert({sequence, url});
    sequenceOf.insert(url, sequence);
    next = std::max(next, sequence + 1);
  }
  void forget(const QString& url) {
    const auto it = sequenceOf.constFind(url);
    if (it == sequenceOf.constEnd()) return;
    bySequence.erase({*it, url});
    sequenceOf.erase(it);
  }
};
CacheOrder& _order() {
  static CacheOrder order;
  return order;
}

// Cuts `text` to at most `max` UTF-16 units without splitting a surrogate pair.
QString _cut(const QString& text, qsizetype max) {
  if (text.size() <= max) return text;
  qsizetype end = max;
  if (end > 0 && text[end - 1].isHighSurrogate()) --end;
  return text.left(end);
}

std::optional<HttpFetchPolicy>& _testPolicy() {
  static std::optional<HttpFetchPolicy> policy;
  return policy;
}

HttpFetchPolicy _policy() {
  HttpFetchPolicy policy = _testPolicy().value_or(HttpFetchPolicy{});
  if (!_testPolicy()) policy.timeoutMs = LinkPreviewService::kRequestTimeoutMs;
  policy.maxBodyBytes = 2 * 1024 * 1024;
  // Open Graph tags live in the head: a page longer than the cap is read up to it.
  policy.truncateBody = true;
  return policy;
}

// The store's keys hold at most 255 bytes of UTF-8.
bool _fitsKey(const QString& url) { return url.toUtf8().size() <= qsizetype(boxwell::Key::kMaxTextKeyBytes); }

Value _text(const std::optional<QString>& v) {
  return v ? Value(v->toStdString()) : Value();
}

Value _toValue(const LinkPreviewData& data) {
  ValueMap map;
  map.set("url", data.url.toStdString());
  map.set("title", _text(data.title));
  map.set("description", _text(data.description));
  map.set("imageUrl", _text(data.imageUrl));
  map.set("domain", data.domain.toStdString());
  return map;
}

// The stored map as the record's map form; keys and values that are no text or null make the
// entry unreadable (it is then fetched again).
std::optional<LinkPreviewData> _fromValue(const Value& value) {
  const ValueMap* map = value.getIf<ValueMap>();
  if (!map) return std::nullopt;
  QVariantMap form;
  for (const auto& [key, v] : *map) {
    const std::string* name = key.getIf<std::string>();
    if (!name) return std::nullopt;
    if (v.isNull()) {
      form.insert(QString::fromStdString(*name), QVariant());
    } else if (const std::string* text = v.getIf<std::string>()) {
      form.insert(QString::fromStdString(*name), QString::fromStdString(*text));
    } else {
      return std::nullopt;
    }
  }
  return LinkPreviewData::fromMap(form);
}

// Evicts the oldest entries while there are more than the cap, from both boxes in one deletion
// each.
void _keepWithinCap() {
  CacheOrder& order = _order();
  std::vector<boxwell::Key> evicted;
  while (order.bySequence.size() > size_t(LinkPreviewService::kMaxEntries)) {
    const QString oldest = order.bySequence.begin()->second;  // a copy: forgetting erases it
    order.forget(oldest);
    evicted.emplace_back(oldest.toStdString());
  }
  if (evicted.empty()) return;
  try {
    if (_cacheBox()) _cacheBox()->deleteAll(evicted);
    if (_orderBox()) _orderBox()->deleteAll(evicted);
  } catch (const std::exception&) {
    // Left for the next start's pass.
  }
}

std::optional<LinkPreviewData> _cacheRead(const QString& url) {
  boxwell::Box<Value>* box = _cacheBox();
  if (!box || !_fitsKey(url)) return std::nullopt;
  try {
    const std::optional<Value> stored = box->getValue(url.toStdString());
    if (!stored || stored->isNull()) return std::nullopt;
    return _fromValue(*stored);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void _cacheWrite(const QString& url, const LinkPreviewData& data) {
  boxwell::Box<Value>* box = _cacheBox();
  if (!box || !_fitsKey(url)) return;
  try {
    box->putValue(url.toStdString(), _toValue(LinkPreviewService::capped(data)));
    const qint64 sequence = _order().next;
    _order().touch(url, sequence);
    if (_orderBox()) _orderBox()->putValue(url.toStdString(), Value(std::int64_t(sequence)));
  } catch (const std::exception&) {
    // A failed cache write only means the page is fetched again next time.
  }
  _keepWithinCap();
}

QFuture<HttpResponse> _get(const QUrl& url, const char* userAgent) {
  return GuardedHttpClient::get(url, {{"User-Agent", userAgent}}, _policy());
}

}  // namespace

void LinkPreviewService::init() {
  boxwell::Box<Value>& box = boxwell::Boxwell::instance().openBox(kCacheBox);
  boxwell::Box<Value>& orderBox = boxwell::Boxwell::instance().openBox(kCacheOrderBox);
  const std::optional<Value> version = box.getValue(kCacheVersionKey);
  const std::int64_t* number = version ? version->getIf<std::int64_t>() : nullptr;
  if (!number || *number != kCacheVersion) {
    box.clear();
    orderBox.clear();
    box.putValue(kCacheVersionKey, Value(kCacheVersion));
  }

  // The order of what is cached: sequence numbers as stored; entries without one (a cache
  // written before the order was kept) count as the oldest, in key order.
  CacheOrder& order = _order();
  order.clear();
  std::vector<boxwell::Key> stale;
  for (const boxwell::Key& key : orderBox.keys()) {
    const std::optional<Value> sequence = orderBox.getValue(key);
    const std::int64_t* n = sequence ? sequence->getIf<std::int64_t>() : nullptr;
    if (!key.isText() || !n || !box.containsKey(key)) {
      stale.push_back(key);
      continue;
    }
    order.touch(QString::fromUtf8(key.asText()), *n);
  }
  if (!stale.empty()) orderBox.deleteAll(stale);
  qint64 unordered = order.bySequence.empty() ? 0 : order.bySequence.begin()->first - std::int64_t(box.length());

  // Entries stored before the caps: cut to what a card shows, so the box stops growing and
  // loading slowly; the file is rewritten once when anything changed.
  bool shrunk = false;
  std::vector<std::pair<boxwell::Key, Value>> cut, sequences;
  for (const boxwell::Key& key : box.keys()) {
    if (!key.isText() || key.asText() == kCacheVersionKey) continue;
    const QString url = QString::fromUtf8(key.asText());
    if (!order.sequenceOf.contains(url)) {
      order.touch(url, ++unordered);
      sequences.emplace_back(key, Value(std::int64_t(unordered)));
    }
    const std::optional<Value> stored = box.getValue(key);
    if (!stored) continue;
    const std::optional<LinkPreviewData> data = _fromValue(*stored);
    if (data && capped(*data) != *data) cut.emplace_back(key, _toValue(capped(*data)));
  }
  if (!sequences.empty()) orderBox.putAllValues(std::move(sequences));
  if (!cut.empty()) {
    box.putAllValues(std::move(cut));
    shrunk = true;
  }
  _cacheBox() = &box;
  _orderBox() = &orderBox;
  const size_t before = order.bySequence.size();
  _keepWithinCap();
  if (shrunk || order.bySequence.size() != before) box.compact();
}

LinkPreviewData LinkPreviewService::capped(const LinkPreviewData& data) {
  LinkPreviewData out = data;
  if (out.title) out.title = _cut(*out.title, kMaxTitleLength);
  if (out.description) out.description = _cut(*out.description, kMaxDescriptionLength);
  // A cut address would name another image: one too long is left out.
  if (out.imageUrl && out.imageUrl->size() > kMaxImageUrlLength) out.imageUrl.reset();
  return out;
}

void LinkPreviewService::setFetchPolicyForTest(const HttpFetchPolicy& policy) { _testPolicy() = policy; }

void LinkPreviewService::resetForTest() {
  _cacheBox() = nullptr;
  _orderBox() = nullptr;
  _order().clear();
  _testPolicy().reset();
}

LinkPreviewData LinkPreviewService::fallbackPreview(const QString& url) {
  const QUrl parsed(url);
  LinkPreviewData data;
  data.url = url;
  data.domain = parsed.isValid() ? parsed.host().toLower() : url;
  return data;
}

QFuture<LinkPreviewData> LinkPreviewService::fetchPreview(const QString& url) {
  const LinkPreviewData fallback = fallbackPreview(url);
  const QUrl parsed(url);
  if (!parsed.isValid() || !UrlGuard::isSafeUrl(parsed)) return QtFuture::makeReadyFuture(fallback);
  if (std::optional<LinkPreviewData> cached = _cacheRead(url)) return QtFuture::makeReadyFuture(*cached);

  QObject* context = QCoreApplication::instance();
  if (!context) return QtFuture::makeReadyFuture(fallback);
  return _get(parsed, kCrawlerUserAgent)
      .then(context,
            [parsed](const HttpResponse& first) {
              // Some sites turn crawlers away; a browser's user agent is tried once.
              if (first.status == 403 || first.status == 429) return _get(parsed, kBrowserUserAgent);
              return QtFuture::makeReadyFuture(first);
            })
      .unwrap()
      // Reading the page is work for the thread pool, never the window's thread.
      .then(QtFuture::Launch::Async,
            [url, fallback](const HttpResponse& response) -> std::optional<LinkPreviewData> {
              if (!response.ok() || response.status != 200) return std::nullopt;
              const QString html = LinkPreviewParser::decodeBody(response.body, response.header("content-type"));
              const std::optional<LinkPreviewData> data =
                  LinkPreviewParser::extractPreviewData(url, fallback.domain, html);
              if (!data) return std::nullopt;
              return capped(*data);
            })
      .then(context,
            [url, fallback](const std::optional<LinkPreviewData>& data) {
              if (!data) return fallback;
              _cacheWrite(url, *data);
              return *data;
            })
      .onFailed(context, [fallback] { return fallback; });
}
