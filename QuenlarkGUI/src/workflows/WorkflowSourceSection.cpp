#include "workflows/WorkflowSourceSection.h"

#include "editor/SourceCodeHighlighter.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "terminal/TerminalView.h"
#include "workflows/WorkflowsPresentation.h"

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace Quenlark {

WorkflowSourceSection::WorkflowSourceSection(WorkflowSectionContext context, std::function<void()> reloadList,
                                             QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_reloadList(std::move(reloadList)) {}

WorkflowSourceSection::~WorkflowSourceSection() {
    m_neovim.stop(m_nvimSessionId);
    m_neovim.stop(m_nvimImportSessionId);
}

void WorkflowSourceSection::reset(const Workflow &workflow) {
    m_source.clear();
    m_originalSource.clear();
    m_importedFiles.clear();
    m_selectedFileIndex.reset();
    m_saveError.reset();
    setUpWorkflowNeovim(workflow);
    emit sourceChanged();
    emit importsChanged();
    emit savingChanged();
}

void WorkflowSourceSection::setWorkflowSource(const QString &value) {
    std::string next = value.toStdString();
    if (next == m_source)
        return;
    m_source = std::move(next);
    emit sourceChanged();
}

QString WorkflowSourceSection::sourceLanguage() const {
    const std::string path = m_context.selected()
                                 ? m_context.selected()->normalizedRelativePath().value_or("workflow.tsx")
                                 : std::string("workflow.tsx");
    return SourceCodeHighlighter::languageForPath(qs(path));
}

int WorkflowSourceSection::unsavedFileCount() const {
    return (sourceModified() ? 1 : 0) +
           static_cast<int>(std::count_if(m_importedFiles.begin(), m_importedFiles.end(),
                                          [](const WorkflowImportedFile &f) { return f.isModified(); }));
}

QVariantList WorkflowSourceSection::importRows() const {
    QVariantList out;
    for (const auto kind : {WorkflowImportedFile::Kind::component, WorkflowImportedFile::Kind::prompt})
        for (std::size_t i = 0; i < m_importedFiles.size(); ++i) {
            const auto &file = m_importedFiles[i];
            if (file.kind != kind)
                continue;
            const bool component = kind == WorkflowImportedFile::Kind::component;
            out.push_back(QVariantMap{
                {QStringLiteral("index"), static_cast<int>(i)},
                {QStringLiteral("id"), qs(file.id)},
                {QStringLiteral("name"), qs(file.name)},
                {QStringLiteral("kind"), component ? QStringLiteral("Component") : QStringLiteral("Prompt")},
                {QStringLiteral("modified"), file.isModified()},
                {QStringLiteral("section"), component ? QStringLiteral("COMPONENTS") : QStringLiteral("PROMPTS")}});
        }
    return out;
}

QVariantMap WorkflowSourceSection::selectedImport() const {
    if (!m_selectedFileIndex || *m_selectedFileIndex >= static_cast<int>(m_importedFiles.size()))
        return {};
    const auto &file = m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)];
    return {{QStringLiteral("id"), qs(file.id)},
            {QStringLiteral("name"), qs(file.name)},
            {QStringLiteral("kind"), file.kind == WorkflowImportedFile::Kind::component ? QStringLiteral("Component")
                                                                                        : QStringLiteral("Prompt")},
            {QStringLiteral("source"), qs(file.source)},
            {QStringLiteral("language"), SourceCodeHighlighter::languageForPath(qs(file.id))},
            {QStringLiteral("modified"), file.isModified()}};
}

void WorkflowSourceSection::selectFile(int index) {
    if (index < 0 || index >= static_cast<int>(m_importedFiles.size()) || m_selectedFileIndex == index)
        return;
    m_selectedFileIndex = index;
    setUpImportNeovim();
    emit importsChanged();
}

void WorkflowSourceSection::setImportSource(const QString &value) {
    if (!m_selectedFileIndex || *m_selectedFileIndex >= static_cast<int>(m_importedFiles.size()))
        return;
    auto &file = m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)];
    std::string next = value.toStdString();
    if (next == file.source)
        return;
    file.source = std::move(next);
    emit importsChanged();
    emit sourceChanged();
}

QCoro::Task<void> WorkflowSourceSection::load(Workflow workflow) {
    const auto path = workflow.normalizedRelativePath();
    QPointer client = m_context.client;
    if (!path || !client)
        co_return;
    QPointer self(this);
    auto pending = client->readWorkflowSource(*path);
    auto result = co_await std::move(pending);
    if (!self || !result || !self->m_context.isSelected(workflow.id))
        co_return; // an unreadable source leaves the editor empty
    self->m_source = *result;
    self->m_originalSource = *result;
    emit self->sourceChanged();
    co_await self->loadImports(workflow, *result);
}

