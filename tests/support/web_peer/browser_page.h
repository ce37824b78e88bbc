#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>

// The test web page (peer.html) in headless Chromium, driven by driver.js under Node: commands
// go in as JSON lines, the page's events come back as JSON lines. The browser and its driver
// end with this object.
class BrowserPage : public QObject {
 public:
  BrowserPage();
  ~BrowserPage() override;

  // Starts Node, Chromium and the page; true once the page reported it is ready.
  bool start(int timeoutMs = 60000);
  void command(const QJsonObject& command);

  // The first event (since the start, in order) that `match` accepts and that no earlier wait
  // has taken; an empty object when none came within the time.
  QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& match, int timeoutMs = 30000);
  QJsonObject waitForEvent(const QString& name, int timeoutMs = 30000);
  // Every event so far.
  const QList<QJsonObject>& events() const { return events_; }
  // What the driver wrote to its error stream (for failure messages).
  QString errors() const { return errors_; }

 private:
  void readLines();

  QProcess process_;
  QByteArray partial_;
  QList<QJsonObject> events_;
  QList<bool> taken_;
  QString errors_;
};
