#include "support/app_server/bug_reports.h"

#include <QJsonObject>

BugReports::BugReports(AppServer& server) {
  server.post(QStringLiteral("/bug-report"), AppServer::Caller::apiKeyOnly, [this](const AppServer::Request& r) {
    received_.append({r.headers, r.body});
    return AppServer::Reply::json(status, QJsonObject{});
  });
}
