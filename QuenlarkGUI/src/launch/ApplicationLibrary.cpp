/*
 * Finds the application library on disk, loads it and returns its entry function. The first
 * candidate that exists as a file decides the outcome: if it fails to load or lacks the symbol,
 * the search ends with that error.
 */
#include "launch/ApplicationLibrary.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace Quenlark {

StartApplication loadApplicationLibrary(const QString &executableDirectory, const QString &installedDirectory,
                                        QString &error) {
    const QDir beside(executableDirectory);
    // With "/opt/app/bin" and "../lib", the second candidate lies in "/opt/app/bin/../lib". An
    // absolute installedDirectory is used as it is.
    const QStringList candidates{
        beside.filePath(QString::fromLatin1(applicationLibraryFileName)),
        QDir(beside.filePath(installedDirectory)).filePath(QString::fromLatin1(applicationLibraryFileName))};
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        // Local: the library's symbols are its own; lazy: functions bind when first called.
        void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            // Read straight after the failure, since a later dl call may replace the message.
            error = QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        if (void *entry = ::dlsym(library, startApplicationSymbol))
            return reinterpret_cast<StartApplication>(entry);
        error = QStringLiteral("%1 has no %2").arg(path, QString::fromLatin1(startApplicationSymbol));
        return nullptr;
    }
    error = QStringLiteral("The application library %1 was not found beside %2 nor in %3")
                .arg(QString::fromLatin1(applicationLibraryFileName), executableDirectory, installedDirectory);
    return nullptr;
}

} // namespace Quenlark
