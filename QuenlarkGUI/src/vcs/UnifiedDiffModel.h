#pragma once
// UnifiedDiffModel: a whole diff text as the flat row list the multi-file
// diff view draws: the summary row, then per file its card header and line
// rows. The text is split once when it is set, never per frame; rows are
// made into QML values only when the view asks for them, so a view over
// 100 000 lines holds no more than its visible rows. Main thread only.

#include "vcs/DiffFileSections.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace Quenlark {

class UnifiedDiffModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString diffText READ diffText WRITE setDiffText NOTIFY diffTextChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY diffTextChanged)
    Q_PROPERTY(int count READ count NOTIFY diffTextChanged)

public:
    // kind: "summary", "header" or "line". Summary: text, additions,
    // deletions. Header: status (letter), statusColor (theme name), text (file
    // name), additions, deletions. Line: lineKind ("context", "addition",
    // "deletion", "hunk"), text, oldNumber and newNumber (text, empty when
    // absent), gutter (both numbers in two columns of six, or "···" for a
    // hunk), marker ("+", "-", " " or empty), lastInCard. Every role has a
    // value on every row (empty text, 0 or false), so a reused delegate never
    // sees an undefined one.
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
        MarkerRole
    };

    explicit UnifiedDiffModel(QObject *parent = nullptr);

    QString diffText() const { return m_text; }
    void setDiffText(const QString &text);
    bool empty() const { return m_sections.empty(); }
    int count() const { return int(m_rows.size()); }
    const std::vector<DiffFileSection> &sections() const { return m_sections; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void diffTextChanged();

private:
    struct Row {
        int section; // -1: the summary
        int line;    // -1: the card header
    };
    QString m_text;
    std::vector<DiffFileSection> m_sections;
    std::vector<Row> m_rows;
    int m_additions = 0;
    int m_deletions = 0;
};

// The theme colour name of a card's status badge.
const char *diffFileStatusColorName(DiffFileSection::FileStatus status);

} // namespace Quenlark
