#include "shell/CursorBlinkPause.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace Quenlark {

CursorBlinkPause::CursorBlinkPause(std::chrono::milliseconds pause, QObject *parent)
    : QObject(parent), m_flashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    if (m_flashTime <= 0)
        return;
    m_timer.setSingleShot(true);
    m_timer.setInterval(pause);
    connect(&m_timer, &QTimer::timeout, this, &CursorBlinkPause::pauseBlinking);
    qApp->installEventFilter(this);
    m_timer.start();
}

CursorBlinkPause::~CursorBlinkPause() {
    if (m_paused)
        QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}

void CursorBlinkPause::pauseBlinking() {
    m_paused = true;
    // A flash time of zero shows the cursor without blinking.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

bool CursorBlinkPause::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        if (m_paused) {
            m_paused = false;
            QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
        }
        m_timer.start();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quenlark
