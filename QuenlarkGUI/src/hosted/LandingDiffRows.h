#pragma once
// LandingDiffRows: a landing's diff sections (the view model's diffChunks:
// id, title, diff) as one flat row list, so the whole Diff tab is a single
// virtualised list and only the rows in sight exist: per section a title row
// when it has a title, then the rows of the section's own UnifiedDiffModel
// (its summary, cards and lines), which the diff rows draw from directly.
// Rows a section's model adds later (its text split on the thread pool) and
// its selection changes are passed on at their place.
//
// The selection is one run of rows over the whole list, between an anchor
// and an active row, so it may begin in one section and end in another:
// each section's model selects its part, and copying puts the selected lines
// of every section on the clipboard, one a line, in the list's order (the
// titles left out). Main thread only.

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
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The most characters on one line of any section, for the sideways scroll.
    Q_PROPERTY(int longestLineLength READ longestLineLength NOTIFY longestLineLengthChanged)

public:
    // kind: "title" or "diff". title and chunkId: the section's. diffModel
    // and diffRow: the section's model and the row in it (diff rows).
    enum Role { KindRole = Qt::UserRole + 1, TitleRole, ChunkIdRole, DiffModelRole, DiffRowRole };

    explicit LandingDiffRows(QObject *parent = nullptr);
    ~LandingDiffRows() override;

    QVariantList chunks() const { return m_chunks; }
    void setChunks(const QVariantList &chunks);

    bool hasSelection() const { return m_anchor >= 0; }
    int longestLineLength() const { return m_longestLine; }
    // Selects row `row` of the list, or with `extend` the rows from the anchor to it.
    Q_INVOKABLE void selectRow(int row, bool extend);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // The selected lines of every section, one a line.
    Q_INVOKABLE QString selectedText() const;
    // Puts selectedText() on the clipboard; false when nothing is selected.
    Q_INVOKABLE bool copySelection();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void chunksChanged();
    void selectionChanged();
    void longestLineLengthChanged();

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
    // Each section's model selects its part of the list's selection.
    void applySelection();
    void updateLongestLine();

    QVariantList m_chunks;
    std::vector<Section> m_sections;
    int m_anchor = -1;
    int m_active = -1;
    int m_longestLine = 0;
};

} // namespace Quenlark
