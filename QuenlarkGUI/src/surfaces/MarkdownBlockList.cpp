#include "surfaces/MarkdownBlockList.h"

namespace Quenlark {

namespace {
constexpr const char *kindNames[] = {"heading",     "paragraph",  "codeBlock",     "unorderedList",
                                     "orderedList", "blockquote", "horizontalRule"};
}

void MarkdownBlockList::setContent(const QString &content) {
    if (m_content == content)
        return;
    m_content = content;
    beginResetModel();
    m_blocks = parseMarkdownBlocks(content);
    endResetModel();
    emit contentChanged();
}

int MarkdownBlockList::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_blocks.size()); }

QVariant MarkdownBlockList::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MarkdownBlock &block = m_blocks[std::size_t(index.row())];
    switch (role) {
    case KindRole: return QString::fromLatin1(kindNames[int(block.kind)]);
    case LevelRole: return block.level;
    case TextRole: return block.text;
    case LanguageRole: return block.language.value_or(QString());
    case ItemsRole: return block.items;
    }
    return {};
}

QHash<int, QByteArray> MarkdownBlockList::roleNames() const {
    return {
        {KindRole, "kind"}, {LevelRole, "level"}, {TextRole, "text"}, {LanguageRole, "language"}, {ItemsRole, "items"}};
}

} // namespace Quenlark
