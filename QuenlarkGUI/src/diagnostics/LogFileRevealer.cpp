#include "diagnostics/LogFileRevealer.h"

#include "foundation/CategoryLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>

namespace Quenlark {

namespace {

// Long enough for a file manager that has to start; short enough that a hung one is passed over.
constexpr int fileManagerTimeoutMs = 5000;

} // namespace

LogFileRevealer::LogFileRevealer(QDBusConnection bus, FolderOpener openFolder, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_openFolder(std::move(openFolder)) {
    if (!m_openFolder)
        m_openFolder = [](const QUrl &folder) { QDesktopServices::openUrl(folder); };
}

void LogFileRevealer::reveal(const QString &file) {
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
    QPointer self(this);
    const auto fallBack = [self, folder] {
        if (!self)
            return;
        self->m_openFolder(folder);
        emit self->revealed(false);
    };
    if (!m_bus.isConnected()) {
        fallBack();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, fileManagerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, fallBack] {
        watcher->deleteLater();
        if (watcher->isError()) {
            CategoryLogger::ui().log(LogLevel::info, "No file manager answered; opening the log folder",
                                     LogMetadata{{"error", watcher->error().message().toStdString()}});
            fallBack();
            return;
        }
        emit revealed(true);
    });
}

} // namespace Quenlark
