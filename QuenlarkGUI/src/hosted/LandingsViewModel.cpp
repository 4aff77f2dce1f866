#include "hosted/LandingsViewModel.h"

#include "controls/KeyboardList.h"
#include "foundation/QtText.h"
#include "gateway/CallErrorText.h"
#include "gateway/QuenlarkClient.h"
#include "hosted/HostedText.h"

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <iterator>

namespace Quenlark {

namespace {

const Landing *firstWithNumber(const std::vector<Landing> &list, std::int64_t number) {
    auto found = std::find_if(list.begin(), list.end(), [&](const Landing &l) { return l.number == number; });
    return found == list.end() ? nullptr : &*found;
}

const Landing *firstWithId(const std::vector<Landing> &list, const std::string &id) {
    auto found = std::find_if(list.begin(), list.end(), [&](const Landing &l) { return l.id == id; });
    return found == list.end() ? nullptr : &*found;
}

} // namespace

QString reviewActionText(ReviewAction action) {
    switch (action) {
    case ReviewAction::approve: return QStringLiteral("approve");
    case ReviewAction::requestChanges: return QStringLiteral("request_changes");
    case ReviewAction::comment: return QStringLiteral("comment");
    }
    return {};
}

std::optional<ReviewAction> reviewActionFromText(const QString &value) {
    for (auto action : {ReviewAction::approve, ReviewAction::requestChanges, ReviewAction::comment})
        if (reviewActionText(action) == value)
            return action;
    return std::nullopt;
}

QHash<int, QByteArray> LandingListRow::roleNames() {
    return {{RowIdRole, "rowId"},
            {TitleRole, "title"},
            {NumberRole, "number"},
            {SymbolRole, "symbol"},
            {SymbolColorRole, "symbolColor"},
            {ReviewStatusRole, "reviewStatus"},
            {ReviewColorRole, "reviewColor"},
            {BadgeRole, "badge"},
            {BadgeColorRole, "badgeColor"},
            {SelectedRole, "selected"}};
}

QVariant LandingListRow::roleData(const LandingListRow &row, int role) {
    switch (role) {
    case RowIdRole: return qs(row.rowId);
    case TitleRole: return row.title;
    case NumberRole: return row.number;
    case SymbolRole: return row.symbol;
    case SymbolColorRole: return row.symbolColor;
    case ReviewStatusRole: return row.reviewStatus;
    case ReviewColorRole: return row.reviewColor;
    case BadgeRole: return row.badge;
    case BadgeColorRole: return row.badgeColor;
    case SelectedRole: return row.selected;
    }
    return {};
}

LandingListRow landingListRow(const Landing &landing) {
    const auto icon = landingStateIcon(normalizedLandingState(landing.state));
    return {landing.id,
            qs(landing.title),
            landing.number ? u'#' + QString::number(*landing.number) : QString(),
            icon.symbol,
            icon.color,
            qs(landing.reviewStatus.value_or("")),
            reviewStatusColor(landing.reviewStatus.value_or("")),
            landing.state ? qs(*landing.state).toUpper() : QString(),
            landingStateColor(landing.state)};
}

LandingsViewModel::LandingsViewModel(QuenlarkClient *client, QObject *parent)
    : QObject(parent), m_client(client), m_rows(LandingListRow::roleNames(), LandingListRow::roleData) {}

LandingsViewModel::~LandingsViewModel() = default;

void LandingsViewModel::changed() {
    std::vector<LandingListRow> rows;
    for (const auto &landing : filteredLandings()) {
        auto row = landingListRow(landing);
        row.selected = isSelected(landing);
        rows.push_back(std::move(row));
    }
    m_rows.setRows(std::move(rows));
    emit stateChanged();
}

QString LandingsViewModel::filterLabel() const {
    if (!m_stateFilter || m_stateFilter->empty())
        return QStringLiteral("All");
    QString label = qs(*m_stateFilter);
    label[0] = label[0].toUpper();
    return label;
}

std::vector<Landing> LandingsViewModel::filteredLandings() const {
    const QString filter = normalizedLandingState(m_stateFilter);
    if (filter == u"all")
        return m_landings;
    std::vector<Landing> shown;
    std::copy_if(m_landings.begin(), m_landings.end(), std::back_inserter(shown),
                 [&](const Landing &l) { return normalizedLandingState(l.state) == filter; });
    return shown;
}

bool LandingsViewModel::isSelected(const Landing &landing) const {
    if (m_selectedNumber && landing.number)
        return *m_selectedNumber == *landing.number;
    return m_selectedId && *m_selectedId == landing.id;
}

int LandingsViewModel::selectedIndex() const {
    const auto shown = filteredLandings();
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (isSelected(shown[i]))
            return int(i);
    return -1;
}

std::optional<Landing> LandingsViewModel::selectedLanding() const {
    if (m_selectedNumber) {
        if (m_detailLanding && m_detailLanding->number == m_selectedNumber)
            return m_detailLanding;
        if (const auto *found = firstWithNumber(m_landings, *m_selectedNumber))
            return *found;
    }
    if (m_selectedId) {
        if (m_detailLanding && m_detailLanding->id == *m_selectedId)
            return m_detailLanding;
        if (const auto *found = firstWithId(m_landings, *m_selectedId))
            return *found;
    }
    return std::nullopt;
}

QVariantMap LandingsViewModel::selectedLandingFields() const {
    const auto landing = selectedLanding();
    if (!landing)
        return {};
    QVariantList fields;
    const auto add = [&](const char *label, const std::optional<QString> &value) {
        if (value)
            fields.push_back(
                QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)}, {QStringLiteral("value"), *value}});
    };
    const auto opt = [](const std::optional<std::string> &value) {
        return value ? std::optional(qs(*value)) : std::nullopt;
    };
    add("Number", landing->number ? std::optional(u'#' + QString::number(*landing->number)) : std::nullopt);
    add("State", opt(landing->state));
    add("Target", opt(landing->targetBranch));
    add("Author", opt(landing->author));
    add("Review", opt(landing->reviewStatus));
    add("Created", landing->createdAt ? std::optional(landingDisplayDate(*landing->createdAt)) : std::nullopt);
    const QString state = normalizedLandingState(landing->state);
    const QString description = qs(landing->description.value_or(""));
    return {{QStringLiteral("title"), qs(landing->title)},
            {QStringLiteral("description"), description.trimmed().isEmpty() ? QString() : description},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("showReview"), state != u"merged" && state != u"closed"},
            {QStringLiteral("showLand"), state == u"open"}};
}

