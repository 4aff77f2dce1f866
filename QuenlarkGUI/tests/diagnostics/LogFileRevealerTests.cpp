// Revealing the log file: a recording org.freedesktop.FileManager1 on a
// private session bus receives the file's URI; with no file manager on the
// bus the folder opens through the fallback instead.

#include "diagnostics/LogViewerModel.h"

#include "foundation/FileLogWriter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Quenlark;

namespace {

class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QStringList> shown;
public slots:
    void ShowItems(const QStringList &uris, const QString &startupId) {
        Q_UNUSED(startupId);
        shown.push_back(uris);
    }
};

// A dbus-daemon of this test alone, stopped at the end.
class PrivateBus {
public:
    PrivateBus() {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                        QStringLiteral("--address=unix:dir=") + m_dir.path()});
        if (!m_daemon.waitForStarted(5000))
            return;
        if (!QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus() {
        for (const QString &name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    bool ready() const { return !m_address.isEmpty(); }
    QDBusConnection connect(const QString &name) {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

TEST(LogFileReveal, AsksTheFileManagerOnTheBusElseOpensTheFolder) {
    PrivateBus bus;
    ASSERT_TRUE(bus.ready()) << "dbus-daemon did not start";
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs with space").toStdString());
    const QString file = QString::fromStdString(log.logFile().string());

    // No file manager yet: the folder opens.
    QList<QUrl> opened;
    LogViewerModel alone(log, bus.connect(QStringLiteral("client-1")));
    alone.setFolderOpener([&opened](const QUrl &folder) { opened.push_back(folder); });
    QSignalSpy fellBack(alone.revealer(), &LogFileRevealer::revealed);
    alone.revealLogFile();
    ASSERT_TRUE(fellBack.wait(5000));
    EXPECT_FALSE(fellBack.front().front().toBool());
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath("logs with space"))});

    RecordingFileManager manager;
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    opened.clear();
    LogViewerModel model(log, bus.connect(QStringLiteral("client-2")));
    model.setFolderOpener([&opened](const QUrl &folder) { opened.push_back(folder); });
    QSignalSpy revealed(model.revealer(), &LogFileRevealer::revealed);
    model.revealLogFile();
    ASSERT_TRUE(revealed.wait(5000));
    EXPECT_TRUE(revealed.front().front().toBool());
    ASSERT_EQ(manager.shown.size(), 1);
    EXPECT_EQ(manager.shown.front(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_TRUE(manager.shown.front().front().contains(u"%20"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST(LogFileReveal, DoesNothingWithoutALogFile) {
    QTemporaryDir dir;
    FileLogWriter log(dir.filePath("logs").toStdString());
    std::filesystem::remove(log.logFile());
    QList<QUrl> opened;
    LogViewerModel model(log, QDBusConnection(QString()));
    model.setFolderOpener([&opened](const QUrl &folder) { opened.push_back(folder); });
    QSignalSpy revealed(model.revealer(), &LogFileRevealer::revealed);
    model.revealLogFile();
    EXPECT_FALSE(revealed.wait(300));
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace

#include "LogFileRevealerTests.moc"
