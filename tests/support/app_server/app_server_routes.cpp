#include "support/app_server/app_server_routes.h"

AppServerRoutes::AppServerRoutes(AppServer& server)
    : devices(std::make_unique<DeviceRegistry>(server)),
      signaling(std::make_unique<SignalingHub>(server)),
      bugReports(std::make_unique<BugReports>(server)),
      updates(std::make_unique<UpdateRoutes>(server)) {}
