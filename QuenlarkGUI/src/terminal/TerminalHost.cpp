/*
 * Runs the terminal library on Qt's event loop from creation to teardown. The constructor starts
 * it at once, and a failing step leaves the host not ready and without an app. After that the
 * library's wake-ups are queued to the main thread, where wake spaces out the ticks in which the
 * library works. Shutdown invalidates the coordinator shared with the runtime callbacks, so a
 * wake-up still in the queue does nothing.
 */
#include "terminal/TerminalHost.h"

#include "terminal/TerminalCallbackCoordinator.h"
#include "terminal/TerminalLibraryCallbacks.h"
#include "terminal/TerminalSurfaceRegistry.h"

#include "foundation/CategoryLogger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace Quenlark {

namespace {

const CategoryLogger &logger() { return CategoryLogger::terminal(); }

} // namespace

TerminalHost::TerminalHost(TerminalSurfaceRegistry &registry, SurfaceNotificationStore &notifications, StartMode mode,
                           QObject *parent)
    : QObject(parent), m_registry(registry), m_notifications(notifications), m_mode(mode),
      m_callbacks(TerminalCallbackCoordinator::create()) {
    // Set before start, which hands the coordinator to the library; a wake-up that finds no host
    // is dropped.
    m_callbacks->host = this;
    start();
}

// After an explicit shutdown this second pass finds null handles and sends no stateChanged, though
// aboutToShutDown is emitted again.
TerminalHost::~TerminalHost() { shutdown(); }

void TerminalHost::start() {
    if (m_mode == StartMode::placeholders) {
        m_ready = true;
        return;
    }
    if (m_mode == StartMode::off)
        return;
    logger().log(LogLevel::info, "Initializing terminal runtime");
    std::string program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath().toStdString() : "";
    char *argv[] = {program.data(), nullptr};
    if (qlt_init(1, argv) != 0) {
        logger().log(LogLevel::error, "qlt_init failed");
        return;
    }
    qlt_config_t config = qlt_config_new();
    if (!config) {
        logger().log(LogLevel::error, "qlt_config_new failed");
        return;
    }
    qlt_config_load_default_files(config);
    qlt_config_finalize(config);
    m_config = config;
    // Diagnostics do not stop the start: they are logged and kept, and the app is still created.
    for (uint32_t i = 0, n = qlt_config_diagnostics_count(config); i < n; ++i) {
        const QString line = QString::fromUtf8(qlt_config_get_diagnostic(config, i));
        m_diagnostics << line;
        logger().log(LogLevel::warning, "Terminal configuration: " + line.toStdString());
    }
    // The library gets a raw pointer that keeps nothing alive; m_callbacks holds the coordinator
    // until after shutdown has freed the app.
    const qlt_runtime_config_s runtime = terminalRuntimeConfig(m_callbacks.get());
    m_app = qlt_app_new(&runtime, m_config);
    if (!m_app) {
        logger().log(LogLevel::error, "qlt_app_new failed");
        qlt_config_free(m_config);
        m_config = nullptr;
        return;
    }
    m_ready = true;
    logger().log(LogLevel::info, "Terminal runtime initialized successfully");
}

void TerminalHost::tick() {
    m_lastTick.start();
    if (m_app)
        qlt_app_tick(m_app);
}

void TerminalHost::wake() {
    // Further wake-ups are folded into the tick already waiting.
    if (m_tickScheduled)
        return;
    // A wake-up 2 ms after the last tick began waits 3 ms more; one 7 ms after it ticks at once.
    // Before the first tick the timer is invalid, which counts as a full gap.
    const qint64 since = m_lastTick.isValid() ? m_lastTick.elapsed() : kTickSpacing.count();
    if (since >= kTickSpacing.count())
        return tick();
    m_tickScheduled = true;
    QTimer::singleShot(std::chrono::milliseconds(kTickSpacing.count() - since), Qt::PreciseTimer, this, [this] {
        m_tickScheduled = false;
        tick();
    });
}

void TerminalHost::shutdown() {
    // Views let go of their surfaces while the app still exists. The configuration is freed last
    // because the app was created with it.
    emit aboutToShutDown();
    m_registry.tearDownAll();
    m_callbacks->invalidate();
    if (m_app) {
        qlt_app_free(m_app);
        m_app = nullptr;
    }
    if (m_config) {
        qlt_config_free(m_config);
        m_config = nullptr;
    }
    const bool changed = m_ready;
    // Cleared before the signal, so a listener that reads ready sees false.
    m_ready = false;
    if (changed)
        emit stateChanged();
}

// The library's wake-up: from any thread, asks for a tick on the main thread.
void terminalWakeup(void *userdata) {
    // The raw pointer must still be good during this call, as the flag is read through it. The
    // weak reference covers the time until the queued closure runs.
    auto *coordinator = TerminalCallbackCoordinator::from(userdata);
    if (!coordinator || !coordinator->isValid())
        return;
    std::weak_ptr<TerminalCallbackCoordinator> weak = coordinator->weak_from_this();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak] {
            const auto self = weak.lock();
            if (!self || !self->isValid() || !self->host)
                return;
            self->host->wake();
        },
        Qt::QueuedConnection);
}

} // namespace Quenlark
