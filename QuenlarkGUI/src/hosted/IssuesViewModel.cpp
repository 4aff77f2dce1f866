#include "hosted/IssuesViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "hosted/HostedText.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace Quenlark {

namespace {

QStringList texts(const std::optional<std::vector<std::string>> &values, std::size_t limit) {
    QStringList list;
    if (values)
        for (std::size_t i = 0; i < values->size() && i < limit; ++i)
            list << qs((*values)[i]);
    return list;
}

} // namespace

QHash<int, QByteArray> IssueListRow::roleNames() {
    return {{RowIdRole, "rowId"},   {TitleRole, "title"},   {NumberRole, "number"},
            {IsOpenRole, "isOpen"}, {LabelsRole, "labels"}, {CommentCountRole, "commentCount"}};
}

QVariant IssueListRow::roleData(const IssueListRow &row, int role) {
    switch (role) {
    case RowIdRole: return qs(row.rowId);
    case TitleRole: return row.title;
    case NumberRole: return row.number;
    case IsOpenRole: return row.isOpen;
    case LabelsRole: return row.labels;
    case CommentCountRole: return row.commentCount;
    }
    return {};
}

IssueListRow issueListRow(const QuenlarkIssue &issue) {
    return {issue.id,
            qs(issue.title),
            issue.number ? u'#' + QString::number(*issue.number) : QString(),
            issue.state == std::optional<std::string>("open"),
            texts(issue.labels, 3),
            issue.commentCount && *issue.commentCount > 0 ? QString::number(*issue.commentCount) : QString()};
}

IssuesViewModel::IssuesViewModel(QuenlarkClient *client, QObject *parent)
    : QObject(parent), m_client(client), m_rows(IssueListRow::roleNames(), IssueListRow::roleData) {}

IssuesViewModel::~IssuesViewModel() = default;

int IssuesViewModel::selectedIndex() const {
    if (!m_selectedId)
        return -1;
    for (std::size_t i = 0; i < m_issues.size(); ++i)
        if (m_issues[i].id == *m_selectedId)
            return int(i);
    return -1;
}

std::optional<QuenlarkIssue> IssuesViewModel::selectedIssue() const {
    const int index = selectedIndex();
    return index < 0 ? std::nullopt : std::optional(m_issues[std::size_t(index)]);
}

QVariantMap IssuesViewModel::selectedIssueFields() const {
    const auto issue = selectedIssue();
    if (!issue)
        return {};
    const auto size = [](const auto &list) { return list ? list->size() : 0; };
    return {{QStringLiteral("title"), qs(issue->title)},
            {QStringLiteral("number"), issue->number ? u'#' + QString::number(*issue->number) : QString()},
            {QStringLiteral("stateBadge"), issue->state ? qs(*issue->state) : QStringLiteral("unknown")},
            {QStringLiteral("isOpen"), issue->state == std::optional<std::string>("open")},
            {QStringLiteral("isClosed"), issue->state == std::optional<std::string>("closed")},
            {QStringLiteral("labels"), texts(issue->labels, size(issue->labels))},
            {QStringLiteral("assignees"), texts(issue->assignees, size(issue->assignees)).join(QStringLiteral(", "))},
            {QStringLiteral("body"), issueBodyMarkdown(qs(issue->body.value_or("")))}};
}

QString IssuesViewModel::closeTargetTitle() const { return m_closeTarget ? qs(m_closeTarget->title) : QString(); }

void IssuesViewModel::setNewTitle(const QString &title) {
    if (title == m_newTitle)
        return;
    m_newTitle = title;
    emit stateChanged();
}

void IssuesViewModel::setNewBody(const QString &body) {
    if (body == m_newBody)
        return;
    m_newBody = body;
    emit stateChanged();
}

void IssuesViewModel::setCloseComment(const QString &comment) {
    if (comment == m_closeComment)
        return;
    m_closeComment = comment;
    emit stateChanged();
}

void IssuesViewModel::publishRows() {
    std::vector<IssueListRow> rows;
    rows.reserve(m_issues.size());
    for (const auto &issue : m_issues)
        rows.push_back(issueListRow(issue));
    m_rows.setRows(std::move(rows));
}

