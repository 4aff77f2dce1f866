#include "inspector/ChatBlockListModel.h"

#include "foundation/ChatBlockText.h"
#include "foundation/QtText.h"
#include "foundation/SoftAssert.h"
#include "foundation/UnicodeText.h"
#include "inspector/ChatBlockPresentation.h"
#include "inspector/ChatTranscriptText.h"

#include <QVariantMap>

#include <algorithm>

namespace Quenlark {

namespace {

QVariantList segmentsOf(const std::string &displayText) {
    QVariantList list;
    for (const auto &segment : ChatMarkdownSegment::parse(displayText)) {
        const bool isCode = segment.kind == ChatMarkdownSegment::Kind::code;
        list.push_back(QVariantMap{
            {QStringLiteral("isCode"), isCode},
            {QStringLiteral("text"), isCode && segment.text.empty() ? QStringLiteral(" ") : qs(segment.text)},
            {QStringLiteral("language"), qs(segment.language.value_or(""))}});
    }
    return list;
}

} // namespace

ChatBlockListModel::ChatBlockListModel(QObject *parent) : QAbstractListModel(parent) {}

int ChatBlockListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QHash<int, QByteArray> ChatBlockListModel::roleNames() const {
    return {{BlockIdRole, "blockId"},         {RowIdentifierRole, "rowIdentifier"},
            {RoleRole, "normalizedRole"},     {StyleRole, "styleName"},
            {HeaderLabelRole, "headerLabel"}, {HeaderSymbolRole, "headerSymbol"},
            {TimestampRole, "timestamp"},     {SegmentsRole, "segments"},
            {IsEmptyTextRole, "isEmptyText"}, {CollapsibleRole, "collapsible"},
            {LineLimitRole, "lineLimit"},     {AccessibilityLabelRole, "accessibilityLabel"}};
}

const ChatBlock *ChatBlockListModel::blockAtRow(int row) const {
    if (!m_blocks || row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return &(*m_blocks)[m_rows[static_cast<std::size_t>(row)]];
}

QVariant ChatBlockListModel::data(const QModelIndex &index, int role) const {
    QL_ASSERT(checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid), return {});
    const ChatBlock *block = blockAtRow(index.row());
    if (!block)
        return {};
    const ChatBlockStyle style = chatBlockStyle(block->role);
    switch (role) {
    case BlockIdRole: return QString::fromStdString(block->stableId());
    case RowIdentifierRole: return QString::fromStdString(logsRowAccessibilityIdentifier(*block));
    case RoleRole: return QString::fromStdString(normalizedChatRole(block->role));
    case StyleRole: return qs(style.name);
    case HeaderLabelRole: return qs(style.headerLabel);
    case HeaderSymbolRole: return qs(style.headerSymbol);
    case TimestampRole: return QString::fromStdString(logsTimestampText(*block).value_or(""));
    case SegmentsRole: return segmentsOf(chatBlockDisplayText(*block, m_privacyMode));
    case IsEmptyTextRole: return trimmedWhitespaceAndNewlines(chatBlockDisplayText(*block, m_privacyMode)).empty();
    case CollapsibleRole:
        return chatBlockIsCollapsible(chatBlockDisplayText(*block, m_privacyMode), style.collapsedLineLimit);
    case LineLimitRole: return style.collapsedLineLimit;
    case AccessibilityLabelRole:
        return QString::fromStdString(chatRoleDisplayName(normalizedChatRole(block->role)) + " block");
    default: return {};
    }
}

void ChatBlockListModel::reset(const std::vector<ChatBlock> *blocks, Predicate keep) {
    const int before = count();
    beginResetModel();
    m_blocks = blocks;
    m_keep = std::move(keep);
    m_rows.clear();
    m_rowOfBlock.clear();
    if (m_blocks) {
        m_rowOfBlock.assign(m_blocks->size(), -1);
        for (std::size_t i = 0; i < m_blocks->size(); ++i) {
            if (!m_keep || m_keep((*m_blocks)[i])) {
                m_rowOfBlock[i] = static_cast<int>(m_rows.size());
                m_rows.push_back(i);
            }
        }
    }
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void ChatBlockListModel::insertRow(std::size_t position) {
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), position);
    const int row = static_cast<int>(at - m_rows.begin());
    beginInsertRows({}, row, row);
    m_rows.insert(at, position);
    for (std::size_t r = static_cast<std::size_t>(row); r < m_rows.size(); ++r)
        m_rowOfBlock[m_rows[r]] = static_cast<int>(r);
    endInsertRows();
    emit countChanged();
}

void ChatBlockListModel::removeRow(int row) {
    beginRemoveRows({}, row, row);
    m_rowOfBlock[m_rows[static_cast<std::size_t>(row)]] = -1;
    m_rows.erase(m_rows.begin() + row);
    for (std::size_t r = static_cast<std::size_t>(row); r < m_rows.size(); ++r)
        m_rowOfBlock[m_rows[r]] = static_cast<int>(r);
    endRemoveRows();
    emit countChanged();
}

void ChatBlockListModel::blockPlaced(std::size_t position) {
    QL_ASSERT(m_blocks && position < m_blocks->size(), return );
    if (m_rowOfBlock.size() < m_blocks->size())
        m_rowOfBlock.resize(m_blocks->size(), -1);
    const bool visible = !m_keep || m_keep((*m_blocks)[position]);
    const int row = m_rowOfBlock[position];
    if (visible && row < 0)
        insertRow(position);
    else if (!visible && row >= 0)
        removeRow(row);
    else if (visible)
        emit dataChanged(index(row), index(row));
}

void ChatBlockListModel::setPrivacyMode(bool on) {
    if (m_privacyMode == on)
        return;
    m_privacyMode = on;
    if (!m_rows.empty())
        emit dataChanged(index(0), index(count() - 1));
}

std::vector<ChatBlock> ChatBlockListModel::visibleBlocks() const {
    std::vector<ChatBlock> blocks;
    blocks.reserve(m_rows.size());
    for (std::size_t position : m_rows)
        blocks.push_back((*m_blocks)[position]);
    return blocks;
}

} // namespace Quenlark
