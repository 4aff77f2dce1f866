#pragma once
// What the terminal destination's screen needs: the workspace folder its
// shell starts in and the session id that keeps that shell alive while other
// screens are shown. Main thread.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quenlark {

class ContentViewModel;
class NavDestination;

class TerminalScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window for its terminal destination")
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)

public:
    TerminalScreenModel(QString workspacePath, QObject *parent = nullptr)
        : QObject(parent), m_workspacePath(std::move(workspacePath)) {}
    QString workspacePath() const { return m_workspacePath; }
    QString sessionId() const { return QStringLiteral("workspace:") + m_workspacePath; }

private:
    QString m_workspacePath;
};

QObject *makeTerminalScreenModel(ContentViewModel &content, const NavDestination &destination);

} // namespace Quenlark