QCoro::Task<void> IssuesViewModel::loadIssues() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    const int generation = ++m_loadGeneration;
    const auto filter = m_stateFilter;
    m_isLoading = true;
    m_error.reset();
    std::optional<std::int64_t> previousNumber;
    if (const auto selected = selectedIssue())
        previousNumber = selected->number;
    emit stateChanged();
    if (!client)
        co_return;
    const int answersBefore = m_stateAnswerCount;
    auto result = co_await client->listIssues(filter);
    if (!self || generation != m_loadGeneration)
        co_return;
    if (result && m_stateAnswerCount != answersBefore) {
        // A close or reopen answered meanwhile: this list may predate it.
        co_await loadIssues();
        co_return;
    }
    if (!result) {
        m_error = describe(result.error());
        m_isLoading = false;
        emit stateChanged();
        co_return;
    }
    if (filter != m_stateFilter)
        co_return;
    m_issues = std::move(*result);
    const auto byId = [&](const std::string &id) {
        return std::any_of(m_issues.begin(), m_issues.end(), [&](const QuenlarkIssue &i) { return i.id == id; });
    };
    if (m_selectedId && byId(*m_selectedId)) {
        // stays
    } else if (auto found =
                   std::find_if(m_issues.begin(), m_issues.end(),
                                [&](const QuenlarkIssue &i) { return previousNumber && i.number == previousNumber; });
               found != m_issues.end()) {
        m_selectedId = found->id;
    } else if (m_issues.empty()) {
        m_selectedId.reset();
    }
    publishRows();
    m_isLoading = false;
    emit stateChanged();
}

QCoro::Task<void> IssuesViewModel::loadIssueDetail(QuenlarkIssue issue) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!issue.number || m_detailLoadingIds.contains(issue.id) || !client)
        co_return;
    const std::string id = issue.id;
    const std::int64_t number = *issue.number;
    m_detailLoadingIds.insert(id);
    emit stateChanged();
    const int answersBefore = m_stateAnswers[number];
    auto result = co_await client->getIssue(number);
    if (!self)
        co_return;
    // A close or reopen that answered meanwhile gave the newer issue.
    const bool superseded = m_stateAnswers[number] != answersBefore;
    if (!result) {
        m_error = describe(result.error());
    } else if (!superseded) {
        auto found = std::find_if(m_issues.begin(), m_issues.end(), [&](const QuenlarkIssue &i) {
            return i.id == id || (i.number && *i.number == number);
        });
        if (found != m_issues.end()) {
            *found = *result;
            if (m_selectedId == id)
                m_selectedId = result->id;
            publishRows();
        }
    }
    m_detailLoadingIds.erase(id);
    emit stateChanged();
}

void IssuesViewModel::applyStateAnswer(std::int64_t number, const QuenlarkIssue &issue) {
    ++m_stateAnswers[number];
    ++m_stateAnswerCount;
    upsertIssue(issue, false);
    m_selectedId = issue.id;
}

void IssuesViewModel::upsertIssue(const QuenlarkIssue &issue, bool insertAtTop) {
    auto found = std::find_if(m_issues.begin(), m_issues.end(), [&](const QuenlarkIssue &i) {
        return i.id == issue.id || (i.number && issue.number && *i.number == *issue.number);
    });
    if (found != m_issues.end())
        *found = issue;
    else if (insertAtTop)
        m_issues.insert(m_issues.begin(), issue);
    else
        m_issues.push_back(issue);
    publishRows();
}

void IssuesViewModel::applyCreatedIssue(const QuenlarkIssue &issue) {
    const QString state = normalizedIssueState(issue.state);
    bool reload = false;
    if (m_stateFilter && state != normalizedIssueState(m_stateFilter)) {
        const std::string next = state == u"closed" ? "closed" : "open";
        if (next != *m_stateFilter) {
            // The list of the new filter follows; meanwhile it holds the new issue.
            m_stateFilter = next;
            m_issues = {issue};
            publishRows();
            reload = true;
        } else {
            // A state that keeps the filter: the issue joins the list shown.
            upsertIssue(issue, true);
        }
    } else {
        upsertIssue(issue, true);
    }
    m_selectedId = issue.id;
    emit stateChanged();
    if (reload)
        loadIssues();
}

QCoro::Task<void> IssuesViewModel::setStateFilter(std::optional<std::string> filter) {
    if (filter == m_stateFilter)
        co_return;
    m_stateFilter = std::move(filter);
    emit stateChanged();
    co_await loadIssues();
}