QString LandingsViewModel::detailTabText() const {
    switch (m_detailTab) {
    case LandingDetailTab::info: return QStringLiteral("Info");
    case LandingDetailTab::diff: return QStringLiteral("Diff");
    case LandingDetailTab::checks: return QStringLiteral("Checks");
    }
    return {};
}

QString LandingsViewModel::diffState() const {
    if (!m_diffText)
        return QStringLiteral("loading");
    return m_diffText->trimmed().isEmpty() ? QStringLiteral("empty") : QStringLiteral("chunks");
}

QVariantList LandingsViewModel::diffChunks() const {
    QVariantList chunks;
    if (diffState() != u"chunks")
        return chunks;
    for (const auto &chunk : splitLandingDiff(*m_diffText))
        chunks.push_back(QVariantMap{{QStringLiteral("id"), chunk.id},
                                     {QStringLiteral("title"), chunk.title.value_or(QString())},
                                     {QStringLiteral("diff"), chunk.diff}});
    return chunks;
}

QString LandingsViewModel::checksState() const {
    if (!m_checksText)
        return QStringLiteral("loading");
    return m_checksText->trimmed().isEmpty() ? QStringLiteral("empty") : QStringLiteral("text");
}

QString LandingsViewModel::landDialogMessage() const { return landConfirmationMessage(m_pendingLandTarget); }

