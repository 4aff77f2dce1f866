#pragma once
// ShortcutButtons: the window's hidden shortcut buttons, one per window
// command, each with its title, objectName and the key sequence of its
// current binding (the design's Command as Ctrl, Control as Meta, Option as
// Alt; none for a two-stroke chord, which only the key monitor handles).
// QML turns each into a button and a Shortcut; a Shortcut fires only for keys
// the key monitor lets through. The list is rebuilt when the bindings or the
// developer-tools setting change. Main thread.

#include "commands/StoredShortcut.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

namespace Quenlark {

class KeyboardShortcutSettings;

// The key sequence of a single-stroke binding ("Ctrl+Shift+P"); empty for a chord.
QString shortcutKeySequence(const StoredShortcut &shortcut);
// The numbered binding's sequence for digit n ("Ctrl+3"); empty for a chord
// or an n outside 1 to 9.
QString numberedShortcutKeySequence(const StoredShortcut &shortcut, int n);

class ShortcutButtons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the main window")
    // Maps of title, objectName, sequence, enabled.
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY buttonsChanged)
    // In UI-test mode the buttons are drawn at full opacity.
    Q_PROPERTY(bool uiTesting READ uiTesting CONSTANT)

public:
    struct Button {
        QString title;
        QString objectName;
        QString sequence;
        std::function<bool()> enabled; // null: always
        std::function<void()> press;
    };
    using Builder = std::function<std::vector<Button>()>;

    // `uiTesting`: the window runs under user-interface tests (the root decides).
    ShortcutButtons(Builder builder, bool uiTesting, QObject *parent = nullptr);

    QVariantList buttons() const;
    bool uiTesting() const { return m_uiTesting; }
    const std::vector<Button> &rows() const { return m_rows; }
    // Rebuilds the list (bindings or settings changed).
    Q_INVOKABLE void rebuild();
    // Presses the button with that objectName; false when there is none or it is disabled.
    Q_INVOKABLE bool press(const QString &objectName);

signals:
    void buttonsChanged();

private:
    bool m_uiTesting;
    Builder m_builder;
    std::vector<Button> m_rows;
};

} // namespace Quenlark
