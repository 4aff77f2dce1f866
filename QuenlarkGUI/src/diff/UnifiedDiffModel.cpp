/*
 * Turns a diff text into a flat list of rows and serves it to a view through list model roles.
 * setDiffText lays out the opening lines at once and, for a longer text, starts layOut on the
 * thread pool; applyWhole later swaps that result in on the model's own thread. A layout is
 * replaced as a whole, and the generation counter decides whether a finished one still belongs to
 * the current text. data, the selection methods and selectedText work through row indices into the
 * current layout.
 */
#include "diff/UnifiedDiffModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace Quenlark {

// The switch has no default, so a compiler can point out an enumerator without a colour; the last
// return serves a value outside the enum.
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

namespace {

// Where the first `lines` lines of `text` end (after their last LF), or -1
// when the text has no more than that.
qsizetype firstLinesEnd(QStringView text, std::size_t lines) {
    qsizetype at = 0;
    for (std::size_t i = 0; i < lines; ++i) {
        at = text.indexOf(u'\n', at);
        if (at < 0)
            return -1;
        ++at;
    }
    // For two lines, "a\nb\nc" gives 4, the start of "c", while "a\nb\n" ends exactly at 4 and
    // gives -1, so a text with nothing left over is not split twice.
    return at < text.size() ? at : -1;
}

} // namespace

UnifiedDiffModel::UnifiedDiffModel(QObject *parent)
    : QAbstractListModel(parent), m_layout(std::make_shared<Layout>()) {}

UnifiedDiffModel::~UnifiedDiffModel() = default;

UnifiedDiffModel::Layout UnifiedDiffModel::layOut(std::string_view text) {
    Layout layout;
    layout.sections = buildDiffFileSections(text);
    // Without sections there are no rows, not even the summary, so count() is 0.
    if (layout.sections.empty())
        return layout;
    // One summary row, then a header row per section and its lines: two files with 3 and 0 lines
    // need 1 + 4 + 1 = 6.
    std::size_t total = 1;
    for (const auto &section : layout.sections)
        total += 1 + section.lines.size();
    layout.rows.reserve(total);
    layout.rows.push_back({-1, -1});
    for (std::size_t s = 0; s < layout.sections.size(); ++s) {
        layout.rows.push_back({int(s), -1});
        for (std::size_t l = 0; l < layout.sections[s].lines.size(); ++l) {
            layout.rows.push_back({int(s), int(l)});
            const std::string &line = layout.sections[s].lines[l].text;
            int length = 0;
            for (const char c : line) // UTF-8: continuation bytes add nothing
                length += c == '\t' ? 8 : (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
            // A tab followed by "é" counts 8 + 1 = 9, since the second byte of "é" is a
            // continuation byte.
            layout.longestLine = std::max(layout.longestLine, length);
        }
        layout.additions += layout.sections[s].additions();
        layout.deletions += layout.sections[s].deletions();
    }
    return layout;
}

void UnifiedDiffModel::setDiffText(const QString &text) {
    if (text == m_text)
        return;
    // Raised for a short text too, which starts no split of its own, so that a split still running
    // for the previous text is dropped when it arrives.
    const std::uint64_t generation = ++m_generation;
    // Only the first lines are made UTF-8 here; the whole text is, with its
    // split, on the pool.
    const qsizetype firstEnd = firstLinesEnd(text, firstScreenLines);
    const std::string first =
        (firstEnd < 0 ? QStringView(text) : QStringView(text).left(firstEnd)).toUtf8().toStdString();
    beginResetModel();
    m_text = text;
    m_anchor = -1;
    m_active = -1;
    // Set inside the reset, so a view that reads the model when the reset ends finds rows,
    // selection and this flag in agreement.
    m_splitting = firstEnd >= 0;
    m_layout = std::make_shared<Layout>(layOut(first));
    endResetModel();
    if (m_splitting) {
        // The lambda holds its own copy of the text and layOut touches no member, so m_text may
        // change meanwhile. With the model as context, the continuation runs on the model's thread
        // and is not called once the model is destroyed.
        QtConcurrent::run([text] {
            return std::make_shared<Layout>(layOut(text.toStdString()));
        }).then(this, [this, generation](std::shared_ptr<Layout> whole) { applyWhole(generation, std::move(whole)); });
    }
    emit diffTextChanged();
    emit rowsGrown();
    emit selectionChanged();
}

void UnifiedDiffModel::applyWhole(std::uint64_t generation, std::shared_ptr<Layout> whole) {
    if (generation != m_generation)
        return;
    // Taken before the swap, because count() reads m_layout.
    const int before = count();
    const int after = int(whole->rows.size());
    m_splitting = false;
    if (after < before) {
        // The first split's rows always begin the whole one's; this only
        // keeps the model sound should they not.
        beginResetModel();
        m_layout = std::move(whole);
        m_anchor = -1;
        m_active = -1;
        endResetModel();
        emit selectionChanged();
    } else {
        // The insertion has to be announced while m_layout still holds the old rows: growing from
        // 400 to 1000 rows reports 400 to 999. The selection is kept here, as the rows already
        // present keep their indices.
        if (after > before)
            beginInsertRows({}, before, after - 1);
        m_layout = std::move(whole);
        if (after > before)
            endInsertRows();
        // Counts, the last card's status and name and where it ends.
        if (before > 0)
            emit dataChanged(index(0), index(before - 1));
    }
    emit rowsGrown();
}

int UnifiedDiffModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant UnifiedDiffModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Layout &layout = *m_layout;
    const Row row = layout.rows[std::size_t(index.row())];
    // These two pointers tell the kind of row in the cases below: no section is the summary, a
    // section without a line is a card header, and both set is a line.
    const DiffFileSection *section = row.section < 0 ? nullptr : &layout.sections[std::size_t(row.section)];
    const DiffLine *line = section && row.line >= 0 ? &section->lines[std::size_t(row.line)] : nullptr;
    const auto number = [](const std::optional<std::int64_t> &value) {
        return value ? QString::number(*value) : QString();
    };
    switch (role) {
    case KindRole:
        return !section ? QStringLiteral("summary") : !line ? QStringLiteral("header") : QStringLiteral("line");
    case TextRole:
        if (!section)
            return QString::fromStdString(diffSummaryText(layout.sections.size()));
        return QString::fromStdString(line ? line->text : section->fileName);
    case LineKindRole: return line ? QString::fromLatin1(diffLineKindName(line->kind)) : QString();
    case OldNumberRole: return line ? number(line->oldLineNum) : QString();
    case NewNumberRole: return line ? number(line->newLineNum) : QString();
    case StatusRole: return section && !line ? QString::fromLatin1(diffFileStatusRawValue(section->status)) : QString();
    case StatusColorRole:
        return section && !line ? QString::fromLatin1(diffFileStatusColorName(section->status))
                                : QStringLiteral("textTertiary");
    case AdditionsRole: return !section ? layout.additions : !line ? section->additions() : 0;
    case DeletionsRole: return !section ? layout.deletions : !line ? section->deletions() : 0;
    case LastInCardRole:
        return section && (line ? std::size_t(row.line) + 1 == section->lines.size() : section->lines.empty());
    case GutterRole:
        if (!line)
            return QString();
        if (line->kind == DiffLine::Kind::hunk)
            return QStringLiteral("\u00B7\u00B7\u00B7");
        // An absent number becomes six spaces, so a deletion keeps its number in the left column.
        // A number of more than six digits is not cut and widens its column.
        return number(line->oldLineNum).rightJustified(6, u' ') + number(line->newLineNum).rightJustified(6, u' ');
    case MarkerRole:
        if (!line)
            return QString();
        switch (line->kind) {
        case DiffLine::Kind::addition: return QStringLiteral("+");
        case DiffLine::Kind::deletion: return QStringLiteral("-");
        case DiffLine::Kind::context: return QStringLiteral(" ");
        default: return QString();
        }
    case SelectedRole: return isRowSelected(index.row());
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
            {MarkerRole, "marker"},
            {SelectedRole, "selected"}};
}

