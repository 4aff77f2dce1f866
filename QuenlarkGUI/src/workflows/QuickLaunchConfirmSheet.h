#pragma once
// QuickLaunchConfirmSheet: the confirmation of a workflow launched from the
// command palette. It names the workflow, shows the prompt and the notes of
// the suggested inputs, keeps one editable text per launch field (seeded from
// the suggestions, else the field's default) and launches the workflow with
// those texts trimmed, empty ones left out and the rest converted by the
// field's declared type, falling back to text. It validates nothing. Success
// calls `launched`; a failure stays in place as "Failed to launch: …". The
// presenter removes the sheet. Main thread only.

#include "foundation/JSONValue.h"
#include "models/Workflow.h"
#include "models/WorkflowLaunchField.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class QuenlarkClient;

// The editor texts: a suggested string as it is, any other suggestion as its
// compact JSON text with sorted keys (empty when it cannot be written), else
// the field's default, else empty. A later field with the same key wins.
std::map<std::string, std::string> quickLaunchSeedValues(const std::vector<WorkflowLaunchField> &fields,
                                                         const std::map<std::string, JSONValue> &initialInputs);
// One trimmed text by the declared type (lower-cased, not trimmed; none
// counts as "string").
JSONValue coerceLaunchValue(const std::string &text, const std::optional<std::string> &type);
// The inputs to send: each field's text trimmed, empty ones left out.
std::map<std::string, JSONValue> quickLaunchCoercedInputs(const std::vector<WorkflowLaunchField> &fields,
                                                          const std::map<std::string, std::string> &values);

class QuickLaunchConfirmSheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window's quick launch")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString prompt READ prompt CONSTANT)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    // One map per field: name, key, type, required, placeholder.
    Q_PROPERTY(QVariantList fields READ fieldList CONSTANT)
    Q_PROPERTY(bool isLaunching READ isLaunching NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY stateChanged)

public:
    struct Callbacks {
        std::function<void(const QString &runId)> launched;
        std::function<void()> dismissed;
    };

    QuickLaunchConfirmSheet(QuenlarkClient *client, Workflow target, std::vector<WorkflowLaunchField> fields,
                            std::map<std::string, JSONValue> initialInputs, QString notes, QString prompt,
                            Callbacks callbacks, QObject *parent = nullptr);
    ~QuickLaunchConfirmSheet() override;

    QString title() const;
    QString prompt() const { return m_prompt; }
    QString notes() const { return m_notes; }
    QVariantList fieldList() const;
    bool isLaunching() const { return m_isLaunching; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    const std::map<std::string, std::string> &values() const { return m_values; }

    void seedValues();
    std::map<std::string, JSONValue> coercedInputs() const;
    Q_INVOKABLE QString value(const QString &key) const;
    Q_INVOKABLE void setValue(const QString &key, const QString &text);
    // Starts the launch unless one is in flight.
    Q_INVOKABLE void confirmLaunch();
    Q_INVOKABLE void dismiss();

signals:
    void stateChanged();

private:
    QCoro::Task<void> launch(std::string path, std::map<std::string, JSONValue> inputs);

    QPointer<QuenlarkClient> m_client;
    Workflow m_target;
    std::vector<WorkflowLaunchField> m_fields;
    std::map<std::string, JSONValue> m_initialInputs;
    QString m_notes;
    QString m_prompt;
    Callbacks m_callbacks;
    std::map<std::string, std::string> m_values;
    bool m_isLaunching = false;
    std::optional<QString> m_errorMessage;
};

} // namespace Quenlark
