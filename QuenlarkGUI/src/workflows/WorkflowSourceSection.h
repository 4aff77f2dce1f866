#pragma once
// WorkflowSourceSection: the Workflow and Imports tabs with Save All. Reads
// the selected workflow's source and the files it imports, keeps each text
// beside the one last read or written, and saves the source and then the
// changed imports in that order, stopping at the first failure. In vim mode
// both are edited in Neovim terminals keyed by the workflow's and the
// import's session ids; a terminal that ends asks the screen to reload.

#include "terminal/NeovimEditing.h"
#include "workflows/WorkflowSectionContext.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

Q_MOC_INCLUDE("terminal/TerminalView.h")

namespace QCoro {
template <typename T> class Task;
}

namespace Quenlark {

class AppSettings;
class TerminalView;

// One file the selected workflow imports: its text and the text last read
// from or written to it.
struct WorkflowImportedFile {
    enum class Kind { component, prompt };
    std::string id; // the import path
    std::string name;
    Kind kind = Kind::component;
    std::string source;
    std::string originalSource;
    bool isModified() const { return source != originalSource; }
    friend bool operator==(const WorkflowImportedFile &, const WorkflowImportedFile &) = default;
};

class WorkflowSourceSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the workflows screen")
    Q_PROPERTY(QString workflowSource READ workflowSourceText WRITE setWorkflowSource NOTIFY sourceChanged)
    Q_PROPERTY(bool sourceModified READ sourceModified NOTIFY sourceChanged)
    Q_PROPERTY(QString sourceLanguage READ sourceLanguage NOTIFY selectionChanged)
    // [{index, id, name, kind, modified, section}]: components, then prompts.
    Q_PROPERTY(QVariantList importRows READ importRows NOTIFY importsChanged)
    Q_PROPERTY(int selectedFileIndex READ selectedFileIndex WRITE selectFile NOTIFY importsChanged)
    // {id, name, kind, source, language, modified}; empty without one.
    Q_PROPERTY(QVariantMap selectedImport READ selectedImport NOTIFY importsChanged)
    Q_PROPERTY(int unsavedCount READ unsavedFileCount NOTIFY sourceChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY savingChanged)
    Q_PROPERTY(QString saveError READ saveErrorText NOTIFY savingChanged)
    // The Neovim terminal of the Workflow tab and of the selected import in
    // vim mode: {sessionId, command, workingDirectory}; empty: the editor.
    Q_PROPERTY(QVariantMap sourceTerminal READ sourceTerminal NOTIFY neovimChanged)
    Q_PROPERTY(QVariantMap importTerminal READ importTerminal NOTIFY neovimChanged)

public:
    // `reloadList`: a Neovim terminal of this section ended.
    WorkflowSourceSection(WorkflowSectionContext context, std::function<void()> reloadList, QObject *parent = nullptr);
    ~WorkflowSourceSection() override;

    const std::string &workflowSource() const { return m_source; }
    QString workflowSourceText() const { return QString::fromStdString(m_source); }
    void setWorkflowSource(const QString &text);
    bool sourceModified() const { return m_source != m_originalSource; }
    QString sourceLanguage() const;
    const std::vector<WorkflowImportedFile> &importedFiles() const { return m_importedFiles; }
    QVariantList importRows() const;
    int selectedFileIndex() const { return m_selectedFileIndex.value_or(-1); }
    QVariantMap selectedImport() const;
    bool hasUnsavedChanges() const { return unsavedFileCount() > 0; }
    int unsavedFileCount() const;
    bool isSaving() const { return m_isSaving; }
    QString saveErrorText() const { return m_saveError.value_or(QString()); }

    Q_INVOKABLE void selectFile(int index);
    Q_INVOKABLE void setImportSource(const QString &text);
    QCoro::Task<void> saveAllFiles();
    Q_INVOKABLE void saveAll();

    // The source of `workflow` and then its imports; each answer counts only
    // while the workflow is still selected.
    QCoro::Task<void> load(Workflow workflow);
    // A new selection: empty texts, no imports, no save error; Neovim opens
    // the new workflow's file.
    void reset(const Workflow &workflow);
    // Dropping the edits on a switch clears the last save's failure.
    void clearSaveError() { m_saveError.reset(); }

    // Vim mode: the switch is read from `settings` now and on each change,
    // Neovim is looked up with `findNeovim` then and on each change, and runs
    // in terminals of `terminals`.
    using NeovimLookup = std::function<std::optional<std::string>()>;
    void setUpVimMode(AppSettings *settings, const TerminalServices &terminals, NeovimLookup findNeovim);
    bool vimModeEnabled() const { return m_neovim.enabled(); }
    const std::optional<QString> &neovimPath() const { return m_neovim.path(); }
    const std::optional<QString> &nvimSessionId() const { return m_nvimSessionId; }
    const std::optional<QString> &nvimImportSessionId() const { return m_nvimImportSessionId; }
    QVariantMap sourceTerminal() const;
    QVariantMap importTerminal() const;
    void vimModeChanged(bool on);
    // A Neovim terminal the screen shows: it runs with the terminal services,
    // and its end reloads the list.
    Q_INVOKABLE void attachTerminal(Quenlark::TerminalView *view);
    // Both Neovim terminals end.
    void teardownNeovimSessions();

signals:
    void sourceChanged();
    // The language follows the selected workflow's path.
    void selectionChanged();
    void importsChanged();
    // An imports load ended: the tab's badge counts anew.
    void importsListed();
    void savingChanged();
    void neovimChanged();

private:
    QCoro::Task<void> loadImports(Workflow workflow, std::string source);
    QCoro::Task<void> refreshNeovimPath();
    void setUpWorkflowNeovim(const Workflow &workflow);
    void setUpImportNeovim();
    std::optional<std::string> workflowFilePath() const;
    std::optional<std::string> importFilePath() const;
    QVariantMap terminalFields(const std::optional<QString> &sessionId, const std::optional<std::string> &path) const;

    WorkflowSectionContext m_context;
    std::function<void()> m_reloadList;

    std::string m_source;
    std::string m_originalSource;
    std::vector<WorkflowImportedFile> m_importedFiles;
    std::optional<int> m_selectedFileIndex;
    bool m_isSaving = false;
    std::optional<QString> m_saveError;

    NeovimEditing m_neovim;
    std::optional<QString> m_nvimSessionId;
    std::optional<QString> m_nvimImportSessionId;
};

} // namespace Quenlark
