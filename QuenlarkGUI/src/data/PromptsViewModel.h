#pragma once
// PromptsViewModel: the prompts screen. Lists the engine's prompts, keeps one
// selected with its source in the editor (behind the unsaved-changes question
// when the source was edited), loads it first from its list entry and then
// afresh with its discovered inputs (a reply is dropped once another prompt
// was selected or the source edited since), keeps the values typed for its
// inputs, saves the source and asks the engine for previews: on demand, and
// once 300 ms after the last edit of the source. In Neovim mode
// ("settings.vimModeEnabled") the prompt's file is edited in `nvim` inside a
// registered terminal; when that session ends with the built-in source
// unchanged, the source is fetched again before the editor shows or saves
// it. Main thread only; a call that ends after the screen is gone touches
// nothing.

#include "data/PromptInputValues.h"
#include "models/QuenlarkPrompt.h"
#include "terminal/NeovimEditing.h"
#include "terminal/TerminalServices.h"
#include "terminal/TerminalView.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class AppSettings;
class QuenlarkClient;

// Taken when a selection starts its fresh load; its replies apply only while
// all three still match the screen.
struct PromptSourceLoadSnapshot {
    std::string promptId;
    std::int64_t loadGeneration = 0;
    std::int64_t editGeneration = 0;
};

class PromptsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the window's router for the prompts destination")
    // The list rows: {id, objectName, entryFile, selected}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(bool showEmptyState READ showEmptyState NOTIFY stateChanged)
    Q_PROPERTY(QString selectedId READ selectedIdText NOTIFY stateChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedPrompt READ hasSelectedPrompt NOTIFY stateChanged)
    // "Source", "Inputs" or "Preview".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY stateChanged)
    Q_PROPERTY(QString source READ source WRITE updateSource NOTIFY sourceChanged)
    // The editor's language, from the entry file (else the id with ".mdx").
    Q_PROPERTY(QString language READ language NOTIFY stateChanged)
    Q_PROPERTY(bool hasUnsavedSource READ hasUnsavedSource NOTIFY stateChanged)
    Q_PROPERTY(bool isSavingSelectedPrompt READ isSavingSelectedPrompt NOTIFY stateChanged)
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY stateChanged)
    // The inputs: {name, type (empty: none), placeholder, value}.
    Q_PROPERTY(QVariantList inputs READ inputRows NOTIFY stateChanged)
    Q_PROPERTY(bool inputValuesChanged READ inputValuesChanged NOTIFY stateChanged)
    Q_PROPERTY(bool isPreviewing READ isPreviewing NOTIFY stateChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY stateChanged)
    Q_PROPERTY(QString previewText READ previewTextValue NOTIFY stateChanged)
    Q_PROPERTY(bool showUnsavedAlert READ showUnsavedAlert NOTIFY stateChanged)
    // The source is being fetched again after a Neovim session: the editor
    // waits for it and Save is held back.
    Q_PROPERTY(bool isRefetchingSource READ isRefetchingSource NOTIFY stateChanged)
    // The Neovim session shown in place of the editor: {sessionId, command,
    // workingDirectory}; empty when the built-in editor shows.
    Q_PROPERTY(QVariantMap activeSession READ activeSessionMap NOTIFY stateChanged)
    Q_PROPERTY(Quenlark::TerminalView *terminal READ terminal WRITE setTerminal NOTIFY terminalChanged)

