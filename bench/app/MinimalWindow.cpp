// The peer of the application bench: a minimal Qt Quick window with the same
// Qt, the same size and the same background as the application's window, one
// line of text in it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 1280
    height: 800
    visible: true
    color: "#14161f"
    title: "Minimal window"
    Text {
        anchors.centerIn: parent
        text: "Minimal Qt Quick window"
        color: "#e6e6e6"
        font.pixelSize: 13
    }
}
)");
    return engine.rootObjects().isEmpty() ? 1 : app.exec();
}
