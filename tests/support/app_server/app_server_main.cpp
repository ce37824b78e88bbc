// The app-server stand-in as a process of its own, for tests that start several processes.
// Prints its port on the first line of standard output, then serves until it is ended.
//
//   tavio_app_server [--host 127.0.0.1] [--port 0] [--api-key KEY]
//
// The API key defaults to the one the app reads (TAVIO_API_KEY); ID tokens are checked against
// the Google keys that TAVIO_GOOGLE_JWKS_URL and TAVIO_GOOGLE_CLIENT_ID name, as in the app.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <cstdio>

#include "core/server/api_config.h"
#include "support/app_server/app_server.h"
#include "support/app_server/app_server_routes.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."), QStringLiteral("address"), QStringLiteral("127.0.0.1"));
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."), QStringLiteral("port"), QStringLiteral("0"));
  const QCommandLineOption keyOption(QStringLiteral("api-key"), QStringLiteral("The API key every POST must carry."), QStringLiteral("key"));
  parser.addOptions({hostOption, portOption, keyOption});
  parser.process(app);

  AppServer server;
  const QString key = parser.isSet(keyOption) ? parser.value(keyOption) : ApiConfig::apiKey();
  if (!key.isEmpty()) server.setApiKey(key);
  AppServerRoutes routes(server);
  if (!server.listen(QHostAddress(parser.value(hostOption)), parser.value(portOption).toUShort())) {
    std::fprintf(stderr, "cannot listen\n");
    return 1;
  }
  std::printf("%u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  return app.exec();
}
