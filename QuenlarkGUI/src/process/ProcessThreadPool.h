#pragma once
// The pool for child processes: command lines block a thread for the whole
// life of their child, so they run here and never starve the global pool.
// At application quit, and again when the application object is destroyed
// (whether or not it quit), every child still running is killed and the pool
// waits for its threads to reap them, so no pool work outlives the
// application into the destruction of static objects at exit.

class QThreadPool;

namespace Quenlark {

// The pool, created on first use (main thread or any).
QThreadPool *processThreadPool();

// The pool of short local work that must never queue behind the engine's
// calls: project files read and written in process, a terminal's set-up and
// the login-shell capture it needs. Shut down with the engine's pool.
QThreadPool *localWorkThreadPool();

// Kills every running child and waits (up to the time limit) for the pool's
// work to end. Run at QCoreApplication::aboutToQuit and at the application
// object's destruction when the pool is made under an application object.
void shutdownChildProcesses(int waitMilliseconds = 5000);

} // namespace Quenlark
