#include "data/PromptsViewModel.h"

#include "controls/KeyboardList.h"
#include "editor/SourceCodeHighlighter.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"

#include <qcoro/qcorotask.h>

namespace Quenlark {

namespace {

constexpr const char *tabNames[] = {"Source", "Inputs", "Preview"};

} // namespace

PromptsViewModel::PromptsViewModel(QuenlarkClient *client, AppSettings *settings, TerminalServices terminals,
                                   NeovimLookup lookup, QObject *parent)
    : QObject(parent), m_client(client) {
    m_neovim.setUp(settings, terminals, std::move(lookup));
    connect(&m_neovim, &NeovimEditing::switched, this, [this](bool on) {
        emit stateChanged();
        if (m_appeared)
            vimModeChanged(on);
    });
    m_debounce.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the preview waits the full 300 ms.
    m_debounce.setTimerType(Qt::PreciseTimer);
    m_debounce.setInterval(previewDebounce);
    connect(&m_debounce, &QTimer::timeout, this, &PromptsViewModel::debouncedPreviewFired);
}

PromptsViewModel::~PromptsViewModel() {
    if (m_terminal)
        m_terminal->setCallbacks({});
    m_neovim.stop(m_nvimSessionId);
}

// --- Derived values ----------------------------------------------------------------

QVariantList PromptsViewModel::rows() const {
    QVariantList rows;
    for (const QuenlarkPrompt &prompt : m_prompts) {
        const QString id = qs(prompt.id);
        rows.push_back(QVariantMap{{QStringLiteral("id"), id},
                                   {QStringLiteral("objectName"), QStringLiteral("prompts.row.") + id},
                                   {QStringLiteral("entryFile"), qs(prompt.entryFile.value_or(std::string()))},
                                   {QStringLiteral("selected"), m_selectedId && *m_selectedId == prompt.id}});
    }
    return rows;
}

const QuenlarkPrompt *PromptsViewModel::selectedPrompt() const {
    if (!m_selectedId)
        return nullptr;
    for (const QuenlarkPrompt &prompt : m_prompts)
        if (prompt.id == *m_selectedId)
            return &prompt;
    return nullptr;
}

int PromptsViewModel::selectedRow() const {
    if (!m_selectedId)
        return -1;
    for (std::size_t i = 0; i < m_prompts.size(); ++i)
        if (m_prompts[i].id == *m_selectedId)
            return static_cast<int>(i);
    return -1;
}

QString PromptsViewModel::tab() const { return QString::fromLatin1(tabNames[static_cast<int>(m_tab)]); }

void PromptsViewModel::setTab(const QString &tab) {
    for (int i = 0; i < 3; ++i) {
        if (tab == QLatin1String(tabNames[i])) {
            m_tab = static_cast<DetailTab>(i);
            emit stateChanged();
            return;
        }
    }
}

QString PromptsViewModel::language() const {
    const QuenlarkPrompt *prompt = selectedPrompt();
    std::string path;
    if (prompt && prompt->entryFile)
        path = *prompt->entryFile;
    else
        path = m_selectedId.value_or("prompt") + ".mdx";
    return SourceCodeHighlighter::languageForPath(qs(path));
}

QVariantList PromptsViewModel::inputRows() const {
    QVariantList rows;
    for (const PromptInput &input : m_inputs) {
        const auto value = m_inputValues.find(input.name);
        rows.push_back(QVariantMap{
            {QStringLiteral("name"), qs(input.name)},
            {QStringLiteral("type"), qs(input.type.value_or(std::string()))},
            {QStringLiteral("placeholder"), input.defaultValue ? qs(*input.defaultValue) : QStringLiteral("Value...")},
            {QStringLiteral("value"), value == m_inputValues.end() ? QString() : qs(value->second)}});
    }
    return rows;
}

bool PromptsViewModel::inputValuesChanged() const {
    return normalizedPromptInputValues(m_inputValues, m_inputs) !=
           normalizedPromptInputValues(m_originalInputValues, m_inputs);
}

QVariantMap PromptsViewModel::activeSessionMap() const {
    const QuenlarkPrompt *prompt = selectedPrompt();
    if (!m_neovim.available() || !m_nvimSessionId || !prompt || !resolvedEntryPath(*prompt))
        return {};
    return {{QStringLiteral("sessionId"), *m_nvimSessionId},
            {QStringLiteral("command"), m_nvimCommand},
            {QStringLiteral("workingDirectory"), m_nvimDirectory}};
}

// --- Screen lifecycle ----------------------------------------------------------------

void PromptsViewModel::appear() {
    m_appeared = true;
    refreshNeovimPath();
    loadPrompts();
}

void PromptsViewModel::disappear() {
    m_appeared = false;
    m_debounce.stop();
    if (m_nvimSessionId) {
        m_neovim.stop(m_nvimSessionId);
        emit stateChanged();
    }
}

void PromptsViewModel::refresh() { loadPrompts(); }

void PromptsViewModel::setTerminal(TerminalView *terminal) {
    if (m_terminal == terminal)
        return;
    if (m_terminal)
        m_terminal->setCallbacks({});
    m_terminal = terminal;
    if (terminal)
        m_neovim.host(terminal, [this](const QString &sessionId) { terminalClosed(sessionId); });
    emit terminalChanged();
}

// --- List ------------------------------------------------------------------------------

QCoro::Task<void> PromptsViewModel::loadPrompts() {
    m_isLoading = true;
    m_error.reset();
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->listPrompts();
    if (!self)
        co_return;
    if (result)
        m_prompts = std::move(*result);
    else
        m_error = describe(result.error());
    m_isLoading = false;
    emit stateChanged();
}

// --- Selection -------------------------------------------------------------------------

bool PromptsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedRow(), int(m_prompts.size()), *move))
        requestSelection(qs(m_prompts[std::size_t(*row)].id));
    return true;
}