void LandingsViewModel::setNewTitle(const QString &value) {
    if (value != m_newTitle) {
        m_newTitle = value;
        emit stateChanged();
    }
}

void LandingsViewModel::setNewBody(const QString &value) {
    if (value != m_newBody) {
        m_newBody = value;
        emit stateChanged();
    }
}

void LandingsViewModel::setNewTarget(const QString &value) {
    if (value != m_newTarget) {
        m_newTarget = value;
        emit stateChanged();
    }
}

void LandingsViewModel::setReviewBody(const QString &value) {
    if (value != m_reviewBody) {
        m_reviewBody = value;
        emit stateChanged();
    }
}

bool LandingsViewModel::canSubmitReview() const {
    if (m_isSubmittingReview || !m_reviewAction)
        return false;
    return *m_reviewAction != ReviewAction::requestChanges || !m_reviewBody.trimmed().isEmpty();
}

QCoro::Task<void> LandingsViewModel::loadLandings() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    const int generation = ++m_loadGeneration;
    m_isLoading = true;
    m_error.reset();
    changed();
    if (!client)
        co_return;
    const QString normalized = normalizedLandingState(m_stateFilter);
    const std::optional<std::string> state =
        normalized == u"all" || normalized == u"other" ? std::nullopt : m_stateFilter;
    auto result = co_await client->listLandings(state);
    if (!self || generation != m_loadGeneration)
        co_return;
    if (!result) {
        m_error = describe(result.error());
        m_isLoading = false;
        changed();
        co_return;
    }
    m_landings = std::move(*result);
    reconcileSelection(m_landings);
    m_isLoading = false;
    changed();
}

void LandingsViewModel::reconcileSelection(const std::vector<Landing> &list) {
    if (m_selectedNumber) {
        if (const auto *found = firstWithNumber(list, *m_selectedNumber)) {
            m_selectedId = found->id;
            if (!m_detailLanding || m_detailLanding->number != found->number)
                m_detailLanding = *found;
            return;
        }
    }
    if (m_selectedId) {
        if (const auto *found = firstWithId(list, *m_selectedId)) {
            m_selectedNumber = found->number;
            if (!m_detailLanding || m_detailLanding->id != found->id)
                m_detailLanding = *found;
            return;
        }
    }
    m_selectedId.reset();
    m_selectedNumber.reset();
    m_detailLanding.reset();
    m_diffText.reset();
    m_checksText.reset();
}

void LandingsViewModel::selectLanding(const Landing &landing) {
    m_selectedId = landing.id;
    m_selectedNumber = landing.number;
    m_detailLanding = landing;
    m_diffText.reset();
    m_checksText.reset();
    m_detailTab = LandingDetailTab::info;
    if (!landing.number) {
        m_diffText = QStringLiteral("No diff available");
        m_checksText = QStringLiteral("No checks available");
        changed();
        return;
    }
    changed();
    loadDetail(*landing.number);
}

QCoro::Task<void> LandingsViewModel::loadDetail(std::int64_t number) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!client)
        co_return;
    const int answersBefore = m_stateAnswers[number];
    auto result = co_await client->getLanding(number);
    if (!self || m_selectedNumber != number)
        co_return;
    // A review or land that answered meanwhile has a detail of its own
    // fetched after it; this one may be older.
    if (!result)
        m_actionError = describe(result.error());
    else if (m_stateAnswers[number] == answersBefore)
        m_detailLanding = std::move(*result);
    changed();
    co_await loadDiff(number);
}

QCoro::Task<void> LandingsViewModel::loadDiff(std::int64_t number) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!client)
        co_return;
    auto result = co_await client->landingDiff(number);
    if (!self || m_selectedNumber != number)
        co_return;
    m_diffText = result ? qs(*result) : QStringLiteral("Failed to load diff");
    changed();
}

QCoro::Task<void> LandingsViewModel::loadChecks(std::int64_t number) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!client)
        co_return;
    auto result = co_await client->landingChecks(number);
    if (!self || m_selectedNumber != number)
        co_return;
    m_checksText = result ? qs(*result) : QStringLiteral("Failed to load checks");
    changed();
}

