#include "vcs/UnifiedDiffModel.h"

namespace Quenlark {

const char *diffFileStatusColorName(DiffFileSection::FileStatus status) {
    switch (status) {
    case DiffFileSection::FileStatus::modified: return "diffHunkText";
    case DiffFileSection::FileStatus::added: return "diffAddedText";
    case DiffFileSection::FileStatus::deleted: return "diffRemovedText";
    case DiffFileSection::FileStatus::renamed: return "warning";
    case DiffFileSection::FileStatus::unknown: return "textTertiary";
    }
    return "textTertiary";
}

UnifiedDiffModel::UnifiedDiffModel(QObject *parent) : QAbstractListModel(parent) {}

void UnifiedDiffModel::setDiffText(const QString &text) {
    if (text == m_text)
        return;
    beginResetModel();
    m_text = text;
    m_sections = buildDiffFileSections(text.toStdString());
    m_rows.clear();
    m_additions = 0;
    m_deletions = 0;
    if (!m_sections.empty()) {
        std::size_t total = 1;
        for (const auto &section : m_sections)
            total += 1 + section.lines.size();
        m_rows.reserve(total);
        m_rows.push_back({-1, -1});
        for (std::size_t s = 0; s < m_sections.size(); ++s) {
            m_rows.push_back({int(s), -1});
            for (std::size_t l = 0; l < m_sections[s].lines.size(); ++l)
                m_rows.push_back({int(s), int(l)});
            m_additions += m_sections[s].additions();
            m_deletions += m_sections[s].deletions();
        }
    }
    endResetModel();
    emit diffTextChanged();
}

int UnifiedDiffModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant UnifiedDiffModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row row = m_rows[std::size_t(index.row())];
    if (row.section < 0) {
        switch (role) {
        case KindRole: return QStringLiteral("summary");
        case TextRole: return QString::fromStdString(diffSummaryText(m_sections.size()));
        case AdditionsRole: return m_additions;
        case DeletionsRole: return m_deletions;
        default: return {};
        }
    }
    const DiffFileSection &section = m_sections[std::size_t(row.section)];
    if (row.line < 0) {
        switch (role) {
        case KindRole: return QStringLiteral("header");
        case TextRole: return QString::fromStdString(section.fileName);
        case StatusRole: return QString::fromLatin1(diffFileStatusRawValue(section.status));
        case StatusColorRole: return QString::fromLatin1(diffFileStatusColorName(section.status));
        case AdditionsRole: return section.additions();
        case DeletionsRole: return section.deletions();
        case LastInCardRole: return section.lines.empty();
        default: return {};
        }
    }
    const DiffLine &line = section.lines[std::size_t(row.line)];
    const auto number = [](const std::optional<std::int64_t> &value) {
        return value ? QString::number(*value) : QString();
    };
    switch (role) {
    case KindRole: return QStringLiteral("line");
    case TextRole: return QString::fromStdString(line.text);
    case LineKindRole: return QString::fromLatin1(diffLineKindName(line.kind));
    case OldNumberRole: return number(line.oldLineNum);
    case NewNumberRole: return number(line.newLineNum);
    case LastInCardRole: return std::size_t(row.line) + 1 == section.lines.size();
    default: return {};
    }
}

QHash<int, QByteArray> UnifiedDiffModel::roleNames() const {
    return {{KindRole, "kind"},
            {TextRole, "text"},
            {LineKindRole, "lineKind"},
            {OldNumberRole, "oldNumber"},
            {NewNumberRole, "newNumber"},
            {StatusRole, "status"},
            {StatusColorRole, "statusColor"},
            {AdditionsRole, "additions"},
            {DeletionsRole, "deletions"},
            {LastInCardRole, "lastInCard"}};
}

} // namespace Quenlark
