#include "core/links/link_preview_service.h"

#include <QCoreApplication>
#include <QMutex>
#include <QUrl>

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
    box->putValue(url.toStdString(), _toValue(data));
  } catch (const std::exception&) {
    // A failed cache write only means the page is fetched again next time.
  }
}

QFuture<HttpResponse> _get(const QUrl& url, const char* userAgent) {
  return GuardedHttpClient::get(url, {{"User-Agent", userAgent}}, _policy());
}

}  // namespace

void LinkPreviewService::init() {
  boxwell::Box<Value>& box = boxwell::Boxwell::instance().openBox(kCacheBox);
  const std::optional<Value> version = box.getValue(kCacheVersionKey);
  const std::int64_t* number = version ? version->getIf<std::int64_t>() : nullptr;
  if (!number || *number != kCacheVersion) {
    box.clear();
    box.putValue(kCacheVersionKey, Value(kCacheVersion));
  }
  _cacheBox() = &box;
}

void LinkPreviewService::setFetchPolicyForTest(const HttpFetchPolicy& policy) { _testPolicy() = policy; }

void LinkPreviewService::resetForTest() {
  _cacheBox() = nullptr;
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
      .then(context,
            [url, fallback](const HttpResponse& response) {
              if (!response.ok() || response.status != 200) return fallback;
              const QString html = LinkPreviewParser::decodeBody(response.body, response.header("content-type"));
              std::optional<LinkPreviewData> data =
                  LinkPreviewParser::extractPreviewData(url, fallback.domain, html);
              if (!data) return fallback;
              _cacheWrite(url, *data);
              return *data;
            })
      .onFailed(context, [fallback] { return fallback; });
}
