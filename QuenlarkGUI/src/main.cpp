// Application entry: loads the root QML and, for the demo and for screenshots
// without a display, can save a picture of the window and quit.
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuenlarkPlugin)

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("QuenlarkGUI");
    QGuiApplication::setOrganizationName("Quenlark");
    QGuiApplication::setDesktopFileName("quenlark-gui");

    // A workspace to open comes from the first argument or QUENLARK_OPEN_WORKSPACE.
    QString workspace = qEnvironmentVariable("QUENLARK_OPEN_WORKSPACE");
    const QStringList args = app.arguments();
    if (args.size() > 1 && !args.at(1).startsWith('-'))
        workspace = args.at(1);
    if (!workspace.isEmpty())
        workspace = QDir(workspace).absolutePath();

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{"workspacePath", workspace}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    // QUENLARK_SCREENSHOT=<file.png>: save the window once it has drawn, then quit.
    const QString shot = qEnvironmentVariable("QUENLARK_SCREENSHOT");
    if (!shot.isEmpty()) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        QTimer::singleShot(1500, &app, [window, shot] {
            const bool saved = window && window->grabWindow().save(shot);
            QCoreApplication::exit(saved ? 0 : 2);
        });
    }
    return app.exec();
}
