#include "shell/ShortcutButtons.h"

namespace Quenlark {

namespace {

QString modifiers(bool command, bool shift, bool option, bool control) {
    QString text;
    if (command)
        text += QStringLiteral("Ctrl+");
    if (control)
        text += QStringLiteral("Meta+");
    if (option)
        text += QStringLiteral("Alt+");
    if (shift)
        text += QStringLiteral("Shift+");
    return text;
}

QString keyName(const std::string &key) {
    if (key == shortcutKeyLeft)
        return QStringLiteral("Left");
    if (key == shortcutKeyRight)
        return QStringLiteral("Right");
    if (key == shortcutKeyUp)
        return QStringLiteral("Up");
    if (key == shortcutKeyDown)
        return QStringLiteral("Down");
    if (key == shortcutKeyReturn)
        return QStringLiteral("Return");
    if (key == shortcutKeyTab)
        return QStringLiteral("Tab");
    if (key == " ")
        return QStringLiteral("Space");
    if (key == "+")
        return QStringLiteral("Plus");
    return QString::fromStdString(key).toUpper();
}

} // namespace

QString shortcutKeySequence(const StoredShortcut &shortcut) {
    if (shortcut.isChord() || shortcut.key.empty())
        return {};
    return modifiers(shortcut.command, shortcut.shift, shortcut.option, shortcut.control) + keyName(shortcut.key);
}

QString numberedShortcutKeySequence(const StoredShortcut &shortcut, int n) {
    if (shortcut.isChord() || n < 1 || n > 9)
        return {};
    return modifiers(shortcut.command, shortcut.shift, shortcut.option, shortcut.control) + QString::number(n);
}

ShortcutButtons::ShortcutButtons(Builder builder, bool uiTesting, QObject *parent)
    : QObject(parent), m_uiTesting(uiTesting), m_builder(std::move(builder)) {
    rebuild();
}

void ShortcutButtons::rebuild() {
    m_rows = m_builder ? m_builder() : std::vector<Button>{};
    emit buttonsChanged();
}

QVariantList ShortcutButtons::buttons() const {
    QVariantList list;
    for (const auto &row : m_rows)
        list.append(QVariantMap{{QStringLiteral("title"), row.title},
                                {QStringLiteral("objectName"), row.objectName},
                                {QStringLiteral("sequence"), row.sequence}});
    return list;
}

bool ShortcutButtons::press(const QString &objectName) {
    for (const auto &row : m_rows) {
        if (row.objectName != objectName)
            continue;
        if (row.enabled && !row.enabled())
            return false;
        if (row.press)
            row.press();
        return true;
    }
    return false;
}

} // namespace Quenlark
