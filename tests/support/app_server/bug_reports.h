#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include "support/app_server/app_server.h"

// The app server's bug-report route.
//
//   POST /bug-report  (API key; the report as its JSON body)  `status` with {} (200 by default)
//
// Every report that reached the route is kept as it arrived, headers and body bytes.
class BugReports {
 public:
  struct Received {
    QMap<QByteArray, QByteArray> headers;  // names lower-cased
    QByteArray body;
  };

  explicit BugReports(AppServer& server);

  // The status the route answers with from now on.
  int status = 200;
  const QList<Received>& received() const { return received_; }

 private:
  QList<Received> received_;
};