// Shared by selectRow, selectAll and clearSelection. Anchor and active are either both -1 or both
// row indices.
void UnifiedDiffModel::setSelection(int anchor, int active) {
    const auto span = [](int a, int b) { return std::pair(std::min(a, b), std::max(a, b)); };
    const auto [oldFirst, oldLast] = span(m_anchor, m_active);
    const bool had = m_anchor >= 0;
    m_anchor = anchor;
    m_active = active;
    const auto [newFirst, newLast] = span(anchor, active);
    const bool has = anchor >= 0;
    if (!had && !has)
        return;
    // One range covers the old and the new run: going from rows 2-4 to rows 8-9 reports 2-9, rows
    // between included, with a single signal.
    const int first = had && has ? std::min(oldFirst, newFirst) : had ? oldFirst : newFirst;
    const int last = had && has ? std::max(oldLast, newLast) : had ? oldLast : newLast;
    // Naming just this role lets UnifiedDiffRow skip redrawing its text for a selection change.
    emit dataChanged(index(first), index(last), {SelectedRole});
    emit selectionChanged();
}

void UnifiedDiffModel::selectRow(int row, bool extend) {
    if (row < 0 || row >= count())
        return;
    // Extending without a selection starts one at `row`. With the anchor at 5, extending to 2
    // selects 2-5, and extending to 9 after that selects 5-9.
    setSelection(extend && m_anchor >= 0 ? m_anchor : row, row);
}

void UnifiedDiffModel::selectAll() {
    if (count() > 0)
        setSelection(0, count() - 1);
}

void UnifiedDiffModel::clearSelection() { setSelection(-1, -1); }

QString UnifiedDiffModel::selectedText() const {
    if (m_anchor < 0)
        return {};
    std::string text;
    bool first = true;
    for (int r = std::min(m_anchor, m_active); r <= std::max(m_anchor, m_active) && r < count(); ++r) {
        const Row row = m_layout->rows[std::size_t(r)];
        if (row.section < 0 || row.line < 0)
            continue;
        // A flag and not text.empty(), because the first selected line may itself be empty and
        // still needs a break after it.
        if (!first)
            text += '\n';
        text += m_layout->sections[std::size_t(row.section)].lines[std::size_t(row.line)].text;
        first = false;
    }
    return QString::fromStdString(text);
}

bool UnifiedDiffModel::copySelection() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelection() || !clipboard)
        return false;
    clipboard->setText(selectedText());
    return true;
}

} // namespace Quenlark
