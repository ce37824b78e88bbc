#pragma once

#include <memory>

#include "support/app_server/app_server.h"
#include "support/app_server/bug_reports.h"
#include "support/app_server/device_registry.h"
#include "support/app_server/signaling_hub.h"
#include "support/app_server/update_routes.h"

// Everything the app server serves, installed on one server: what the stand-in process runs
// and what a test uses when it wants the whole server. Tests that need only part of it install
// the parts themselves. A new part adds one member here.
struct AppServerRoutes {
  explicit AppServerRoutes(AppServer& server);

  std::unique_ptr<DeviceRegistry> devices;
  std::unique_ptr<SignalingHub> signaling;
  std::unique_ptr<BugReports> bugReports;
  std::unique_ptr<UpdateRoutes> updates;
};
