/*
 * Runs the Node driver as a child process and talks to it over its standard streams. Commands go
 * out as compact JSON, one per line. Each complete output line that parses as a JSON object
 * becomes an event, with a taken flag beside it. Waits poll the event list while the event loop
 * runs, so output keeps arriving during a wait.
 */
#include "support/web_peer/browser_page.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QTest>

#ifndef TAVIO_WEB_PEER_DIR
#error "TAVIO_WEB_PEER_DIR names the folder of driver.js"
#endif

BrowserPage::BrowserPage() {
  QObject::connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { readLines(); });
  QObject::connect(&process_, &QProcess::readyReadStandardError, this,
                   [this] { errors_ += QString::fromUtf8(process_.readAllStandardError()); });
}

BrowserPage::~BrowserPage() {
  if (process_.state() == QProcess::NotRunning) return;
  command(QJsonObject{{QStringLiteral("cmd"), QStringLiteral("quit")}});
  process_.closeWriteChannel();
  // The quit command and end of input give the driver up to ten seconds to end; after that it is
  // killed and given five more.
  if (!process_.waitForFinished(10000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

bool BrowserPage::start(int timeoutMs) {
  process_.setWorkingDirectory(QStringLiteral(TAVIO_WEB_PEER_DIR));
  process_.start(QStringLiteral("node"), {QStringLiteral(TAVIO_WEB_PEER_DIR "/driver.js")});
  if (!process_.waitForStarted(10000)) return false;
  return !waitForEvent(QStringLiteral("page-ready"), timeoutMs).isEmpty();
}

void BrowserPage::command(const QJsonObject& command) {
  process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
}

void BrowserPage::readLines() {
  // Output can stop mid-line, so the bytes after the last newline stay in partial_ until the rest
  // arrives; lines that are not JSON objects are dropped.
  partial_ += process_.readAllStandardOutput();
  qsizetype nl;
  while ((nl = partial_.indexOf('\n')) >= 0) {
    const QByteArray line = partial_.left(nl);
    partial_.remove(0, nl + 1);
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) continue;
    events_.append(doc.object());
    // taken_ stays index-aligned with events_, which waitFor relies on.
    taken_.append(false);
  }
}

QJsonObject BrowserPage::waitFor(const std::function<bool(const QJsonObject&)>& match, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  qsizetype from = 0;
  while (true) {
    for (qsizetype i = from; i < events_.size(); ++i) {
      if (!taken_[i] && match(events_[i])) {
        taken_[i] = true;
        return events_[i];
      }
    }
    // Every pass rescans from the first event.
    from = 0;
    // An empty object is returned on timeout, and also as soon as the driver has exited.
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return {};
    QTest::qWait(20);
  }
}

QJsonObject BrowserPage::waitForEvent(const QString& name, int timeoutMs) {
  return waitFor([&name](const QJsonObject& e) { return e.value(QStringLiteral("event")).toString() == name; }, timeoutMs);
}
