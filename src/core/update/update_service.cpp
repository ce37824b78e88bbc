/*
 * Runs the update check and the install as chains of callbacks on the application's event loop,
 * sharing one process-wide UpdateState and one lazily made network manager. checkForUpdate stores
 * the check time, then fetches and parses the manifest. obtainInstaller then reuses a stored
 * installer whose SHA-256 matches, or streams a new one through InstallerDownload into a part
 * file. That file is renamed only when its hash matches. A match stores the installer path and
 * publishes the offer through updateReady. installUpdate hashes that file again on the thread pool
 * before starting it detached and asking the app to quit.
 */
#include "core/update/update_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <stdexcept>

#include "core/base/app_version.h"
#include "core/base/clock.h"
#include "core/base/futures.h"
#include "core/platform/app_temp_directory.h"
#include "core/server/api_config.h"
#include "core/store/boxwell_service.h"

namespace {

// The checking and installing flags stop a second check or install from starting while one runs.
// The time limits begin as the class constants until a test seam changes them.
struct UpdateState {
  bool checking = false;
  bool installing = false;
  QString installerPath;  // the installer that passed its checksum test
  // When starter is unset, installUpdate uses QProcess::startDetached. When quit is unset, it ends
  // the event loop with exit code 0.
  std::function<bool(const QString&, const QStringList&)> starter;
  std::function<void()> quit;
  int manifestTimeoutMs = UpdateService::kManifestTimeoutMs;
  int installerTimeoutMs = UpdateService::kInstallerTimeoutMs;
  int stallMs = UpdateService::kInstallerStallMs;
};

UpdateState& state() {
  static UpdateState s;
  return s;
}

QNetworkAccessManager& network() {
  static QPointer<QNetworkAccessManager> manager;
  // The manager is a child of the application object. QPointer turns null if that parent deleted
  // it, so a later call builds a new manager instead of using a dangling one.
  if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
  return *manager;
}

void log(const QString& what) { qDebug().noquote() << QStringLiteral("[UpdateService] ") + what; }

// Exactly 64 characters, each 0–9 or a–f. Upper-case digits are refused because the downloaded
// hash is compared with this value as lower-case text.
bool isLowerHex64(const QString& text) {
  if (text.size() != 64) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f'))) return false;
  }
  return true;
}

// The SHA-256 of a whole file as 64 lower-case hexadecimal digits; empty when it cannot be read.
// Runs on the thread pool.
QString sha256OfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // A read error gives an empty result, which can never equal a 64-digit hash.
  if (!hash.addData(&f)) return {};
  return QString::fromLatin1(hash.result().toHex());
}

// A regular file, not a link.
bool isPlainFile(const QString& path) {
  const QFileInfo info(path);
  // isFile follows links, so the link test comes first; otherwise a link to a regular file would
  // count as one.
  return !info.isSymLink() && info.isFile();
}

void removeQuietly(const QString& path) {
  // exists() follows links and is false for a dangling one, so the isSymLink test also removes a
  // link whose target is gone.
  if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) QFile::remove(path);
}

QNetworkRequest requestFor(const QUrl& url) {
  QNetworkRequest request(url);
  // Redirects are followed only when they do not go from https down to http. Caching is bypassed,
  // so each request goes to the network.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  return request;
}

int statusOf(QNetworkReply* reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

// GETs the manifest: the whole answer within the time limit, status 200, at most the cap.
void fetchManifest(const QUrl& url, std::function<void(std::optional<QByteArray>)> done) {
  QNetworkReply* reply = network().get(requestFor(url));
  // The body buffer and the finished flag are shared through shared_ptr by the lambdas, so they
  // live as long as the reply's connections.
  auto body = std::make_shared<QByteArray>();
  auto finished = std::make_shared<bool>(false);
  // The timer is a child of the reply and dies with it. Its timeout aborts the reply, which then
  // reports finished with an error.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
  timer->start(state().manifestTimeoutMs);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
    *body += reply->readAll();
    // Going past the cap aborts at once; finished then sees the abort's error and reports none.
    if (body->size() > UpdateService::kMaxManifestBytes) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, finished, done = std::move(done)] {
    // The flag makes done run at most once for this reply.
    if (*finished) return;
    *finished = true;
    // deleteLater waits for the event loop, so the reply can still be read for the rest of this
    // handler.
    reply->deleteLater();
    // Bytes that came after the last readyRead are collected here. They bypass the check in
    // readyRead, so the cap is tested again below.
    if (reply->isOpen()) *body += reply->readAll();
    if (reply->error() != QNetworkReply::NoError || statusOf(reply) != 200 ||
        body->size() > UpdateService::kMaxManifestBytes) {
      log(QStringLiteral("manifest error: ") + reply->errorString());
      return done(std::nullopt);
    }
    done(*body);
  });
}

