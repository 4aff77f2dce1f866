/*
 * Turns suggested inputs into one editable text per launch field, and turns the edited texts back
 * into typed JSON when the launch is confirmed. The constructor seeds `m_values`; `value` and
 * `setValue` then read and edit that map until `confirmLaunch` converts a snapshot of it and
 * passes it to the `launch` coroutine. `m_isLaunching` links the two: `confirmLaunch` sets it, and
 * `launch` clears it once the outcome is known, if the sheet still exists.
 */
#include "workflows/QuickLaunchConfirmSheet.h"

#include "foundation/NumberText.h"
#include "foundation/UnicodeText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

namespace Quenlark {

std::map<std::string, std::string> quickLaunchSeedValues(const std::vector<WorkflowLaunchField> &fields,
                                                         const std::map<std::string, JSONValue> &initialInputs) {
    std::map<std::string, std::string> values;
    for (const auto &field : fields) {
        auto suggested = initialInputs.find(field.key);
        // Presence decides, not content: a suggested "" beats a default of "main". Suggestions
        // whose key matches no field are dropped.
        if (suggested == initialInputs.end()) {
            values[field.key] = field.defaultValue.value_or("");
        } else if (const std::string *text = suggested->second.asString()) {
            values[field.key] = *text;
        } else {
            // Strings are handled above because their JSON text would carry quotes. A suggested 5
            // becomes "5", which a "number" field later turns back into 5.
            values[field.key] = suggested->second.prettyPrintedString().value_or("");
        }
    }
    return values;
}

JSONValue coerceLaunchValue(const std::string &text, const std::optional<std::string> &type) {
    const std::string kind = type ? lowercased(*type) : std::string("string");
    if (kind == "number" || kind == "int" || kind == "integer" || kind == "float" || kind == "double") {
        // Both checks must accept the text, otherwise it is sent as a string. "integer" does not
        // round: "3.5" stays 3.5.
        if (auto number = parseDoubleText(text); number && parsesAsDouble(text))
            return JSONValue::number(*number);
        return JSONValue::string(text);
    }
    if (kind == "boolean" || kind == "bool") {
        const std::string lower = lowercased(text);
        // "Yes" becomes true under "bool", while "on" matches neither list and goes out as text.
        if (lower == "true" || lower == "yes" || lower == "1")
            return JSONValue::boolean(true);
        if (lower == "false" || lower == "no" || lower == "0")
            return JSONValue::boolean(false);
        return JSONValue::string(text);
    }
    if (kind == "array" || kind == "object" || kind == "json") {
        // The parsed value is taken whatever its shape, so `[1]` under "object" is sent as an
        // array.
        if (auto parsed = JSONValue::parse(text))
            return std::move(*parsed);
        return JSONValue::string(text);
    }
    return JSONValue::string(text);
}

std::map<std::string, JSONValue> quickLaunchCoercedInputs(const std::vector<WorkflowLaunchField> &fields,
                                                          const std::map<std::string, std::string> &values) {
    std::map<std::string, JSONValue> inputs;
    for (const auto &field : fields) {
        auto entry = values.find(field.key);
        const std::string text(
            trimmedWhitespaceAndNewlines(entry == values.end() ? std::string_view() : std::string_view(entry->second)));
        // Clearing a field seeded with its default omits the key; the default is not put back. "
        // 42 " under "number" is sent as 42.
        if (text.empty())
            continue;
        inputs[field.key] = coerceLaunchValue(text, field.type);
    }
    return inputs;
}

QuickLaunchConfirmSheet::QuickLaunchConfirmSheet(QuenlarkClient *client, Workflow target,
                                                 std::vector<WorkflowLaunchField> fields,
                                                 std::map<std::string, JSONValue> initialInputs, QString notes,
                                                 QString prompt, Callbacks callbacks, QObject *parent)
    : QObject(parent), m_client(client), m_target(std::move(target)), m_fields(std::move(fields)),
      m_initialInputs(std::move(initialInputs)), m_notes(std::move(notes)), m_prompt(std::move(prompt)),
      m_callbacks(std::move(callbacks)) {
    // Needs `m_fields` and `m_initialInputs` already initialised.
    seedValues();
}

QuickLaunchConfirmSheet::~QuickLaunchConfirmSheet() = default;

QString QuickLaunchConfirmSheet::title() const {
    return QStringLiteral("Launch ") + QString::fromStdString(m_target.name);
}

QVariantList QuickLaunchConfirmSheet::fieldList() const {
    QVariantList list;
    for (const auto &field : m_fields)
        list.append(
            QVariantMap{{QStringLiteral("name"), QString::fromStdString(field.name)},
                        {QStringLiteral("key"), QString::fromStdString(field.key)},
                        {QStringLiteral("type"), QString::fromStdString(field.type.value_or(""))},
                        {QStringLiteral("required"), field.required},
                        {QStringLiteral("placeholder"), QString::fromStdString(field.defaultValue.value_or(""))}});
    return list;
}

// Replaces the whole map, so a later call discards the user's edits.
void QuickLaunchConfirmSheet::seedValues() {
    m_values = quickLaunchSeedValues(m_fields, m_initialInputs);
    emit stateChanged();
}

std::map<std::string, JSONValue> QuickLaunchConfirmSheet::coercedInputs() const {
    return quickLaunchCoercedInputs(m_fields, m_values);
}

QString QuickLaunchConfirmSheet::value(const QString &key) const {
    auto it = m_values.find(key.toStdString());
    return it == m_values.end() ? QString() : QString::fromStdString(it->second);
}

// Emits no `stateChanged`. A key that belongs to no field is stored but never sent, since the
// conversion walks the fields.
void QuickLaunchConfirmSheet::setValue(const QString &key, const QString &text) {
    m_values[key.toStdString()] = text.toStdString();
}

void QuickLaunchConfirmSheet::confirmLaunch() {
    if (m_isLaunching)
        return;
    // Set before the coroutine starts, so a second confirm during the request returns at the check
    // above.
    m_isLaunching = true;
    m_errorMessage.reset();
    emit stateChanged();
    launch(m_target.normalizedRelativePath().value_or(m_target.id), coercedInputs());
}

// Only notifies the presenter; a launch in flight carries on.
void QuickLaunchConfirmSheet::dismiss() {
    if (m_callbacks.dismissed)
        m_callbacks.dismissed();
}

// Takes its arguments by value because the coroutine outlives the call in `confirmLaunch`;
// references to those temporaries would dangle after the first suspension.
QCoro::Task<void> QuickLaunchConfirmSheet::launch(std::string path, std::map<std::string, JSONValue> inputs) {
    QPointer self(this);
    QPointer client = m_client;
    // A launch that ends after the sheet went still hands its run over.
    auto launched = m_callbacks.launched;
    // Clearing the flag here lets the user confirm again.
    if (!client) {
        m_isLaunching = false;
        m_errorMessage = QStringLiteral("Failed to launch: the engine is not connected");
        emit stateChanged();
        co_return;
    }
    auto result = co_await client->runWorkflow(std::move(path), std::move(inputs));
    // The sheet may have been destroyed during the wait, so members are reached only through
    // `self` from here on.
    if (self) {
        self->m_isLaunching = false;
        if (!result)
            self->m_errorMessage =
                QStringLiteral("Failed to launch: ") + QString::fromStdString(result.error().description());
        emit self->stateChanged();
    }
    // Uses locals only, so it still works if a `stateChanged` handler deleted the sheet.
    if (result && launched)
        launched(QString::fromStdString(result->runId));
}

} // namespace Quenlark
