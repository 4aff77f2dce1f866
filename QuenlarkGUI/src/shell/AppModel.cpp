#include "shell/AppModel.h"

#include "foundation/CategoryLogger.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Quenlark {

namespace {

std::optional<std::string> ensureParentDirectory(const QString &file) {
    const QString parent = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(parent)) {
        CategoryLogger::ui().log(LogLevel::warning, "Failed to create app support directory",
                                 LogMetadata{{"error", "cannot create directory " + parent.toStdString()}});
        return std::nullopt;
    }
    return QFileInfo(file).absoluteFilePath().toStdString();
}

} // namespace

std::optional<std::string> appSupportDatabasePath(const std::optional<std::string> &explicitPath,
                                                  const StartupEnvironment &environment) {
    if (explicitPath)
        return ensureParentDirectory(expandTilde(QString::fromStdString(*explicitPath)));
    if (const auto it = environment.find(QStringLiteral("QUENLARK_APP_SUPPORT"));
        it != environment.end() && !it->second.isEmpty())
        return ensureParentDirectory(QDir(expandTilde(it->second)).filePath(QStringLiteral("app.sqlite")));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return std::nullopt;
    return ensureParentDirectory(QDir(data).filePath(QStringLiteral("Quenlark/app.sqlite")));
}

App::App(const std::optional<std::string> &explicitPath, const StartupEnvironment &environment, QObject *parent)
    : QObject(parent) {
    if (const auto path = appSupportDatabasePath(explicitPath, environment))
        m_persistence = SessionPersistence::open(*path);
    m_app = std::make_unique<LocalAppHandle>();
    m_readiness = Readiness::ready;
}

} // namespace Quenlark
