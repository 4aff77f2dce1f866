#pragma once
// RowListModel: the rows of a live store as a list model for QML. Main thread
// only. setRows() compares the new list with the shown one by row id and emits
// removes, inserts and data changes when the surviving rows keep their order;
// a reordering or duplicate ids reset the model.

#include <QAbstractListModel>
#include <QHash>
#include <QVariant>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Quenlark {

class RowListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RowListModel(QHash<int, QByteArray> roleNames, QObject *parent = nullptr)
        : QAbstractListModel(parent), m_roleNames(std::move(roleNames)) {}

    int count() const { return rowCount(); }
    QHash<int, QByteArray> roleNames() const override { return m_roleNames; }

signals:
    void countChanged();

private:
    QHash<int, QByteArray> m_roleNames;
};

template <typename Row> class RowList final : public RowListModel {
public:
    using RoleData = std::function<QVariant(const Row &, int role)>;

    RowList(QHash<int, QByteArray> roleNames, RoleData roleData, QObject *parent = nullptr)
        : RowListModel(std::move(roleNames), parent), m_roleData(std::move(roleData)) {}

    const std::vector<Row> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }

    QVariant data(const QModelIndex &index, int role) const override {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return m_roleData(m_rows[static_cast<std::size_t>(index.row())], role);
    }

    void setRows(std::vector<Row> next) {
        const std::size_t before = m_rows.size();
        if (!applyIncrementally(next)) {
            beginResetModel();
            m_rows = std::move(next);
            endResetModel();
        }
        if (m_rows.size() != before)
            emit countChanged();
    }

private:
    static bool uniqueIds(const std::vector<Row> &rows, std::unordered_set<std::string> &ids) {
        ids.reserve(rows.size());
        for (const auto &row : rows)
            if (!ids.insert(std::string(row.id())).second)
                return false;
        return true;
    }

    // Removes, inserts and updates when the rows both lists share appear in
    // the same order; false (nothing changed) otherwise.
    bool applyIncrementally(std::vector<Row> &next) {
        std::unordered_set<std::string> currentIds, nextIds;
        if (!uniqueIds(m_rows, currentIds) || !uniqueIds(next, nextIds))
            return false;
        std::vector<std::size_t> keptCurrent, keptNext;
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (nextIds.contains(std::string(m_rows[i].id())))
                keptCurrent.push_back(i);
        for (std::size_t i = 0; i < next.size(); ++i)
            if (currentIds.contains(std::string(next[i].id())))
                keptNext.push_back(i);
        if (keptCurrent.size() != keptNext.size())
            return false;
        for (std::size_t k = 0; k < keptCurrent.size(); ++k)
            if (m_rows[keptCurrent[k]].id() != next[keptNext[k]].id())
                return false;

        // Removals, last run first so that earlier positions stay valid.
        for (std::size_t end = m_rows.size(); end > 0;) {
            if (nextIds.contains(std::string(m_rows[end - 1].id()))) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && !nextIds.contains(std::string(m_rows[first - 1].id())))
                --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                         m_rows.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            end = first;
        }
        // Inserts in runs, then data changes in runs.
        for (std::size_t i = 0; i < next.size();) {
            if (currentIds.contains(std::string(next[i].id()))) {
                ++i;
                continue;
            }
            std::size_t last = i;
            while (last + 1 < next.size() && !currentIds.contains(std::string(next[last + 1].id())))
                ++last;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(last));
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i),
                          next.begin() + static_cast<std::ptrdiff_t>(i),
                          next.begin() + static_cast<std::ptrdiff_t>(last + 1));
            endInsertRows();
            i = last + 1;
        }
        for (std::size_t i = 0; i < next.size();) {
            if (m_rows[i] == next[i]) {
                ++i;
                continue;
            }
            std::size_t last = i;
            while (last + 1 < next.size() && !(m_rows[last + 1] == next[last + 1]))
                ++last;
            for (std::size_t k = i; k <= last; ++k)
                m_rows[k] = std::move(next[k]);
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(last)));
            i = last + 1;
        }
        return true;
    }

    std::vector<Row> m_rows;
    RoleData m_roleData;
};

} // namespace Quenlark
