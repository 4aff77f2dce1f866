#include "workspaces/Session.h"

#include <array>

namespace Quenlark {

namespace {

constexpr std::array<const char *, 6> kindTexts{"terminal", "chat", "runInspect", "workflow", "memory", "dashboard"};

} // namespace

QString Session::kindText(Kind kind) { return QString::fromLatin1(kindTexts[std::size_t(kind)]); }

std::optional<Session::Kind> Session::kindFromText(QStringView text) {
    for (std::size_t i = 0; i < kindTexts.size(); ++i)
        if (text == QLatin1String(kindTexts[i]))
            return Kind(i);
    return std::nullopt;
}

QString Session::defaultTitle(Kind kind, const std::optional<QString> &targetID) {
    const QString id = targetID.value_or(QString()).trimmed();
    switch (kind) {
    case Kind::terminal: return QStringLiteral("Terminal");
    case Kind::memory: return QStringLiteral("Memory");
    case Kind::dashboard: return QStringLiteral("Dashboard");
    case Kind::chat: return id.isEmpty() ? kindText(kind) : QStringLiteral("Chat ") + id;
    case Kind::runInspect: return id.isEmpty() ? kindText(kind) : QStringLiteral("Run ") + id;
    case Kind::workflow: return id.isEmpty() ? kindText(kind) : QStringLiteral("Workflow ") + id;
    }
    return kindText(kind);
}

Session::Session(Kind kind, QString workspacePath, std::optional<QString> targetID, QObject *parent)
    : QObject(parent), m_title(defaultTitle(kind, targetID)), m_kind(kind), m_workspacePath(std::move(workspacePath)),
      m_targetID(std::move(targetID)) {}

const QUuid &Session::id() const {
    if (m_id.isNull())
        m_id = QUuid::createUuid();
    return m_id;
}

void Session::setTitle(const QString &title) {
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged();
}

void Session::setKind(Kind kind) {
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

} // namespace Quenlark
