#pragma once
// LogFileRevealer: shows a file in the desktop's file manager, selected,
// through org.freedesktop.FileManager1.ShowItems on the session bus; when no
// file manager answers, the file's folder opens through the desktop's URL
// handler instead. The bus and the fallback are given, so tests use a private
// bus and record the fallback. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>

namespace Quenlark {

class LogFileRevealer : public QObject {
    Q_OBJECT

public:
    using FolderOpener = std::function<void(const QUrl &folder)>;

    // `openFolder` defaults to QDesktopServices::openUrl.
    explicit LogFileRevealer(QDBusConnection bus, FolderOpener openFolder = {}, QObject *parent = nullptr);

    // Asks the file manager to show `file`; `revealed` (true through the file
    // manager, false through the fallback) follows once it answered.
    void reveal(const QString &file);

signals:
    void revealed(bool byFileManager);

private:
    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};

} // namespace Quenlark
