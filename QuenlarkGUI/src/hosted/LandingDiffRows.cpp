#include "hosted/LandingDiffRows.h"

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
                    endInsertRows();
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this, model](const QModelIndex &, int first, int last) {
            const std::size_t index = sectionOf(model);
            const int at = firstDiffRow(index);
            beginRemoveRows({}, at + first, at + last);
            m_sections[index].rows -= last - first + 1;
            endRemoveRows();
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this, model] {
            beginResetModel();
            m_sections[sectionOf(model)].rows = model->rowCount();
            endResetModel();
        });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this, model](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    const int at = firstDiffRow(sectionOf(model));
                    emit dataChanged(index(at + from.row()), index(at + to.row()), roles);
                });
    }
    endResetModel();
    emit chunksChanged();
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