void PromptsViewModel::requestSelection(const QString &qid) {
    const std::string id = qid.toStdString();
    const QuenlarkPrompt *prompt = nullptr;
    for (const QuenlarkPrompt &candidate : m_prompts)
        if (candidate.id == id)
            prompt = &candidate;
    if (!prompt)
        return;
    if (hasUnsavedSource()) {
        m_pendingPrompt = *prompt;
        m_showUnsavedAlert = true;
        emit stateChanged();
        return;
    }
    selectPrompt(QuenlarkPrompt(*prompt));
}

void PromptsViewModel::discardAndSelectPending() {
    m_showUnsavedAlert = false;
    if (!m_pendingPrompt) {
        emit stateChanged();
        return;
    }
    QuenlarkPrompt prompt = std::move(*m_pendingPrompt);
    m_pendingPrompt.reset();
    m_saveError.reset();
    selectPrompt(prompt);
}

void PromptsViewModel::cancelPendingSelection() {
    m_pendingPrompt.reset();
    m_showUnsavedAlert = false;
    emit stateChanged();
}

void PromptsViewModel::setSourceTexts(const QString &text) {
    const bool changed = text != m_source;
    m_source = text;
    m_originalSource = text;
    if (changed)
        emit sourceChanged();
}

void PromptsViewModel::selectPrompt(const QuenlarkPrompt &prompt) {
    // Selecting the prompt whose Neovim session is running: that session
    // ends, and the editor waits for the fresh source below.
    const bool endsOwnSession = m_nvimSessionId && m_selectedId && *m_selectedId == prompt.id;
    m_selectedId = prompt.id;
    setSourceTexts(qs(prompt.source.value_or(std::string())));
    m_inputs =
        mergePromptInputs(prompt.source.value_or(std::string()), prompt.inputs.value_or(std::vector<PromptInput>{}));
    m_inputValues = defaultPromptInputValues(m_inputs);
    m_originalInputValues = m_inputValues;
    m_previewText.reset();
    m_isPreviewing = false;
    m_savingPromptId.reset();
    m_tab = DetailTab::source;
    m_isRefetchingSource = endsOwnSession;
    startNeovimSession(prompt);
    ++m_sourceLoadGeneration;
    emit stateChanged();
    reloadSelectedPrompt({prompt.id, m_sourceLoadGeneration, m_sourceEditGeneration});
}