public:
    enum class DetailTab { source, inputs, preview };

    // Finds `nvim`; runs off the main thread.
    using NeovimLookup = NeovimEditing::Lookup;

    PromptsViewModel(QuenlarkClient *client, AppSettings *settings, TerminalServices terminals, NeovimLookup lookup,
                     QObject *parent = nullptr);
    ~PromptsViewModel() override;

    static constexpr std::chrono::milliseconds previewDebounce{300};

    const std::vector<QuenlarkPrompt> &prompts() const { return m_prompts; }
    QVariantList rows() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool hasError() const { return m_error.has_value(); }
    bool showEmptyState() const { return m_prompts.empty() && !m_isLoading; }
    const std::optional<std::string> &selectedId() const { return m_selectedId; }
    QString selectedIdText() const { return QString::fromStdString(m_selectedId.value_or(std::string())); }
    int selectedRow() const;
    const QuenlarkPrompt *selectedPrompt() const;
    bool hasSelectedPrompt() const { return selectedPrompt() != nullptr; }
    DetailTab detailTab() const { return m_tab; }
    QString tab() const;
    void setTab(const QString &tab);
    QString source() const { return m_source; }
    QString originalSource() const { return m_originalSource; }
    // The editor's setter: an edit of the source.
    void updateSource(const QString &text);
    std::int64_t sourceEditGeneration() const { return m_sourceEditGeneration; }
    std::int64_t sourceLoadGeneration() const { return m_sourceLoadGeneration; }
    QString language() const;
    bool hasUnsavedSource() const { return m_source != m_originalSource; }
    bool isSavingSelectedPrompt() const { return m_savingPromptId == m_selectedId; }
    const std::optional<QString> &saveError() const { return m_saveError; }
    QString saveErrorText() const { return m_saveError.value_or(QString()); }
    const std::vector<PromptInput> &inputs() const { return m_inputs; }
    const PromptInputValues &inputValues() const { return m_inputValues; }
    const PromptInputValues &originalInputValues() const { return m_originalInputValues; }
    QVariantList inputRows() const;
    bool inputValuesChanged() const;
    bool isPreviewing() const { return m_isPreviewing; }
    const std::optional<QString> &previewText() const { return m_previewText; }
    bool hasPreview() const { return m_previewText.has_value(); }
    QString previewTextValue() const { return m_previewText.value_or(QString()); }
    std::int64_t previewRequestGeneration() const { return m_previewRequestGeneration; }
    bool showUnsavedAlert() const { return m_showUnsavedAlert; }
    const std::optional<QuenlarkPrompt> &pendingPrompt() const { return m_pendingPrompt; }
    bool isRefetchingSource() const { return m_isRefetchingSource; }
    bool vimModeEnabled() const { return m_neovim.enabled(); }
    const std::optional<QString> &neovimPath() const { return m_neovim.path(); }
    const std::optional<QString> &nvimSessionId() const { return m_nvimSessionId; }
    QVariantMap activeSessionMap() const;
    TerminalView *terminal() const { return m_terminal; }
    void setTerminal(TerminalView *terminal);

    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void requestSelection(const QString &id);
    // Up, Down, Page Up, Page Down, Home and End ask for the prompt a move
    // selects as in every list (controls/KeyboardList), behind the
    // unsaved-changes question as a click; false for any other key, Return
    // included (the list opens the prompt itself).
    Q_INVOKABLE bool moveSelection(int key, int modifiers = 0);
    Q_INVOKABLE void discardAndSelectPending();
    Q_INVOKABLE void cancelPendingSelection();
    // The inputs tab's field: stores the value and nothing else.
    Q_INVOKABLE void setInputValue(const QString &name, const QString &value);
    Q_INVOKABLE void save();
    // "Preview with values" and "Generate Preview" switch to the tab.
    Q_INVOKABLE void preview(bool switchToPreview);

    QCoro::Task<void> loadPrompts();
    QCoro::Task<void> savePrompt();
    QCoro::Task<void> requestPreview(bool switchToPreview);

signals:
    void stateChanged();
    void sourceChanged();
    void terminalChanged();

private:
    void selectPrompt(const QuenlarkPrompt &prompt);
    QCoro::Task<void> reloadSelectedPrompt(PromptSourceLoadSnapshot snapshot);
    QCoro::Task<void> refetchSourceAfterNeovim();
    bool snapshotHolds(const PromptSourceLoadSnapshot &snapshot) const;
    void setSourceTexts(const QString &text);
    void scheduleDebouncedPreview();
    void debouncedPreviewFired();
    QCoro::Task<void> refreshNeovimPath();
    QCoro::Task<void> vimModeChanged(bool enabled);
    void startNeovimSession(const QuenlarkPrompt &prompt);
    // Ends the session; the source is fetched again when it is unchanged.
    void stopNeovimSession();
    std::optional<std::string> resolvedEntryPath(const QuenlarkPrompt &prompt) const;
    void terminalClosed(const QString &sessionId);

    QPointer<QuenlarkClient> m_client;
    NeovimEditing m_neovim;
    QPointer<TerminalView> m_terminal;

    std::vector<QuenlarkPrompt> m_prompts;
    std::optional<std::string> m_selectedId;
    QString m_source;
    QString m_originalSource;
    std::int64_t m_sourceEditGeneration = 0;
    std::int64_t m_sourceLoadGeneration = 0;
    std::vector<PromptInput> m_inputs;
    PromptInputValues m_inputValues;
    PromptInputValues m_originalInputValues;
    std::optional<QString> m_previewText;
    std::int64_t m_previewRequestGeneration = 0;
    bool m_isLoading = true;
    std::optional<std::string> m_savingPromptId;
    bool m_isPreviewing = false;
    std::optional<QString> m_error;
    std::optional<QString> m_saveError;
    bool m_showUnsavedAlert = false;
    std::optional<QuenlarkPrompt> m_pendingPrompt;
    DetailTab m_tab = DetailTab::source;
    std::optional<QString> m_nvimSessionId;
    QString m_nvimCommand;
    QString m_nvimDirectory;
    bool m_isRefetchingSource = false;
    bool m_appeared = false;

    QTimer m_debounce;
    struct DebounceSnapshot {
        std::optional<std::string> selectedId;
        QString source;
        std::int64_t editGeneration = 0;
    } m_debounceSnapshot;
};

} // namespace Quenlark
