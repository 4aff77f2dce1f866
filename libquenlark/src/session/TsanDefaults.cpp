// Built into the ThreadSanitizer daemon only (quenlark-session-daemon-tsan, for the session tests).
//
// ClientConnection's write lock is a std::timed_mutex whose try_lock_for locks through
// pthread_mutex_clocklock, which this compiler's ThreadSanitizer does not intercept: it never
// sees the lock taken, and reads every unlock as the unlock of an unlocked mutex.
extern "C" const char *__tsan_default_suppressions() { return "mutex:quenlark::session::ClientConnection::\n"; }
