#pragma once
// RowListModel: the rows of a live store as a list model for QML. Main thread
// only. setRows() compares the new list with the shown one by row id and emits
// removes, inserts and data changes when the surviving rows keep their order;
// a reordering, duplicate ids or changes scattered all over a long list reset
// the model. Either way the model keeps the new list's rows (an unchanged row
// is taken over silently), so rows never hold on to what an older list shared.

#include "foundation/SoftAssert.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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
        QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
        return m_roleData(m_rows[static_cast<std::size_t>(index.row())], role);
    }

    // Where the change cannot be given run by run: false (the default)
    // resets the model; true rewrites the rows in place and inserts or
    // removes the difference at the end, so a list view keeps its delegates
    // (made again after a reset, which costs a long list's screen a frame
    // or more) and its place.
    void setRewritesInPlace(bool rewrites) { m_rewritesInPlace = rewrites; }

    void setRows(std::vector<Row> next) {
        const std::size_t before = m_rows.size();
        if (!applyIncrementally(next)) {
            if (m_rewritesInPlace) {
                rewriteInPlace(next);
            } else {
                beginResetModel();
                m_rows = std::move(next);
                endResetModel();
            }
        }
        if (m_rows.size() != before)
            emit countChanged();
    }

private:
    // Ids that rows hold (or view) are looked at in place; ids made on demand are kept.
    using IdResult = decltype(std::declval<const Row &>().id());
    using Id = std::conditional_t<std::is_lvalue_reference_v<IdResult> ||
                                      std::is_same_v<std::remove_cvref_t<IdResult>, std::string_view>,
                                  std::string_view, std::string>;

    // A set of ids in one block (open addressing): no allocation per id.
    class IdSet {
    public:
        explicit IdSet(std::size_t count) {
            std::size_t size = 16;
            while (size < 2 * count)
                size *= 2;
            m_slots.resize(size);
            m_used.resize(size);
        }
        // False when the id was there already.
        bool insert(Id id) {
            std::size_t slot = find(id);
            if (m_used[slot])
                return false;
            m_used[slot] = 1;
            m_slots[slot] = std::move(id);
            return true;
        }
        bool contains(const Id &id) const { return m_used[find(id)] != 0; }

    private:
        std::size_t find(const Id &id) const {
            const std::size_t mask = m_slots.size() - 1;
            std::size_t slot = std::hash<Id>{}(id)&mask;
            while (m_used[slot] && m_slots[slot] != id)
                slot = (slot + 1) & mask;
            return slot;
        }
        std::vector<Id> m_slots;
        std::vector<char> m_used;
    };

    static bool uniqueIds(const std::vector<Row> &rows, IdSet &ids) {
        for (const auto &row : rows)
            if (!ids.insert(Id(row.id())))
                return false;
        return true;
    }

    // Removes, inserts and updates when the rows both lists share appear in
    // the same order; false (nothing changed) otherwise, and also when the
    // removed and inserted rows are so scattered that moving the list one run
    // at a time would cost more than a few passes over it (a reset then says
    // the same for less).
    bool applyIncrementally(std::vector<Row> &next) {
        if (sameIds(next)) {
            updateInPlace(next);
            return true;
        }
        std::vector<char> stays(m_rows.size()), isNew(next.size());
        std::size_t keptCount = 0;
        {
            // Views into both lists, dropped before either changes.
            IdSet currentIds(m_rows.size()), nextIds(next.size());
            if (!uniqueIds(m_rows, currentIds) || !uniqueIds(next, nextIds))
                return false;
            for (std::size_t i = 0; i < m_rows.size(); ++i)
                keptCount += stays[i] = nextIds.contains(Id(m_rows[i].id()));
            for (std::size_t i = 0; i < next.size(); ++i)
                isNew[i] = !currentIds.contains(Id(next[i].id()));
        }
        for (std::size_t i = 0, j = 0; i < m_rows.size(); ++i) {
            if (!stays[i])
                continue;
            while (j < next.size() && isNew[j])
                ++j;
            if (j == next.size() || m_rows[i].id() != next[j].id())
                return false;
            ++j;
        }

        // Rows that the removals (last run first) and the inserts (first run
        // first) shift, run by run.
        std::size_t shifted = 0;
        for (std::size_t i = m_rows.size(), keptAfter = 0; i > 0; --i) {
            if (stays[i - 1])
                ++keptAfter;
            else if (i == 1 || stays[i - 2])
                shifted += keptAfter;
        }
        for (std::size_t i = 0, size = keptCount; i < next.size(); ++i) {
            if (isNew[i] && (i == 0 || !isNew[i - 1]))
                shifted += size - std::min(size, i);
            size += isNew[i];
        }
        if (shifted > 2 * (m_rows.size() + next.size()))
            return false;

        // Removals, last run first so that earlier positions stay valid.
        for (std::size_t end = m_rows.size(); end > 0;) {
            if (stays[end - 1]) {
                --end;
                continue;
            }
            std::size_t first = end - 1;
            while (first > 0 && !stays[first - 1])
                --first;
            beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(first),
                         m_rows.begin() + static_cast<std::ptrdiff_t>(end));
            endRemoveRows();
            end = first;
        }
        // Inserts in runs, then data changes in runs.
        for (std::size_t i = 0; i < next.size();) {
            if (!isNew[i]) {
                ++i;
                continue;
            }
            std::size_t last = i;
            while (last + 1 < next.size() && isNew[last + 1])
                ++last;
            beginInsertRows({}, static_cast<int>(i), static_cast<int>(last));
            m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i),
                          std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(i)),
                          std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(last + 1)));
            endInsertRows();
            i = last + 1;
        }
        for (std::size_t i = 0; i < next.size();) {
            if (isNew[i]) {
                ++i;
                continue;
            }
            if (m_rows[i] == next[i]) {
                m_rows[i] = std::move(next[i]);
                ++i;
                continue;
            }
            std::size_t last = i;
            while (last + 1 < next.size() && !isNew[last + 1] && !(m_rows[last + 1] == next[last + 1]))
                ++last;
            for (std::size_t k = i; k <= last; ++k)
                m_rows[k] = std::move(next[k]);
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(last)));
            i = last + 1;
        }
        return true;
    }

    // The same ids in the same order (the common poll): no row moves.
    bool sameIds(const std::vector<Row> &next) const {
        if (next.size() != m_rows.size())
            return false;
        for (std::size_t i = 0; i < next.size(); ++i)
            if (Id(m_rows[i].id()) != Id(next[i].id()))
                return false;
        return true;
    }

    // Data changes in runs, for lists of the same ids.
    void updateInPlace(std::vector<Row> &next) {
        for (std::size_t i = 0; i < next.size();) {
            if (m_rows[i] == next[i]) {
                m_rows[i] = std::move(next[i]);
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
    }

    void rewriteInPlace(std::vector<Row> &next) {
        const std::size_t common = std::min(m_rows.size(), next.size());
        std::size_t first = common, last = 0;
        for (std::size_t i = 0; i < common; ++i) {
            if (!(m_rows[i] == next[i])) {
                first = std::min(first, i);
                last = i;
            }
            m_rows[i] = std::move(next[i]);
        }
        if (first < common)
            emit dataChanged(index(static_cast<int>(first)), index(static_cast<int>(last)));
        if (next.size() < m_rows.size()) {
            beginRemoveRows({}, static_cast<int>(next.size()), static_cast<int>(m_rows.size() - 1));
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(next.size()), m_rows.end());
            endRemoveRows();
        } else if (next.size() > m_rows.size()) {
            beginInsertRows({}, static_cast<int>(m_rows.size()), static_cast<int>(next.size() - 1));
            m_rows.insert(m_rows.end(), std::make_move_iterator(next.begin() + static_cast<std::ptrdiff_t>(common)),
                          std::make_move_iterator(next.end()));
            endInsertRows();
        }
    }

    std::vector<Row> m_rows;
    RoleData m_roleData;
    bool m_rewritesInPlace = false;
};

} // namespace Quenlark
