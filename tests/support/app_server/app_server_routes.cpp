#include "support/app_server/app_server_routes.h"

AppServerRoutes::AppServerRoutes(AppServer& server)
    : devices(std::make_unique<DeviceRegistry>(server)), updates(std::make_unique<UpdateRoutes>(server)) {}
