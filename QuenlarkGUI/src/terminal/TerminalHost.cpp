#include "terminal/TerminalHost.h"

#include "terminal/TerminalCallbackCoordinator.h"
#include "terminal/TerminalLibraryCallbacks.h"
#include "terminal/TerminalSurfaceRegistry.h"

#include "foundation/CategoryLogger.h"
#include "foundation/TestMode.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace Quenlark {

namespace {

TerminalHost *g_shared = nullptr;

const CategoryLogger &logger() { return CategoryLogger::terminal(); }

} // namespace

TerminalHost &TerminalHost::shared() { return createShared(StartMode::automatic); }

TerminalHost &TerminalHost::createShared(StartMode mode) {
    if (!g_shared) {
        g_shared = new TerminalHost(mode);
        if (auto *app = QCoreApplication::instance()) {
            g_shared->setParent(app);
            QObject::connect(app, &QCoreApplication::aboutToQuit, g_shared, [] { g_shared->shutdown(); });
        }
    }
    return *g_shared;
}

TerminalHost::TerminalHost(StartMode mode) : m_callbacks(TerminalCallbackCoordinator::create()) {
    m_callbacks->host = this;
    start(mode);
}

TerminalHost::~TerminalHost() {
    shutdown();
    if (g_shared == this)
        g_shared = nullptr;
}

void TerminalHost::start(StartMode mode) {
    if (mode == StartMode::automatic) {
        if (isUITesting()) {
            m_ready = true;
            return;
        }
        if (isRunningUnderTestRunner())
            return;
    }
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
    for (uint32_t i = 0, n = qlt_config_diagnostics_count(config); i < n; ++i) {
        const QString line = QString::fromUtf8(qlt_config_get_diagnostic(config, i));
        m_diagnostics << line;
        logger().log(LogLevel::warning, "Terminal configuration: " + line.toStdString());
    }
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
    if (m_app)
        qlt_app_tick(m_app);
}

void TerminalHost::shutdown() {
    emit aboutToShutDown();
    TerminalSurfaceRegistry::shared().tearDownAll();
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
    m_ready = false;
    if (changed)
        emit stateChanged();
}

// The library's wake-up: from any thread, asks for a tick on the main thread.
void terminalWakeup(void *userdata) {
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
            self->host->tick();
        },
        Qt::QueuedConnection);
}

} // namespace Quenlark