QCoro::Task<void> WorkflowSourceSection::loadImports(Workflow workflow, std::string source) {
    QPointer client = m_context.client;
    if (!client)
        co_return;
    QPointer self(this);
    const auto imports = client->parseWorkflowImports(source);
    std::vector<WorkflowImportedFile> files;
    const auto readAll = [&](const std::vector<QuenlarkClient::Imports::Import> &list,
                             WorkflowImportedFile::Kind kind) -> QCoro::Task<bool> {
        for (const auto &entry : list) {
            QPointer reader = self ? self->m_context.client : nullptr;
            if (!reader)
                co_return false;
            auto pending = reader->readWorkflowSource(entry.path);
            auto text = co_await std::move(pending);
            if (!self)
                co_return false;
            // A file that cannot be read (or lies outside the workspace) is left out.
            if (text)
                files.push_back({entry.path, entry.name, kind, *text, *text});
        }
        co_return true;
    };
    if (!co_await readAll(imports.components, WorkflowImportedFile::Kind::component))
        co_return;
    if (!co_await readAll(imports.prompts, WorkflowImportedFile::Kind::prompt))
        co_return;
    if (!self || !self->m_context.isSelected(workflow.id))
        co_return;
    self->m_importedFiles = std::move(files);
    if (!self->m_importedFiles.empty()) {
        self->m_selectedFileIndex = 0;
        self->setUpImportNeovim();
    }
    emit self->importsChanged();
    emit self->importsListed();
}

QCoro::Task<void> WorkflowSourceSection::saveAllFiles() {
    QPointer self(this);
    QPointer client = m_context.client;
    const auto path = m_context.selected() ? m_context.selected()->normalizedRelativePath() : std::nullopt;
    if (!m_context.selected() || !path || !client) {
        m_isSaving = false;
        emit savingChanged();
        co_return;
    }
    const std::string workflowId = m_context.selected()->id;
    m_saveError.reset();
    emit savingChanged();
    if (m_source != m_originalSource) {
        const std::string written = m_source;
        auto pending = client->saveWorkflowSource(*path, written);
        auto result = co_await std::move(pending);
        if (!self)
            co_return;
        if (!result) {
            self->m_saveError = describe(result.error());
            self->m_isSaving = false;
            emit self->savingChanged();
            co_return;
        }
        // Only the workflow the texts came from takes the written text as its baseline.
        if (self->m_context.isSelected(workflowId)) {
            self->m_originalSource = written;
            emit self->sourceChanged();
        }
    }
    std::vector<std::pair<std::string, std::string>> changed;
    if (self->m_context.isSelected(workflowId))
        for (const auto &file : self->m_importedFiles)
            if (file.isModified())
                changed.emplace_back(file.id, file.source);
    std::map<std::string, std::string> written;
    std::optional<QString> failure;
    for (const auto &[id, source] : changed) {
        QPointer writer = self ? self->m_context.client : nullptr;
        if (!writer)
            co_return;
        auto pending = writer->saveWorkflowSource(id, source);
        auto result = co_await std::move(pending);
        if (!self)
            co_return;
        if (!result) {
            failure = describe(result.error());
            break;
        }
        written[id] = source;
    }
    if (!written.empty() && self->m_context.isSelected(workflowId)) {
        for (auto &file : self->m_importedFiles)
            if (const auto it = written.find(file.id); it != written.end())
                file.originalSource = it->second;
        emit self->importsChanged();
        emit self->sourceChanged();
    }
    if (failure && self->m_context.isSelected(workflowId))
        self->m_saveError = failure;
    self->m_isSaving = false;
    emit self->savingChanged();
}

void WorkflowSourceSection::saveAll() {
    if (m_isSaving)
        return;
    m_isSaving = true;
    emit savingChanged();
    saveAllFiles();
}

// ---- vim mode ----

void WorkflowSourceSection::setUpVimMode(AppSettings *settings, const TerminalServices &terminals,
                                         NeovimLookup findNeovim) {
    NeovimEditing::Lookup lookup;
    if (findNeovim)
        lookup = [findNeovim = std::move(findNeovim)]() -> std::optional<QString> {
            const auto path = findNeovim();
            return path ? std::optional(qs(*path)) : std::nullopt;
        };
    m_neovim.setUp(settings, terminals, std::move(lookup));
    if (!settings)
        return;
    refreshNeovimPath();
    connect(&m_neovim, &NeovimEditing::switched, this, &WorkflowSourceSection::vimModeChanged, Qt::UniqueConnection);
    emit neovimChanged();
}

