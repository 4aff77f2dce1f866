#pragma once
// MarkdownBlockList: the blocks of a markdown text as a list model for the
// native renderer's view; every change of the text parses it again (a reset,
// since the whole text is re-read). Main thread only.

#include "surfaces/MarkdownBlocks.h"

#include <QAbstractListModel>
#include <qqmlintegration.h>

namespace Quenlark {

class MarkdownBlockList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)

public:
    enum Role { KindRole = Qt::UserRole + 1, LevelRole, TextRole, LanguageRole, ItemsRole };

    explicit MarkdownBlockList(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    QString content() const { return m_content; }
    void setContent(const QString &content);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contentChanged();

private:
    QString m_content;
    std::vector<MarkdownBlock> m_blocks;
};

} // namespace Quenlark
