#pragma once
// The application model that window-level objects create for themselves: a
// readiness flag, a local application handle and the session persistence
// store in the application-support file. Creation never fails: without a
// usable file the model simply has no store. Main thread only.

#include "shell/SessionPersistence.h"
#include "shell/WorkspaceRecents.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

namespace Quenlark {

// Where the application-support file lives: an explicit path, else
// "app.sqlite" in QUENLARK_APP_SUPPORT (when set and not empty), else in
// $XDG_DATA_HOME/Quenlark. The parent directory is created; none (with the
// warning "Failed to create app support directory") when that fails.
std::optional<std::string> appSupportDatabasePath(const std::optional<std::string> &explicitPath,
                                                  const StartupEnvironment &environment);

// A handle for the local application; no members.
class LocalAppHandle {};

class App : public QObject {
    Q_OBJECT
    Q_PROPERTY(Readiness readiness READ readiness NOTIFY readinessChanged)
public:
    enum class Readiness { loading, error, ready };
    Q_ENUM(Readiness)

    explicit App(const std::optional<std::string> &explicitPath, const StartupEnvironment &environment,
                 QObject *parent = nullptr);

    Readiness readiness() const { return m_readiness; }
    const LocalAppHandle *app() const { return m_app.get(); }
    SessionPersistence *persistenceStore() const { return m_persistence.get(); }

signals:
    void readinessChanged();

private:
    Readiness m_readiness = Readiness::loading;
    std::unique_ptr<LocalAppHandle> m_app;
    std::unique_ptr<SessionPersistence> m_persistence;
};

} // namespace Quenlark