// The set-up follows when the lookup's answer is back.
QCoro::Task<void> WorkflowSourceSection::refreshNeovimPath() {
    QPointer self(this);
    const bool lookedUp = co_await m_neovim.lookUp();
    if (!self || !lookedUp)
        co_return;
    if (vimModeEnabled() && m_context.selected())
        setUpWorkflowNeovim(*m_context.selected());
    else
        teardownNeovimSessions();
}

void WorkflowSourceSection::vimModeChanged(bool on) {
    if (!on)
        teardownNeovimSessions();
    refreshNeovimPath();
    emit neovimChanged();
}

void WorkflowSourceSection::teardownNeovimSessions() {
    m_neovim.stop(m_nvimSessionId);
    m_neovim.stop(m_nvimImportSessionId);
    emit neovimChanged();
}

// The workflow file as the engine's files are found: under the workspace's
// .quenlark directory unless the path already names it.
std::optional<std::string> WorkflowSourceSection::workflowFilePath() const {
    const auto path = m_context.selected() ? m_context.selected()->normalizedRelativePath() : std::nullopt;
    if (!path || !m_context.client)
        return std::nullopt;
    auto absolute = m_context.client->localQuenlarkFilePath(*path);
    return absolute ? std::optional(*absolute) : std::nullopt;
}

// The file the editor read and Save All writes: an import path is taken from
// the workspace folder (a listed import was read there, inside the workspace).
std::optional<std::string> WorkflowSourceSection::importFilePath() const {
    if (!m_context.client || !m_selectedFileIndex || *m_selectedFileIndex >= static_cast<int>(m_importedFiles.size()))
        return std::nullopt;
    const std::string &id = m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)].id;
    const std::filesystem::path path(id);
    return (path.is_absolute() ? path : std::filesystem::path(m_context.client->cwd()) / path)
        .lexically_normal()
        .string();
}

void WorkflowSourceSection::setUpWorkflowNeovim(const Workflow &workflow) {
    teardownNeovimSessions();
    if (!m_neovim.available() || !workflow.normalizedRelativePath() || !m_context.client)
        return;
    const auto absolute = m_context.client->localQuenlarkFilePath(*workflow.normalizedRelativePath());
    if (!absolute)
        return; // the editor stays
    m_nvimSessionId = qs(workflowNeovimSessionId(workflow.id, *absolute));
    // Neovim starts on the file now, before the tab shows it.
    m_neovim.start(*m_nvimSessionId, *m_neovim.commandFor(*absolute));
    emit neovimChanged();
}

void WorkflowSourceSection::setUpImportNeovim() {
    m_neovim.stop(m_nvimImportSessionId);
    const auto absolute = importFilePath();
    if (m_neovim.available() && absolute) {
        m_nvimImportSessionId =
            qs(importNeovimSessionId(m_importedFiles[static_cast<std::size_t>(*m_selectedFileIndex)].id, *absolute));
        m_neovim.start(*m_nvimImportSessionId, *m_neovim.commandFor(*absolute));
    }
    emit neovimChanged();
}

QVariantMap WorkflowSourceSection::terminalFields(const std::optional<QString> &sessionId,
                                                  const std::optional<std::string> &path) const {
    const auto command = sessionId && path ? m_neovim.commandFor(*path) : std::nullopt;
    if (!command)
        return {};
    return {{QStringLiteral("sessionId"), *sessionId},
            {QStringLiteral("command"), qs(command->command)},
            {QStringLiteral("workingDirectory"), qs(command->workingDirectory)}};
}

QVariantMap WorkflowSourceSection::sourceTerminal() const {
    return m_context.selected() ? terminalFields(m_nvimSessionId, workflowFilePath()) : QVariantMap();
}

QVariantMap WorkflowSourceSection::importTerminal() const {
    return terminalFields(m_nvimImportSessionId, importFilePath());
}

void WorkflowSourceSection::attachTerminal(TerminalView *view) {
    if (!view)
        return;
    QPointer self(this);
    TerminalCallbacks callbacks;
    callbacks.onClose = [self] {
        if (self && self->m_reloadList)
            self->m_reloadList();
    };
    callbacks.onProcessExited = callbacks.onClose;
    view->setCallbacks(std::move(callbacks));
    view->setServices(m_neovim.terminals());
}

} // namespace Quenlark
