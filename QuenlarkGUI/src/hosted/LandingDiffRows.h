#pragma once
// LandingDiffRows: a landing's diff sections (the view model's diffChunks:
// id, title, diff) as one flat row list, so the whole Diff tab is a single
// virtualised list and only the rows in sight exist: per section a title row
// when it has a title, then the rows of the section's own UnifiedDiffModel
// (its summary, cards and lines), which the diff rows draw from directly.
// Rows a section's model adds later (its text split on the thread pool) and
// its selection changes are passed on at their place. Main thread only.

#include "diff/UnifiedDiffModel.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Quenlark {

class LandingDiffRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList chunks READ chunks WRITE setChunks NOTIFY chunksChanged)

public:
    // kind: "title" or "diff". title and chunkId: the section's. diffModel
    // and diffRow: the section's model and the row in it (diff rows).
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, ChunkIdRole, DiffModelRole, DiffRowRole };

    explicit LandingDiffRows(QObject *parent = nullptr);
    ~LandingDiffRows() override;

    QVariantList chunks() const { return m_chunks; }
    void setChunks(const QVariantList &chunks);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void chunksChanged();

private:
    struct Section {
        QString id;
        QString title;
        UnifiedDiffModel *model = nullptr;
        int rows = 0; // the model's rows as passed on so far
    };
    // The first row of section `index` and of its diff rows.
    int firstRow(std::size_t index) const;
    int firstDiffRow(std::size_t index) const { return firstRow(index) + (m_sections[index].title.isEmpty() ? 0 : 1); }
    std::size_t sectionOf(const UnifiedDiffModel *model) const;

    QVariantList m_chunks;
    std::vector<Section> m_sections;
};

} // namespace Quenlark
