#pragma once
// ChatBlockListModel: the visible blocks of a transcript as a list model for
// the transcript view. It shows the blocks of a list it does not own that a
// predicate keeps (noise and search), in list order, and follows the merger
// row by row: an appended block is inserted, a block replaced in place is
// updated (or inserted or removed when its visibility changes), so a long
// live transcript never rebuilds the whole list. Main thread.

#include "models/ChatBlock.h"

#include <QAbstractListModel>

#include <functional>
#include <vector>

namespace Quenlark {

class ChatBlockListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        BlockIdRole = Qt::UserRole + 1,
        RowIdentifierRole,
        RoleRole,
        StyleRole,
        HeaderLabelRole,
        HeaderSymbolRole,
        TimestampRole,
        SegmentsRole,
        IsEmptyTextRole,
        CollapsibleRole,
        LineLimitRole,
        AccessibilityLabelRole,
    };

    using Predicate = std::function<bool(const ChatBlock &)>;

    explicit ChatBlockListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return rowCount(); }

    // The list shown; it must outlive the model or be replaced first.
    void reset(const std::vector<ChatBlock> *blocks, Predicate keep);
    // The block at `position` was appended or replaced in place.
    void blockPlaced(std::size_t position);
    void setPrivacyMode(bool on);

    // The visible blocks, in order.
    std::vector<ChatBlock> visibleBlocks() const;
    const ChatBlock *blockAtRow(int row) const;

signals:
    void countChanged();

private:
    void insertRow(std::size_t position);
    void removeRow(int row);

    const std::vector<ChatBlock> *m_blocks = nullptr;
    Predicate m_keep;
    std::vector<std::size_t> m_rows; // block positions, ascending
    std::vector<int> m_rowOfBlock;   // -1: hidden
    bool m_privacyMode = false;
};

} // namespace Quenlark