bool PromptsViewModel::snapshotHolds(const PromptSourceLoadSnapshot &snapshot) const {
    return m_selectedId && *m_selectedId == snapshot.promptId && m_sourceLoadGeneration == snapshot.loadGeneration &&
           m_sourceEditGeneration == snapshot.editGeneration;
}

QCoro::Task<void> PromptsViewModel::reloadSelectedPrompt(PromptSourceLoadSnapshot snapshot) {
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto fetched = co_await client->getPrompt(snapshot.promptId);
    if (!self)
        co_return;
    if (m_sourceLoadGeneration == snapshot.loadGeneration && m_isRefetchingSource) {
        m_isRefetchingSource = false;
        emit stateChanged();
    }
    if (!fetched || !snapshotHolds(snapshot))
        co_return;
    setSourceTexts(qs(fetched->source.value_or(std::string())));
    emit stateChanged();

    auto discovered = co_await client->discoverPromptProps(snapshot.promptId);
    if (!self || !discovered || !snapshotHolds(snapshot))
        co_return;
    m_inputs = mergePromptInputs(m_source.toStdString(), *discovered);
    m_inputValues = defaultPromptInputValues(m_inputs);
    m_originalInputValues = m_inputValues;
    emit stateChanged();
}

QCoro::Task<void> PromptsViewModel::refetchSourceAfterNeovim() {
    if (!m_selectedId || hasUnsavedSource())
        co_return;
    m_isRefetchingSource = true;
    const PromptSourceLoadSnapshot snapshot{*m_selectedId, ++m_sourceLoadGeneration, m_sourceEditGeneration};
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto fetched = co_await client->getPrompt(snapshot.promptId);
    if (!self || m_sourceLoadGeneration != snapshot.loadGeneration)
        co_return;
    m_isRefetchingSource = false;
    if (fetched && snapshotHolds(snapshot)) {
        const QString text = qs(fetched->source.value_or(std::string()));
        setSourceTexts(text);
        m_inputs = mergePromptInputs(text.toStdString(), m_inputs);
        const PromptInputValues defaults = defaultPromptInputValues(m_inputs);
        m_inputValues = carryOverPromptInputValues(m_inputs, m_inputValues, defaults);
        m_originalInputValues = carryOverPromptInputValues(m_inputs, m_originalInputValues, defaults);
    }
    emit stateChanged();
}

// --- Editing -----------------------------------------------------------------------------

void PromptsViewModel::updateSource(const QString &text) {
    if (text == m_source)
        return;
    m_source = text;
    ++m_sourceEditGeneration;
    m_inputs = mergePromptInputs(text.toStdString(), m_inputs);
    const PromptInputValues defaults = defaultPromptInputValues(m_inputs);
    m_inputValues = carryOverPromptInputValues(m_inputs, m_inputValues, defaults);
    m_originalInputValues = carryOverPromptInputValues(m_inputs, m_originalInputValues, defaults);
    emit sourceChanged();
    emit stateChanged();
    scheduleDebouncedPreview();
}

void PromptsViewModel::setInputValue(const QString &name, const QString &value) {
    const std::string key = name.toStdString();
    const std::string text = value.toStdString();
    auto found = m_inputValues.find(key);
    if (found != m_inputValues.end() && found->second == text)
        return;
    m_inputValues[key] = text;
    emit stateChanged();
}

// --- Saving ------------------------------------------------------------------------------

void PromptsViewModel::save() {
    if (m_isRefetchingSource || isSavingSelectedPrompt())
        return;
    savePrompt();
}

QCoro::Task<void> PromptsViewModel::savePrompt() {
    if (!m_selectedId) {
        m_savingPromptId.reset();
        emit stateChanged();
        co_return;
    }
    const std::string id = *m_selectedId;
    const QString text = m_source;
    m_savingPromptId = id;
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->updatePrompt(id, text.toStdString());
    if (!self)
        co_return;
    if (m_selectedId && *m_selectedId == id) {
        if (result) {
            m_originalSource = text;
            m_saveError.reset();
        } else {
            m_saveError = describe(result.error());
        }
    }
    if (m_savingPromptId && *m_savingPromptId == id)
        m_savingPromptId.reset();
    emit stateChanged();
}

