#pragma once
// A screen's QML file loaded offscreen with its view model, for the screens'
// view tests: its named items found, whether one shows (it and every parent
// visible, and laid out with a width), waits for that, mouse clicks on an
// item's centre and key presses. The window is shown and active before a test
// touches it, so keys never arrive before the focused item has the keyboard.

#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace testsupport {

// The item named `name` at or under `root` (depth first), or null.
QQuickItem *findItem(QQuickItem *root, const QString &name);
// The item and every parent are visible.
bool effectivelyVisible(QQuickItem *item);
// The item named `name` at or under `root` is there and its own visible flag
// is set (the window tests' check).
bool isShown(QQuickItem *root, const QString &name);

// Waits until the application window (Main.qml) has built what it holds,
// which it does once its first frame has been drawn; false after the timeout.
bool waitForWindowContent(QObject *window, int timeoutMs = 10000);

class QuickScreen {
public:
    // Loads `source` ("qrc:/qt/qml/...") with `model` as its "viewModel".
    QuickScreen(QObject *model, const QUrl &source, QSize size = QSize(1100, 700));
    // Loads `source` with these initial properties.
    QuickScreen(const QVariantMap &properties, const QUrl &source, QSize size = QSize(1100, 700));
    QuickScreen(const QuickScreen &) = delete;
    QuickScreen &operator=(const QuickScreen &) = delete;

    bool ready() const { return root != nullptr; }
    QString errors() const { return view.errors().value(0).toString(); }
    // Searches the window's content (dialogs live in its overlay, beside the root).
    QQuickItem *item(const QString &name) const;
    bool shows(const QString &name) const;
    bool waitShows(const QString &name, int timeoutMs = 5000) const;
    // Clicks the item's centre once the scene is polished; fails the test when it is missing.
    void click(const QString &name);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    QQuickView view;
    QQuickItem *root = nullptr;
};

} // namespace testsupport