// Streams the installer into `part`, hashing it on the way; true when it arrived whole with
// status 200 and its SHA-256 equals `sha256`. The part file is deleted otherwise.
class InstallerDownload : public QObject {
 public:
  InstallerDownload(QUrl url, QString part, QString sha256, std::function<void(bool)> done)
      : url_(std::move(url)), part_(std::move(part)), sha256_(std::move(sha256)), done_(std::move(done)),
        hash_(QCryptographicHash::Sha256) {}

  // Only http or https addresses with a host are fetched. Anything else ends at once through
  // finish, which also removes the part file.
  void start() {
    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || url_.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
      return finish(false, QStringLiteral("installer address refused"));
    file_.setFileName(part_);
    // NewOnly makes the open fail when the part file already exists, so leftover bytes are never
    // reused. The permissions allow only the owner to read and write it.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
      return finish(false, QStringLiteral("cannot create ") + part_ + QStringLiteral(": ") + file_.errorString());
    reply_ = network().get(requestFor(url_));
    // As a child of this object, the reply is deleted together with the download.
    reply_->setParent(this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (reply_) reply_->abort();
    });
    // This first limit covers waiting for the answer to begin; onData then switches to the shorter
    // stall limit on each chunk.
    timer_.start(state().installerTimeoutMs);
    connect(reply_, &QNetworkReply::readyRead, this, [this] { onData(); });
    connect(reply_, &QNetworkReply::finished, this, [this] { onFinished(); });
  }

 private:
  void onData() {
    if (finished_ || !reply_->isOpen()) return;
    // A status other than 200 is drained and ignored, so an error page is neither hashed nor
    // written.
    if (statusOf(reply_) != 200) {
      reply_->readAll();  // an error page: dropped; `finished` reports the status
      return;
    }
    // The answer has begun: from now on only a stall ends it.
    timer_.start(state().stallMs);
    const QByteArray chunk = reply_->readAll();
    received_ += chunk.size();
    // The cap is checked before hashing or writing. A chunk that takes received_ from 10 bytes
    // under 1 GiB to 100 bytes over it aborts without being written.
    if (received_ > UpdateService::kMaxInstallerBytes) {
      reply_->abort();
      return;
    }
    hash_.addData(chunk);
    // A short write records the file error and aborts. onFinished reports the write error ahead of
    // the abort's network error.
    if (file_.write(chunk) != chunk.size()) {
      writeError_ = file_.errorString();
      reply_->abort();
    }
  }

  void onFinished() {
    if (finished_) return;
    // finished can arrive with data still unread, so a successful reply passes its last bytes
    // through onData before the checks.
    if (reply_->error() == QNetworkReply::NoError && statusOf(reply_) == 200) onData();
    if (!writeError_.isEmpty()) return finish(false, QStringLiteral("write error: ") + writeError_);
    if (reply_->error() != QNetworkReply::NoError || statusOf(reply_) != 200)
      return finish(false, QStringLiteral("download error: ") + reply_->errorString());
    // Flushed before closing, so a failed final write is reported instead of hashing bytes the
    // file does not hold.
    if (!file_.flush()) return finish(false, QStringLiteral("write error: ") + file_.errorString());
    file_.close();
    const QString hex = QString::fromLatin1(hash_.result().toHex());
    // toHex gives lower-case hexadecimal, the same form obtainInstaller requires of the manifest's
    // value, so plain text comparison is enough.
    if (hex != sha256_) return finish(false, QStringLiteral("installer does not match its SHA-256"));
    finish(true, {});
  }

  // The single exit. The flag turns later signals into no-ops. done_ is moved out before
  // deleteLater, so it runs once even if it starts another download.
  void finish(bool ok, const QString& why) {
    if (finished_) return;
    finished_ = true;
    timer_.stop();
    if (file_.isOpen()) file_.close();
    if (!ok) {
      log(why);
      removeQuietly(part_);
    }
    auto done = std::move(done_);
    deleteLater();
    done(ok);
  }

  QUrl url_;
  QString part_;
  QString sha256_;
  std::function<void(bool)> done_;
  QCryptographicHash hash_;
  QFile file_;
  QPointer<QNetworkReply> reply_;
  QTimer timer_;
  qint64 received_ = 0;
  QString writeError_;
  bool finished_ = false;
};

