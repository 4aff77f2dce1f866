#include "hosted/LandingDiffRows.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace Quenlark {

LandingDiffRows::LandingDiffRows(QObject *parent) : QAbstractListModel(parent) {}

LandingDiffRows::~LandingDiffRows() = default;

void LandingDiffRows::setChunks(const QVariantList &chunks) {
    if (chunks == m_chunks)
        return;
    beginResetModel();
    for (Section &section : m_sections)
        delete section.model;
    m_sections.clear();
    m_chunks = chunks;
    const bool hadSelection = hasSelection();
    m_anchor = m_active = -1;
    for (const QVariant &value : chunks) {
        const QVariantMap chunk = value.toMap();
        auto *model = new UnifiedDiffModel(this);
        model->setDiffText(chunk.value(QStringLiteral("diff")).toString());
        m_sections.push_back({chunk.value(QStringLiteral("id")).toString(),
                              chunk.value(QStringLiteral("title")).toString(), model, model->rowCount()});
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this, model](const QModelIndex &, int first, int last) {
                    const std::size_t index = sectionOf(model);
                    const int at = firstDiffRow(index);
                    beginInsertRows({}, at + first, at + last);
                    m_sections[index].rows += last - first + 1;
                    // The selection keeps its rows: those after the new ones move on.
                    for (int *end : {&m_anchor, &m_active})
                        if (*end >= at + first)
                            *end += last - first + 1;
                    endInsertRows();
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this, model](const QModelIndex &, int first, int last) {
            const std::size_t index = sectionOf(model);
            const int at = firstDiffRow(index);
            beginRemoveRows({}, at + first, at + last);
            m_sections[index].rows -= last - first + 1;
            m_anchor = m_active = -1;
            endRemoveRows();
            emit selectionChanged();
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this, model] {
            beginResetModel();
            m_sections[sectionOf(model)].rows = model->rowCount();
            m_anchor = m_active = -1;
            endResetModel();
            emit selectionChanged();
        });
        connect(model, &UnifiedDiffModel::rowsGrown, this, &LandingDiffRows::updateLongestLine);
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, model](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    const int at = firstDiffRow(sectionOf(model));
                    emit dataChanged(index(at + from.row()), index(at + to.row()), roles);
                });
    }
    endResetModel();
    updateLongestLine();
    emit chunksChanged();
    if (hadSelection)
        emit selectionChanged();
}

void LandingDiffRows::updateLongestLine() {
    int longest = 0;
    for (const Section &section : m_sections)
        longest = std::max(longest, section.model->longestLineLength());
    if (longest == m_longestLine)
        return;
    m_longestLine = longest;
    emit longestLineLengthChanged();
}

void LandingDiffRows::selectRow(int row, bool extend) {
    if (row < 0 || row >= rowCount())
        return;
    m_anchor = extend && m_anchor >= 0 ? m_anchor : row;
    m_active = row;
    applySelection();
}

void LandingDiffRows::selectAll() {
    if (rowCount() == 0)
        return;
    m_anchor = 0;
    m_active = rowCount() - 1;
    applySelection();
}

void LandingDiffRows::clearSelection() {
    if (m_anchor < 0)
        return;
    m_anchor = m_active = -1;
    applySelection();
}

void LandingDiffRows::applySelection() {
    const int from = std::min(m_anchor, m_active);
    const int to = std::max(m_anchor, m_active);
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
        UnifiedDiffModel *model = m_sections[i].model;
        const int first = firstDiffRow(i);
        const int last = first + m_sections[i].rows - 1;
        if (m_anchor < 0 || to < first || from > last) {
            model->clearSelection();
            continue;
        }
        model->selectRow(std::max(from, first) - first, false);
        model->selectRow(std::min(to, last) - first, true);
    }
    emit selectionChanged();
}

QString LandingDiffRows::selectedText() const {
    QStringList parts;
    for (const Section &section : m_sections)
        if (section.model->hasSelection())
            if (const QString text = section.model->selectedText(); !text.isEmpty())
                parts << text;
    return parts.join(u'\n');
}

bool LandingDiffRows::copySelection() {
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelection() || !clipboard)
        return false;
    clipboard->setText(selectedText());
    return true;
}

int LandingDiffRows::firstRow(std::size_t index) const {
    int row = 0;
    for (std::size_t i = 0; i < index; ++i)
        row += (m_sections[i].title.isEmpty() ? 0 : 1) + m_sections[i].rows;
    return row;
}

std::size_t LandingDiffRows::sectionOf(const UnifiedDiffModel *model) const {
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].model == model)
            return i;
    return 0;
}

int LandingDiffRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : firstRow(m_sections.size());
}

QVariant LandingDiffRows::data(const QModelIndex &index, int role) const {
    int row = index.row();
    for (const Section &section : m_sections) {
        const int titleRows = section.title.isEmpty() ? 0 : 1;
        if (row >= titleRows + section.rows) {
            row -= titleRows + section.rows;
            continue;
        }
        const bool isTitle = row < titleRows;
        switch (role) {
        case KindRole: return isTitle ? QStringLiteral("title") : QStringLiteral("diff");
        case TitleRole: return section.title;
        case ChunkIdRole: return section.id;
        case DiffModelRole: return QVariant::fromValue(section.model);
        case DiffRowRole: return isTitle ? -1 : row - titleRows;
        default: return {};
        }
    }
    return {};
}

QHash<int, QByteArray> LandingDiffRows::roleNames() const {
    return {{KindRole, "kind"},
            {TitleRole, "title"},
            {ChunkIdRole, "chunkId"},
            {DiffModelRole, "diffModel"},
            {DiffRowRole, "diffRow"}};
}

} // namespace Quenlark
