#include "commands/PlatformKeyMap.h"

#include <QKeyEvent>
#include <QString>

namespace Quenlark {

namespace {

// The design's codes of the letter keys, A to Z (a US layout's positions).
constexpr std::uint16_t letterKeyCodes[26] = {0,  11, 8,  2,  14, 3, 5,  4,  34, 38, 40, 37, 46,
                                              45, 31, 35, 12, 15, 1, 17, 32, 9,  13, 7,  16, 6};

std::uint16_t designKeyCode(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return letterKeyCodes[key - Qt::Key_A];
    switch (key) {
    case Qt::Key_Escape: return KeyCode::escape;
    case Qt::Key_Space: return KeyCode::space;
    case Qt::Key_Backspace: return KeyCode::delete_;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 30;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 33;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 27;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 24;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 41;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 39;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 42;
    case Qt::Key_Slash:
    case Qt::Key_Question: return 44;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 50;
    case Qt::Key_Left: return KeyCode::leftArrow;
    case Qt::Key_Right: return KeyCode::rightArrow;
    case Qt::Key_Down: return KeyCode::downArrow;
    case Qt::Key_Up: return KeyCode::upArrow;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return KeyCode::tab;
    case Qt::Key_Return: return KeyCode::returnKey;
    case Qt::Key_Enter: return KeyCode::keypadEnter;
    case Qt::Key_Comma:
    case Qt::Key_Less: return KeyCode::comma;
    case Qt::Key_Period:
    case Qt::Key_Greater: return KeyCode::period;
    case Qt::Key_1:
    case Qt::Key_Exclam: return KeyCode::digit1;
    case Qt::Key_2:
    case Qt::Key_At: return KeyCode::digit2;
    case Qt::Key_3:
    case Qt::Key_NumberSign: return KeyCode::digit3;
    case Qt::Key_4:
    case Qt::Key_Dollar: return KeyCode::digit4;
    case Qt::Key_5:
    case Qt::Key_Percent: return KeyCode::digit5;
    case Qt::Key_6:
    case Qt::Key_AsciiCircum: return KeyCode::digit6;
    case Qt::Key_7:
    case Qt::Key_Ampersand: return KeyCode::digit7;
    case Qt::Key_8:
    case Qt::Key_Asterisk: return KeyCode::digit8;
    case Qt::Key_9:
    case Qt::Key_ParenLeft: return KeyCode::digit9;
    case Qt::Key_0:
    case Qt::Key_ParenRight: return KeyCode::digit0;
    default: return KeyCode::unknown;
    }
}

std::uint64_t designModifiers(int modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= KeyModifier::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= KeyModifier::command;
    if (modifiers & Qt::MetaModifier)
        flags |= KeyModifier::control;
    if (modifiers & Qt::AltModifier)
        flags |= KeyModifier::option;
    if (modifiers & Qt::KeypadModifier)
        flags |= KeyModifier::numericPad;
    return flags;
}

bool isPrintable(const QString &text) {
    for (const QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return !text.isEmpty();
}

} // namespace

namespace PlatformKeyMap {

KeyEventRecord record(int key, int modifiers, const QString &text) {
    KeyEventRecord record;
    record.modifierFlags = designModifiers(modifiers);
    record.keyCode = designKeyCode(key);
    const bool shift = modifiers & Qt::ShiftModifier;

    // The character of the key itself: Qt names printable keys by their
    // (shifted) Unicode value, letters by their upper-case form.
    QString keyCharacter;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        keyCharacter = QChar(shift ? key : key - Qt::Key_A + 'a');
    else if (key >= Qt::Key_Space && key < Qt::Key_Escape && QChar::isPrint(static_cast<char32_t>(key))) {
        const char32_t character = static_cast<char32_t>(key);
        keyCharacter = QString::fromUcs4(&character, 1);
    }

    if (isPrintable(text))
        record.characters = text.toStdString();
    else if (!keyCharacter.isEmpty())
        record.characters = keyCharacter.toStdString();

    const bool isLetter = key >= Qt::Key_A && key <= Qt::Key_Z;
    if (!keyCharacter.isEmpty() && (!shift || isLetter))
        record.charactersIgnoringModifiers = keyCharacter.toStdString();
    else
        record.charactersIgnoringModifiers = std::string();
    return record;
}

KeyEventRecord record(const QKeyEvent &event) {
    return record(event.key(), static_cast<int>(event.modifiers()), event.text());
}

} // namespace PlatformKeyMap

} // namespace Quenlark