// Downloads into "<target>.part" and renames it to the target once it matched.
void download(const UpdateInfo& info, const QString& target, std::function<void(std::optional<QString>)> done) {
  const QString part = target + QLatin1String(UpdateService::kPartSuffix);
  // Removed first because InstallerDownload opens the part file with NewOnly and would fail on a
  // leftover.
  removeQuietly(part);
  auto* job = new InstallerDownload(QUrl(info.url), part, info.sha256, [part, target, done](bool ok) {
    if (!ok) return done(std::nullopt);
    // QFile::rename does not overwrite an existing file, so the old target must go first.
    removeQuietly(target);
    if (!QFile::rename(part, target)) {
      log(QStringLiteral("cannot rename ") + part);
      removeQuietly(part);
      return done(std::nullopt);
    }
    // Owner only, and runnable (the installer is a program).
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    done(target);
  });
  // The application object owns the job until finish deletes it.
  job->setParent(QCoreApplication::instance());
  job->start();
}

// The installer file for `info`: one already there when it matches, else a fresh download.
void obtainInstaller(const UpdateInfo& info, std::function<void(std::optional<QString>)> done) {
  const QString folder = AppTempDirectory::ensure();
  // An empty folder path means the temporary folder could not be provided; the check ends with no
  // installer.
  if (folder.isEmpty()) return done(std::nullopt);
  const QString target = QDir(folder).filePath(QLatin1String(UpdateService::kInstallerName));
  removeQuietly(target + QLatin1String(UpdateService::kPartSuffix));  // a stale partial download
  if (!isLowerHex64(info.sha256)) {
    // Nothing could ever match: keep no installer at all.
    log(QStringLiteral("manifest has no usable sha256"));
    removeQuietly(target);
    return done(std::nullopt);
  }
  // A missing path or a link is never taken as an installer; whatever lies there is removed before
  // downloading.
  if (!isPlainFile(target)) {
    removeQuietly(target);
    return download(info, target, std::move(done));
  }
  // Hashing a large file runs on the thread pool; the continuation runs on the application
  // object's thread.
  QtConcurrent::run(sha256OfFile, target)
      .then(QCoreApplication::instance(), [info, target, done](const QString& hex) {
        if (hex == info.sha256) return done(target);
        // Another release's installer, or a damaged one: replaced now, not a day later.
        removeQuietly(target);
        download(info, target, done);
      })
      .onFailed(QCoreApplication::instance(), [done] { done(std::nullopt); });
}

// Reads an optional text member; false when it is there with another kind.
bool optionalText(const QJsonObject& object, const char* key, QString* out) {
  const QJsonValue v = object.value(QLatin1String(key));
  // An absent member leaves *out unchanged and succeeds. A present one must be a string, so null
  // or a number rejects the whole manifest.
  if (v.isUndefined()) return true;
  if (!v.isString()) return false;
  *out = v.toString();
  return true;
}

}  // namespace

Observable<std::optional<UpdateInfo>>& UpdateService::updateReady() {
  static auto* n = new Observable<std::optional<UpdateInfo>>(std::nullopt);
  return *n;
}