// --- Preview -----------------------------------------------------------------------------

void PromptsViewModel::preview(bool switchToPreview) { requestPreview(switchToPreview); }

QCoro::Task<void> PromptsViewModel::requestPreview(bool switchToPreview) {
    if (!m_selectedId)
        co_return;
    const std::string id = *m_selectedId;
    const QString source = m_source;
    const PromptInputValues values = m_inputValues;
    const std::int64_t editGeneration = m_sourceEditGeneration;
    const std::int64_t generation = ++m_previewRequestGeneration;
    m_isPreviewing = true;
    if (switchToPreview)
        m_tab = DetailTab::preview;
    emit stateChanged();
    QPointer client = m_client;
    if (!client)
        co_return;
    QPointer self(this);
    auto result = co_await client->previewPrompt(id, source.toStdString(), values);
    if (!self)
        co_return;
    if (m_selectedId && *m_selectedId == id && m_source == source && m_inputValues == values &&
        m_sourceEditGeneration == editGeneration && m_previewRequestGeneration == generation) {
        if (result)
            m_previewText = qs(*result);
        else
            m_previewText = QStringLiteral("Error: ") + describe(result.error());
    }
    if (m_selectedId && *m_selectedId == id && m_previewRequestGeneration == generation)
        m_isPreviewing = false;
    emit stateChanged();
}

void PromptsViewModel::scheduleDebouncedPreview() {
    m_debounce.stop();
    m_debounceSnapshot = {m_selectedId, m_source, m_sourceEditGeneration};
    if (m_sourceEditGeneration < 1 || !m_selectedId)
        return;
    m_debounce.start();
}

void PromptsViewModel::debouncedPreviewFired() {
    if (m_selectedId == m_debounceSnapshot.selectedId && m_source == m_debounceSnapshot.source &&
        m_sourceEditGeneration == m_debounceSnapshot.editGeneration)
        requestPreview(false);
}

// --- Neovim ------------------------------------------------------------------------------

std::optional<std::string> PromptsViewModel::resolvedEntryPath(const QuenlarkPrompt &prompt) const {
    if (!prompt.entryFile || !m_client)
        return std::nullopt;
    auto path = m_client->localQuenlarkFilePath(*prompt.entryFile);
    if (!path)
        return std::nullopt;
    return *path;
}

void PromptsViewModel::startNeovimSession(const QuenlarkPrompt &prompt) {
    m_neovim.stop(m_nvimSessionId);
    if (!m_neovim.available())
        return;
    const auto path = resolvedEntryPath(prompt);
    if (!path)
        return;
    const auto command = m_neovim.commandFor(*path);
    const auto hash = static_cast<std::int64_t>(std::hash<std::string>{}(*path));
    m_nvimSessionId = QStringLiteral("prompt-nvim-") + qs(prompt.id) + QStringLiteral("-") + QString::number(hash);
    m_nvimCommand = qs(command->command);
    m_nvimDirectory = qs(command->workingDirectory);
    m_neovim.start(*m_nvimSessionId, *command);
}

void PromptsViewModel::stopNeovimSession() {
    if (!m_nvimSessionId)
        return;
    m_neovim.stop(m_nvimSessionId);
    emit stateChanged();
    refetchSourceAfterNeovim();
}

QCoro::Task<void> PromptsViewModel::refreshNeovimPath() {
    QPointer self(this);
    co_await m_neovim.lookUp();
    if (!self)
        co_return;
    emit stateChanged();
}

QCoro::Task<void> PromptsViewModel::vimModeChanged(bool enabled) {
    QPointer self(this);
    co_await refreshNeovimPath();
    if (!self)
        co_return;
    const QuenlarkPrompt *prompt = selectedPrompt();
    if (enabled && prompt)
        startNeovimSession(QuenlarkPrompt(*prompt));
    else
        stopNeovimSession();
    emit stateChanged();
}

void PromptsViewModel::terminalClosed(const QString &sessionId) {
    if (m_nvimSessionId && *m_nvimSessionId == sessionId)
        stopNeovimSession();
    loadPrompts();
}

} // namespace Quenlark
