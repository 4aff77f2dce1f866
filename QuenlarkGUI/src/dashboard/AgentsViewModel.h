#pragma once
// AgentsViewModel: the agents screen. Loads the agent tools the gateway
// knows and splits them, in the gateway's order, into those found on this
// machine ("Available") and the rest ("Not Detected"). Loads may overlap;
// only the latest one's outcome is applied. It only reads and logs nothing.
// Main thread only; a load that ends after the screen is gone touches nothing.

#include "dashboard/AgentsPresentation.h"
#include "foundation/RowListModel.h"
#include "models/QuenlarkAgent.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

class AgentsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the agents destination")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    // "loading", "error", "list" or "empty": what the content shows.
    Q_PROPERTY(QString contentState READ contentState NOTIFY stateChanged)
    Q_PROPERTY(QString availableTitle READ availableTitle NOTIFY stateChanged)
    Q_PROPERTY(QString notDetectedTitle READ notDetectedTitle NOTIFY stateChanged)
    // The cards of each section, with the roles of AgentCardRow.
    Q_PROPERTY(QAbstractListModel *available READ availableModel CONSTANT)
    Q_PROPERTY(QAbstractListModel *notDetected READ notDetectedModel CONSTANT)
    // Whether each section has an agent (its card list is shown).
    Q_PROPERTY(bool hasAvailable READ hasAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool hasNotDetected READ hasNotDetected NOTIFY stateChanged)

public:
    explicit AgentsViewModel(QuenlarkClient *client, QObject *parent = nullptr);
    ~AgentsViewModel() override;

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    QString contentState() const;
    const std::vector<QuenlarkAgent> &agents() const { return m_agents; }
    std::vector<QuenlarkAgent> availableAgents() const;
    std::vector<QuenlarkAgent> notDetectedAgents() const;
    // "Available (2)", "Not Detected (5)".
    QString availableTitle() const;
    QString notDetectedTitle() const;
    QAbstractListModel *availableModel() { return &m_available; }
    QAbstractListModel *notDetectedModel() { return &m_notDetected; }
    bool hasAvailable() const { return m_available.count() > 0; }
    bool hasNotDetected() const { return m_notDetected.count() > 0; }
    std::int64_t loadGeneration() const { return m_loadGeneration; }

    // One load; never fails (a failure shows as the error view).
    QCoro::Task<void> loadAgents();
    // Starts loadAgents and returns at once (appearance, refresh, Retry).
    Q_INVOKABLE void scheduleLoad();

signals:
    void stateChanged();

private:
    void publish();

    QPointer<QuenlarkClient> m_client;
    std::vector<QuenlarkAgent> m_agents;
    bool m_isLoading = true;
    std::optional<QString> m_error;
    std::int64_t m_loadGeneration = 0;
    RowList<AgentCardRow> m_available;
    RowList<AgentCardRow> m_notDetected;
};

} // namespace Quenlark