QCoro::Task<void> IssuesViewModel::submitCreateRequest() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!client)
        co_return;
    m_isCreating = true;
    m_error.reset();
    emit stateChanged();
    const std::string title = m_newTitle.toStdString();
    const std::optional<std::string> body = m_newBody.isEmpty() ? std::nullopt : std::optional(m_newBody.toStdString());
    auto result = co_await client->createIssue(title, body);
    if (!self)
        co_return;
    if (!result) {
        m_error = describe(result.error());
        m_isCreating = false;
        emit stateChanged();
        co_return;
    }
    m_newTitle.clear();
    m_newBody.clear();
    m_showCreate = false;
    applyCreatedIssue(*result);
    m_isCreating = false;
    emit stateChanged();
}

QCoro::Task<void> IssuesViewModel::submitCloseRequest(QuenlarkIssue issue) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!issue.number) {
        m_error = QStringLiteral("Cannot close issue: missing issue number");
        emit stateChanged();
        co_return;
    }
    if (!client)
        co_return;
    m_isClosing = true;
    m_error.reset();
    emit stateChanged();
    // The arguments are locals: temporaries inside a co_await expression are
    // destroyed twice by GCC 12.
    const QString trimmed = m_closeComment.trimmed();
    std::optional<std::string> comment;
    if (!trimmed.isEmpty())
        comment = trimmed.toStdString();
    const std::int64_t number = *issue.number;
    auto result = co_await client->closeIssue(number, std::move(comment));
    if (!self)
        co_return;
    if (!result) {
        m_error = describe(result.error());
        m_isClosing = false;
        emit stateChanged();
        co_return;
    }
    m_closeTarget.reset();
    m_closeComment.clear();
    applyStateAnswer(number, *result);
    m_isClosing = false;
    emit stateChanged();
}

QCoro::Task<void> IssuesViewModel::submitReopenRequest(QuenlarkIssue issue) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!issue.number) {
        m_error = QStringLiteral("Cannot reopen issue: missing issue number");
        emit stateChanged();
        co_return;
    }
    if (!client)
        co_return;
    m_error.reset();
    emit stateChanged();
    auto result = co_await client->reopenIssue(*issue.number);
    if (!self)
        co_return;
    if (!result) {
        m_error = describe(result.error());
        emit stateChanged();
        co_return;
    }
    applyStateAnswer(*issue.number, *result);
    emit stateChanged();
}

void IssuesViewModel::appear() { loadIssues(); }

void IssuesViewModel::refresh() { loadIssues(); }

void IssuesViewModel::dismissError() {
    if (!m_error)
        return;
    m_error.reset();
    emit stateChanged();
}

void IssuesViewModel::chooseFilter(const QString &button) {
    if (button == u"Open")
        setStateFilter(std::string("open"));
    else if (button == u"Closed")
        setStateFilter(std::string("closed"));
    else if (button == u"All")
        setStateFilter(std::nullopt);
}

void IssuesViewModel::selectIssue(const QString &id) {
    const std::string wanted = id.toStdString();
    auto found = std::find_if(m_issues.begin(), m_issues.end(), [&](const QuenlarkIssue &i) { return i.id == wanted; });
    if (found == m_issues.end())
        return;
    m_selectedId = wanted;
    emit stateChanged();
    loadIssueDetail(*found);
}

void IssuesViewModel::selectIssueAt(int index) {
    if (index >= 0 && std::size_t(index) < m_issues.size())
        selectIssue(qs(m_issues[std::size_t(index)].id));
}

bool IssuesViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedIndex(), int(m_issues.size()), *move))
        selectIssueAt(*row);
    return true;
}

void IssuesViewModel::toggleCreate() {
    m_showCreate = !m_showCreate;
    emit stateChanged();
}

void IssuesViewModel::submitCreate() {
    if (canSubmitCreate())
        submitCreateRequest();
}

void IssuesViewModel::cancelCreate() {
    m_showCreate = false;
    m_newTitle.clear();
    m_newBody.clear();
    emit stateChanged();
}

void IssuesViewModel::beginClose() {
    const auto issue = selectedIssue();
    if (!issue)
        return;
    m_closeComment.clear();
    m_closeTarget = issue;
    emit stateChanged();
}

void IssuesViewModel::reopenSelected() {
    if (const auto issue = selectedIssue())
        submitReopenRequest(*issue);
}

void IssuesViewModel::cancelClose() {
    m_closeTarget.reset();
    m_closeComment.clear();
    emit stateChanged();
}

void IssuesViewModel::dismissCloseSheet() {
    if (!m_closeTarget)
        return;
    m_closeTarget.reset();
    emit stateChanged();
}

void IssuesViewModel::submitClose() {
    if (m_closeTarget && !m_isClosing)
        submitCloseRequest(*m_closeTarget);
}

} // namespace Quenlark
