#pragma once
// Termination signals as Quit: SIGTERM (a desktop logout, a service manager
// stopping us), SIGHUP (the terminal we ran in went) and SIGINT (Ctrl+C)
// quit the application through its event loop, as the Quit command does, so
// that the session is saved and every child is ended and reaped at
// aboutToQuit. A second such signal while quitting ends the process at once.
// Install once, on the main thread, after the application object exists.

class QCoreApplication;

namespace Quenlark {

void quitOnTerminationSignals(QCoreApplication &app);

} // namespace Quenlark
