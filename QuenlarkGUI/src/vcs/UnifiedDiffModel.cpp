/*
 * Indexes a parsed diff as flat rows, each a pair of section and line numbers in which -1 stands
 * for "none". setDiffText rebuilds the text, sections, pairs and totals together inside one model
 * reset, so the pairs fit the sections they point into. data turns a pair back into pointers to a
 * section and a line, and which of the two is null tells it the row's kind and the value for each
 * role.
 */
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
    // Reached only by a value outside the listed cases; it gets the same muted name as unknown.
    return "textTertiary";
}

UnifiedDiffModel::UnifiedDiffModel(QObject *parent) : QAbstractListModel(parent) {}

// Setting an equal text returns before the reset, so views keep their rows and no signal goes out.
// An empty section list leaves no rows at all, not even the summary.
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
        // One summary row plus, per file, a header and its lines: two files with 3 and 0 lines
        // give 1 + 4 + 1 = 6 rows.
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

// The list is flat, so a valid parent has no children.
int UnifiedDiffModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant UnifiedDiffModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row row = m_rows[std::size_t(index.row())];
    // The section test comes first because the summary's -1 must not be used as an index; line
    // then stays null for both the summary and headers.
    const DiffFileSection *section = row.section < 0 ? nullptr : &m_sections[std::size_t(row.section)];
    const DiffLine *line = section && row.line >= 0 ? &section->lines[std::size_t(row.line)] : nullptr;
    const auto number = [](const std::optional<std::int64_t> &value) {
        return value ? QString::number(*value) : QString();
    };
    switch (role) {
    case KindRole:
        return !section ? QStringLiteral("summary") : !line ? QStringLiteral("header") : QStringLiteral("line");
    case TextRole:
        if (!section)
            return QString::fromStdString(diffSummaryText(m_sections.size()));
        return QString::fromStdString(line ? line->text : section->fileName);
    case LineKindRole: return line ? QString::fromLatin1(diffLineKindName(line->kind)) : QString();
    case OldNumberRole: return line ? number(line->oldLineNum) : QString();
    case NewNumberRole: return line ? number(line->newLineNum) : QString();
    case StatusRole: return section && !line ? QString::fromLatin1(diffFileStatusRawValue(section->status)) : QString();
    case StatusColorRole:
        return section && !line ? QString::fromLatin1(diffFileStatusColorName(section->status))
                                : QStringLiteral("textTertiary");
    case AdditionsRole: return !section ? m_additions : !line ? section->additions() : 0;
    case DeletionsRole: return !section ? m_deletions : !line ? section->deletions() : 0;
    // A file without lines ends its card on the header itself; otherwise the card ends on the line
    // whose index is size - 1.
    case LastInCardRole:
        return section && (line ? std::size_t(row.line) + 1 == section->lines.size() : section->lines.empty());
    case GutterRole:
        if (!line)
            return QString();
        if (line->kind == DiffLine::Kind::hunk)
            return QStringLiteral("\u00B7\u00B7\u00B7");
        return number(line->oldLineNum).rightJustified(6, u' ') + number(line->newLineNum).rightJustified(6, u' ');
    case MarkerRole:
        if (!line)
            return QString();
        switch (line->kind) {
        case DiffLine::Kind::addition: return QStringLiteral("+");
        case DiffLine::Kind::deletion: return QStringLiteral("-");
        case DiffLine::Kind::context: return QStringLiteral(" ");
        // Hunk lines, among others, carry no marker.
        default: return QString();
        }
    }
    return {};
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
            {LastInCardRole, "lastInCard"},
            {GutterRole, "gutter"},
            {MarkerRole, "marker"}};
}

} // namespace Quenlark