bool UpdateService::isDue(const std::optional<DateTime>& last, const DateTime& now) {
  if (!last) return true;
  const qint64 elapsed = now.millisecondsSinceEpoch() - last->millisecondsSinceEpoch();
  // A time in the future (the clock was set back) counts as due: otherwise checks would stop
  // until the clock caught up with it.
  if (elapsed < 0) return true;
  // Whole hours are counted by integer division. 23 h 59 min gives 23, which is not yet due; 24 h
  // 0 min gives 24, which is due.
  return elapsed / (60 * 60 * 1000) >= 24;
}

std::optional<UpdateInfo> UpdateService::parseManifest(const QByteArray& body) {
  // Stateless: hasError covers every byte of this one buffer, so invalid UTF-8 refuses the
  // manifest rather than parsing replacement characters.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(body);
  if (utf8.hasError()) return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();

  UpdateInfo info;
  QString releaseDate;
  // releaseDate is read only to check that it is a string when present.
  if (!optionalText(root, "version", &info.version) || !optionalText(root, "releaseDate", &releaseDate))
    return std::nullopt;
  const QJsonValue build = root.value(QLatin1String("build"));
  if (!build.isUndefined()) {
    if (!build.isDouble()) return std::nullopt;
    const double number = build.toDouble();
    // The build must be a whole number within int range. 12.5 fails the round trip through qint64,
    // and 3000000000 fails the range test.
    if (number != double(qint64(number)) || number < -2147483648.0 || number > 2147483647.0) return std::nullopt;
    info.build = int(number);
  }
  const QJsonValue notes = root.value(QLatin1String("releaseNotes"));
  if (!notes.isUndefined()) {
    if (!notes.isObject()) return std::nullopt;
    if (!optionalText(notes.toObject(), "ko", &info.releaseNotesKo) ||
        !optionalText(notes.toObject(), "en", &info.releaseNotesEn))
      return std::nullopt;
  }
  const QJsonValue downloads = root.value(QLatin1String("downloads"));
  if (downloads.isUndefined()) return std::nullopt;  // offers nothing
  if (!downloads.isObject()) return std::nullopt;
  const QJsonValue windows = downloads.toObject().value(QLatin1String("windows"));
  if (!windows.isObject()) return std::nullopt;
  // A missing url or sha256 stays empty. An empty sha256 makes obtainInstaller keep no installer,
  // and an empty url is refused by InstallerDownload.
  if (!optionalText(windows.toObject(), "url", &info.url) || !optionalText(windows.toObject(), "sha256", &info.sha256))
    return std::nullopt;
  return info;
}

QFuture<void> UpdateService::checkForUpdate() {
  UpdateState& s = state();
  // A running check or a missing application object gives a ready future. The flag is set before
  // any asynchronous step, so a second call meanwhile returns at once.
  if (s.checking || !QCoreApplication::instance()) return Futures::ready();
  s.checking = true;
  auto promise = std::make_shared<QPromise<void>>();
  QFuture<void> future = promise->future();
  promise->start();
  // done clears the flag and finishes the future. Each path below ends the check by calling it.
  auto done = [promise] {
    state().checking = false;
    promise->finish();
  };

  try {
    const DateTime now = Clock::now();
    // Reading or storing the time may throw; the catch ends the check quietly.
    if (!isDue(BoxwellService::getLastUpdateCheck(), now)) {
      done();
      return future;
    }
    // From here on a failed check also waits out the interval.
    BoxwellService::setLastUpdateCheck(now);
  } catch (const std::exception& e) {
    log(QStringLiteral("check error: ") + QString::fromUtf8(e.what()));
    done();
    return future;
  }

  const QUrl manifest(ApiConfig::updateManifestUrl());
  if (!ApiConfig::isSecureOrLoopback(manifest)) {
    // The manifest's hash is what makes the installer trusted: it must come over TLS.
    log(QStringLiteral("manifest address refused"));
    done();
    return future;
  }
  fetchManifest(manifest, [done](std::optional<QByteArray> body) {
    try {
      const std::optional<UpdateInfo> info = body ? parseManifest(*body) : std::nullopt;
      // The test is <=, so a build equal to the running one is not offered either.
      if (!info || info->build <= AppVersion::kBuild) return done();
      const std::optional<QString> skipped = BoxwellService::getSkippedVersion();
      if (skipped && *skipped == info->version) return done();
      // The offer is copied into the callback because obtainInstaller may finish after this lambda
      // has returned.
      obtainInstaller(*info, [done, info = *info](std::optional<QString> installer) {
        if (installer) {
          // The path is stored before the offer is published, so an observer of updateReady
          // already finds the installer path set.
          state().installerPath = *installer;
          updateReady().set(info);
        }
        done();
      });
    } catch (const std::exception& e) {
      log(QStringLiteral("check error: ") + QString::fromUtf8(e.what()));
      done();
    }
  });
  return future;
}

