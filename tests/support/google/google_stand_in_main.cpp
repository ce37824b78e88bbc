// The Google stand-in as a process of its own, for tests that start several processes: prints
// its port on the first line of its output, then serves until it is killed.
//
//   google_stand_in [--client-id ID] [--client-secret SECRET] [--email E] [--name N] [--account-id ID]
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "support/google/google_stand_in.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  GoogleStandIn google;
  GoogleStandIn::Account account = google.account();
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    const QString& name = args[i];
    const QString& value = args[i + 1];
    if (name == QLatin1String("--client-id")) google.setClientId(value);
    else if (name == QLatin1String("--client-secret")) google.setClientSecret(value);
    else if (name == QLatin1String("--email")) account.email = value;
    else if (name == QLatin1String("--name")) account.name = value;
    else if (name == QLatin1String("--account-id")) account.id = value;
  }
  google.setAccount(account);
  if (!google.listen()) {
    std::fprintf(stderr, "google_stand_in: cannot listen\n");
    return 1;
  }
  std::printf("%u\n", unsigned(google.port()));
  std::fflush(stdout);
  return app.exec();
}
