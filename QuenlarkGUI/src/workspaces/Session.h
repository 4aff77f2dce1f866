#pragma once
// Session: the session object of one open tab of a window (a terminal tab, a
// chat on a run, a run inspection, ...): a fresh id, a title that follows the
// session title rule, its kind, the workspace folder and the tab id it
// belongs to. Owned by the window's SessionStore. Main thread.

#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Quenlark {

class Session : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the session store")
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString kind READ kindText NOTIFY kindChanged)
    Q_PROPERTY(QString workspacePath READ workspacePath CONSTANT)
    Q_PROPERTY(QString targetID READ targetIDText CONSTANT)

public:
    enum class Kind { terminal, chat, runInspect, workflow, memory, dashboard };

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(QStringView text);
    // "Terminal", "Chat <id>", "Run <id>", "Workflow <id>", "Memory",
    // "Dashboard"; without an id (absent or blank) the raw kind text.
    static QString defaultTitle(Kind kind, const std::optional<QString> &targetID);

    Session(Kind kind, QString workspacePath, std::optional<QString> targetID, QObject *parent = nullptr);

    const QUuid &id() const;
    QString idText() const { return id().toString(QUuid::WithoutBraces).toUpper(); }
    const QString &title() const { return m_title; }
    void setTitle(const QString &title);
    Kind kind() const { return m_kind; }
    QString kindText() const { return kindText(m_kind); }
    void setKind(Kind kind);
    const QString &workspacePath() const { return m_workspacePath; }
    const std::optional<QString> &targetID() const { return m_targetID; }
    QString targetIDText() const { return m_targetID.value_or(QString()); }

signals:
    void titleChanged();
    void kindChanged();

private:
    // Made when first asked for: a dashboard load may open a thousand run
    // tabs at once, and a random UUID from the system source is slow to make.
    mutable QUuid m_id;
    QString m_title;
    Kind m_kind;
    QString m_workspacePath;
    std::optional<QString> m_targetID;
};

} // namespace Quenlark
