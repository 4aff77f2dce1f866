#pragma once
// UnifiedDiffModel: a whole diff text as the flat row list the multi-file
// diff view draws: the summary row, then per file its card header and line
// rows. The text is split once when it is set, never per frame; rows are
// made into QML values only when the view asks for them, so a view over
// 100 000 lines holds no more than its visible rows.
//
// A long text is split twice: its first lines at once, so the first screen
// is drawn from them, and the whole text on the thread pool. The whole split
// then replaces the first one in place: its rows begin with the same rows
// (only their counts and the last card's end may change), and the rest are
// inserted after them. Each text takes a new generation, and a split that
// ends after a newer text was set is dropped. Main thread only.
//
// The selection is a run of rows between an anchor and an active row;
// copying it puts the text of its line rows on the clipboard, one a line.

#include "diff/DiffFileSections.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace Quenlark {

class UnifiedDiffModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString diffText READ diffText WRITE setDiffText NOTIFY diffTextChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY rowsGrown)
    Q_PROPERTY(int count READ count NOTIFY rowsGrown)
    Q_PROPERTY(bool splitting READ splitting NOTIFY rowsGrown)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // The most characters on one line (a tab counted as eight), for the
    // view's sideways scroll.
    Q_PROPERTY(int longestLineLength READ longestLineLength NOTIFY rowsGrown)

public:
    // kind: "summary", "header" or "line". Summary: text, additions,
    // deletions. Header: status (letter), statusColor (theme name), text (file
    // name), additions, deletions. Line: lineKind ("context", "addition",
    // "deletion", "hunk"), text, oldNumber and newNumber (text, empty when
    // absent), gutter (both numbers in two columns of six, or "···" for a
    // hunk), marker ("+", "-", " " or empty), lastInCard. selected: the row
    // is in the selection. Every role has a value on every row (empty text, 0
    // or false), so a reused delegate never sees an undefined one.
    enum Role {
        KindRole = Qt::UserRole + 1,
        TextRole,
        LineKindRole,
        OldNumberRole,
        NewNumberRole,
        StatusRole,
        StatusColorRole,
        AdditionsRole,
        DeletionsRole,
        LastInCardRole,
        GutterRole,
        MarkerRole,
        SelectedRole
    };

    // Texts of more lines than this are split in two steps (see above).
    static constexpr std::size_t firstScreenLines = 400;

    explicit UnifiedDiffModel(QObject *parent = nullptr);
    ~UnifiedDiffModel() override;

    QString diffText() const { return m_text; }
    void setDiffText(const QString &text);
    // No sections, once the whole text is split.
    bool empty() const { return m_layout->sections.empty() && !m_splitting; }
    int count() const { return int(m_layout->rows.size()); }
    // The rows come from the first lines alone; the whole split is running.
    bool splitting() const { return m_splitting; }
    const std::vector<DiffFileSection> &sections() const { return m_layout->sections; }

    bool hasSelection() const { return m_anchor >= 0; }
    int longestLineLength() const { return m_layout->longestLine; }
    // Selects `row`, or with `extend` the rows from the anchor to it.
    Q_INVOKABLE void selectRow(int row, bool extend);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // The selected line rows' texts, one a line (headers and the summary left out).
    Q_INVOKABLE QString selectedText() const;
    // Puts selectedText() on the clipboard; false when nothing is selected.
    Q_INVOKABLE bool copySelection();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        int section; // -1: the summary
        int line;    // -1: the card header
    };
    struct Layout {
        std::vector<DiffFileSection> sections;
        std::vector<Row> rows;
        int additions = 0;
        int deletions = 0;
        int longestLine = 0;
    };
    // The sections and rows of `text`; pure, any thread.
    static Layout layOut(std::string_view text);
    // The rows as they stand (replaced when a text is set or its whole split arrives).
    const Layout &layout() const { return *m_layout; }
    bool isRowSelected(int row) const {
        return m_anchor >= 0 && row >= std::min(m_anchor, m_active) && row <= std::max(m_anchor, m_active);
    }

signals:
    void diffTextChanged();
    void rowsGrown();
    void selectionChanged();

private:
    void applyWhole(std::uint64_t generation, std::shared_ptr<Layout> whole);
    void setSelection(int anchor, int active);

    QString m_text;
    std::shared_ptr<Layout> m_layout;
    std::uint64_t m_generation = 0;
    bool m_splitting = false;
    int m_anchor = -1;
    int m_active = -1;
};

// The theme colour name of a card's status badge.
const char *diffFileStatusColorName(DiffFileSection::FileStatus status);

} // namespace Quenlark
