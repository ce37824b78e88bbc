// The process entry: the start-up order only. The steps live in AppStartup.
#include <QApplication>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

#include "core/diagnostics/crash_report_service.h"
#include "core/store/boxwell_service.h"
#include "ui/app/app_startup.h"
#include "ui/app/exit_signals.h"
#include "ui/app/my_app.h"

int main(int argc, char** argv) {
  int code = 0;
  {
    // 1. The toolkit.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavio"));

    {
      // 2. The crash-report client, which then runs the rest of start-up as its app runner.
      CrashReportService::init(CrashReportService::defaultOptions());
      AppStartup startup(AppStartup::defaultSteps());
      CrashReportService::runApp([&startup] { return startup.run(); });

      // 3. A termination request leaves as closing the window does (before the window exists: at once).
      ExitSignals::install([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (auto* window = qobject_cast<MyApp*>(w)) {
            window->close();
            return;
          }
        }
        QCoreApplication::exit(0);
      });

      code = app.exec();
    }
    // 4. The window and its screens are gone, and what they saved on the way out is written: the
    // boxes are made durable and closed before the process ends (also when it ends for an update).
    BoxwellService::closeAll();
    // Peer connections that were closed on the way out stop their media stacks on pool threads.
    QThreadPool::globalInstance()->waitForDone(5000);
  }
  // 5. Everything of ours is written and closed. The process ends here without the libraries'
  // exit handlers: threads that a library started and still runs (the WebRTC stack's) would
  // otherwise race the clean-up of the libraries they call into and crash on the way out.
  std::fflush(nullptr);
  std::_Exit(code);
}