QFuture<void> UpdateService::skipVersion(const QString& version) {
  try {
    // Stored first: if the store throws, the offer stays and the future fails.
    BoxwellService::setSkippedVersion(version);
  } catch (...) {
    return Futures::failed(std::current_exception());
  }
  updateReady().set(std::nullopt);
  return Futures::ready();
}

QFuture<void> UpdateService::installUpdate() {
  UpdateState& s = state();
  const std::optional<UpdateInfo> info = updateReady().value();
  if (!info || s.installing) return Futures::ready();
  const QString path = s.installerPath;
  // Tested before hashing: a missing file withdraws the offer instead of failing the future.
  if (path.isEmpty() || !isPlainFile(path)) {
    // The file went away (the app cache was cleared): the offer is gone with it.
    log(QStringLiteral("installUpdate: the installer is gone"));
    s.installerPath.clear();
    updateReady().set(std::nullopt);
    return Futures::ready();
  }
  QObject* app = QCoreApplication::instance();
  if (!app) return Futures::ready();
  // Set before the hashing job and cleared in its continuation, so a second call made meanwhile
  // does nothing.
  s.installing = true;
  // An exception thrown in this continuation fails the returned future, which is how a start
  // failure reaches the caller.
  return QtConcurrent::run(sha256OfFile, path).then(app, [info, path](const QString& hex) {
    UpdateState& st = state();
    // Cleared before the checks below, so a failed attempt does not block a later install.
    st.installing = false;
    // Checked when it was downloaded; checked again, as the file may have been replaced since:
    // code that does not match the manifest's hash is never started.
    if (hex.isEmpty() || hex != info->sha256) {
      log(QStringLiteral("installUpdate: the installer no longer matches its SHA-256"));
      removeQuietly(path);
      st.installerPath.clear();
      updateReady().set(std::nullopt);
      return;
    }
    const QStringList args{QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
                           QStringLiteral("/RESTARTAPPLICATIONS")};
    // Started as a program with its arguments (no shell between), and left running.
    const bool started = st.starter ? st.starter(path, args) : QProcess::startDetached(path, args, QFileInfo(path).absolutePath());
    if (!started) {
      log(QStringLiteral("installUpdate error: cannot start ") + path);
      throw std::runtime_error("cannot start the installer");
    }
    if (st.quit) {
      st.quit();
    } else {
      QCoreApplication::exit(0);
    }
  });
}

void UpdateService::setQuitRequester(std::function<void()> requester) { state().quit = std::move(requester); }

void UpdateService::setReadyForTest(const UpdateInfo& info, const QString& installerPath) {
  state().installerPath = installerPath;
  updateReady().set(info);
}

void UpdateService::setProcessStarterForTest(std::function<bool(const QString&, const QStringList&)> starter) {
  state().starter = std::move(starter);
}

void UpdateService::setTimeoutsForTest(int manifestMs, int installerMs, int stallMs) {
  UpdateState& s = state();
  s.manifestTimeoutMs = manifestMs;
  s.installerTimeoutMs = installerMs;
  s.stallMs = stallMs;
}

bool UpdateService::isChecking() { return state().checking; }

void UpdateService::resetForTest() {
  // Replaces every field, which also drops any starter or quit requester and restores the default
  // time limits.
  state() = UpdateState{};
  updateReady().set(std::nullopt);
}
