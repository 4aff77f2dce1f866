// Prints the text of the X display's primary selection: the keyboard session
// test selects a terminal's rows with the mouse (the terminal puts them
// there) and reads what the pane shows through it.
#include <QClipboard>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text(QClipboard::Selection).toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    return 0;
}