QCoro::Task<void> LandingsViewModel::reloadDetail(std::int64_t number) {
    QPointer self(this);
    co_await loadDetail(number);
    if (self && m_detailTab == LandingDetailTab::checks)
        co_await loadChecks(number);
}

QCoro::Task<void> LandingsViewModel::reloadAndSelect(std::int64_t number) {
    QPointer self(this);
    co_await loadLandings();
    if (!self)
        co_return;
    const auto *found = firstWithNumber(m_landings, number);
    if (!found)
        co_return;
    m_selectedId = found->id;
    m_selectedNumber = number;
    m_detailLanding = *found;
    m_diffText.reset();
    m_checksText.reset();
    changed();
    reloadDetail(number);
}

void LandingsViewModel::selectTab(LandingDetailTab tab) {
    const auto shown = selectedLanding();
    m_detailTab = tab;
    if (shown && tab == LandingDetailTab::diff) {
        if (!shown->number)
            m_diffText = QStringLiteral("No diff available");
        else if (!m_diffText)
            loadDiff(*shown->number);
    } else if (shown && tab == LandingDetailTab::checks) {
        if (!shown->number)
            m_checksText = QStringLiteral("No checks available");
        else if (!m_checksText)
            loadChecks(*shown->number);
    }
    changed();
}

QCoro::Task<void> LandingsViewModel::land(Landing landing) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!landing.number || !client)
        co_return;
    auto result = co_await client->landLanding(*landing.number);
    if (!self)
        co_return;
    if (!result) {
        m_actionError = describe(result.error());
        changed();
        co_return;
    }
    ++m_stateAnswers[*landing.number];
    co_await reloadAndSelect(*landing.number);
}

QCoro::Task<void> LandingsViewModel::submitCreateRequest() {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    const QString title = m_newTitle.trimmed();
    if (title.isEmpty()) {
        m_actionError = QStringLiteral("Landing title is required");
        changed();
        co_return;
    }
    if (!client)
        co_return;
    m_isCreating = true;
    changed();
    const auto optionalText = [](const QString &value) {
        return value.trimmed().isEmpty() ? std::nullopt : std::optional(value.toStdString());
    };
    // The arguments are locals (see submitReviewRequest).
    std::string titleText = title.toStdString();
    auto description = optionalText(m_newBody);
    auto target = optionalText(m_newTarget);
    auto result = co_await client->createLanding(std::move(titleText), std::move(description), std::move(target), true);
    if (!self)
        co_return;
    if (!result) {
        m_actionError = describe(result.error());
        m_isCreating = false;
        changed();
        co_return;
    }
    const Landing created = *result;
    m_showCreate = false;
    m_newTitle.clear();
    m_newBody.clear();
    m_newTarget.clear();
    // The "Open" list is loaded once, by this create, and picks the new
    // landing; a load started before the switch is superseded by it.
    if (m_stateFilter != std::optional<std::string>("open"))
        m_stateFilter = std::string("open");
    changed();
    co_await loadLandings();
    if (!self)
        co_return;
    const Landing *found = created.number ? firstWithNumber(m_landings, *created.number) : nullptr;
    if (!found)
        found = firstWithId(m_landings, created.id);
    if (found)
        selectLanding(Landing(*found));
    m_isCreating = false;
    changed();
}

void LandingsViewModel::openReview(ReviewAction action) {
    m_reviewBody.clear();
    m_reviewAction = action;
    changed();
}

