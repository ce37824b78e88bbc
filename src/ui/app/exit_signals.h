#pragma once

#include <functional>

// Turns the termination requests of the system (SIGTERM at log-out or shut-down, SIGINT from a
// terminal, SIGHUP when the terminal goes away) into an ordinary exit request on the UI thread,
// so the app leaves as it does when its window is closed: the mesh node is shut down and the
// store's writes end cleanly instead of the process being cut off mid-write.
namespace ExitSignals {

// Installs the handlers once; `onRequest` runs on the UI thread for each signal received.
// Needs a running QCoreApplication. False when the handlers could not be installed.
bool install(std::function<void()> onRequest);

}  // namespace ExitSignals