QCoro::Task<void> LandingsViewModel::submitReviewRequest(ReviewAction action) {
    QPointer self(this);
    QPointer<QuenlarkClient> client = m_client;
    if (!m_selectedNumber || !client)
        co_return;
    const std::int64_t number = *m_selectedNumber;
    const QString body = m_reviewBody.trimmed();
    if (action == ReviewAction::requestChanges && body.isEmpty()) {
        m_actionError = QStringLiteral("A review body is required when requesting changes");
        changed();
        co_return;
    }
    m_isSubmittingReview = true;
    changed();
    // The arguments are locals: temporaries inside a co_await expression are
    // destroyed twice by GCC 12.
    std::string actionText = reviewActionText(action).toStdString();
    std::optional<std::string> bodyText;
    if (!body.isEmpty())
        bodyText = body.toStdString();
    auto result = co_await client->reviewLanding(number, std::move(actionText), std::move(bodyText));
    if (!self)
        co_return;
    if (!result) {
        m_actionError = describe(result.error());
        m_isSubmittingReview = false;
        changed();
        co_return;
    }
    ++m_stateAnswers[number];
    m_reviewAction.reset();
    m_reviewBody.clear();
    changed();
    co_await reloadAndSelect(number);
    if (!self)
        co_return;
    m_isSubmittingReview = false;
    changed();
}

QCoro::Task<void> LandingsViewModel::setStateFilter(std::optional<std::string> filter) {
    if (filter == m_stateFilter)
        co_return;
    m_stateFilter = std::move(filter);
    changed();
    co_await loadLandings();
}

void LandingsViewModel::appear() { loadLandings(); }

void LandingsViewModel::refresh() { loadLandings(); }

void LandingsViewModel::chooseFilter(const QString &value) {
    static const QStringList words{QStringLiteral("open"), QStringLiteral("draft"), QStringLiteral("merged"),
                                   QStringLiteral("closed"), QStringLiteral("other")};
    if (value.isEmpty())
        setStateFilter(std::nullopt);
    else if (words.contains(value))
        setStateFilter(value.toStdString());
}

void LandingsViewModel::selectLandingAt(int index) {
    const auto shown = filteredLandings();
    if (index >= 0 && std::size_t(index) < shown.size())
        selectLanding(shown[std::size_t(index)]);
}

bool LandingsViewModel::moveSelection(int key, int modifiers) {
    const auto move = keyboardListMove(key, modifiers);
    if (!move || *move == KeyboardListMove::activate)
        return false;
    if (auto row = keyboardListTarget(selectedIndex(), int(filteredLandings().size()), *move))
        selectLandingAt(*row);
    return true;
}

void LandingsViewModel::chooseTab(const QString &tab) {
    if (tab == u"Info")
        selectTab(LandingDetailTab::info);
    else if (tab == u"Diff")
        selectTab(LandingDetailTab::diff);
    else if (tab == u"Checks")
        selectTab(LandingDetailTab::checks);
}

void LandingsViewModel::dismissActionError() {
    m_actionError.reset();
    changed();
}

void LandingsViewModel::toggleCreate() {
    m_showCreate = !m_showCreate;
    changed();
}

void LandingsViewModel::submitCreate() {
    if (!m_isCreating)
        submitCreateRequest();
}

void LandingsViewModel::cancelCreate() {
    m_showCreate = false;
    m_newTitle.clear();
    m_newBody.clear();
    m_newTarget.clear();
    changed();
}

void LandingsViewModel::requestLand() {
    if (const auto shown = selectedLanding()) {
        m_pendingLandTarget = shown;
        changed();
    }
}

void LandingsViewModel::confirmLand() {
    if (!m_pendingLandTarget)
        return;
    const Landing target = *m_pendingLandTarget;
    m_pendingLandTarget.reset();
    changed();
    land(target);
}

void LandingsViewModel::cancelLand() {
    m_pendingLandTarget.reset();
    changed();
}

void LandingsViewModel::chooseReview(const QString &action) {
    if (const auto chosen = reviewActionFromText(action))
        openReview(*chosen);
}

void LandingsViewModel::cancelReview() {
    m_reviewAction.reset();
    m_reviewBody.clear();
    changed();
}

void LandingsViewModel::dismissReview() {
    m_reviewAction.reset();
    changed();
}

void LandingsViewModel::submitReview() {
    if (m_reviewAction && canSubmitReview())
        submitReviewRequest(*m_reviewAction);
}

} // namespace Quenlark
