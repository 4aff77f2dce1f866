#pragma once
// DiffFileCard: one file card of the diff tab. Holds the parsed file and what
// its card shows: status badge, paths, binary note, +/- counts, mode changes
// and the hunks, capped at the first 1,000 lines for a file of more than
// 2,000 until "Expand remaining" lifts the cap. Its open state lives in the
// tab's model (shared with the larger window). Main thread.

#include "diff/UnifiedDiffFile.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Quenlark {

class DiffTabModel;

// The hunks a card shows: none for a binary file; all of them when lifted or
// at most 2,000 lines; else the first 1,000 lines, the last hunk cut.
std::vector<UnifiedDiffHunk> visibleDiffHunks(const UnifiedDiffFile &file, bool showRemainingLines);
// How many lines "Expand remaining" would reveal (0: no button).
std::int64_t hiddenDiffLineCount(const UnifiedDiffFile &file, bool showRemainingLines);
// Letters and numbers kept, every other character "_".
std::string diffAccessibilitySuffix(std::string_view id);
// "<n> B", "<n> KB", "<n> MB", rounded down.
std::string binarySizeText(std::int64_t bytes);
// "line <n> added" and its kin.
std::string diffLineAccessibilityLabel(const UnifiedDiffLine &line);

class DiffFileCard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DiffFileCard is made by the diff tab model")
    Q_PROPERTY(QString fileId READ fileId CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString oldPath READ oldPath CONSTANT)
    Q_PROPERTY(bool showsRenameOrigin READ showsRenameOrigin CONSTANT)
    Q_PROPERTY(QString status READ status CONSTANT)
    Q_PROPERTY(bool isBinary READ isBinary CONSTANT)
    Q_PROPERTY(QString binaryNote READ binaryNote CONSTANT)
    Q_PROPERTY(int additionCount READ additionCount CONSTANT)
    Q_PROPERTY(int deletionCount READ deletionCount CONSTANT)
    Q_PROPERTY(QStringList modeChanges READ modeChanges CONSTANT)
    Q_PROPERTY(bool partialParse READ partialParse CONSTANT)
    Q_PROPERTY(QString accessibilitySuffix READ accessibilitySuffix CONSTANT)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(
        bool showRemainingLines READ showRemainingLines WRITE setShowRemainingLines NOTIFY showRemainingLinesChanged)
    Q_PROPERTY(QVariantList hunks READ hunks NOTIFY showRemainingLinesChanged)
    Q_PROPERTY(int hiddenLineCount READ hiddenLineCount NOTIFY showRemainingLinesChanged)

public:
    DiffFileCard(UnifiedDiffFile file, DiffTabModel *model, QObject *parent = nullptr);

    const UnifiedDiffFile &file() const { return m_file; }
    QString fileId() const;
    QString path() const;
    QString oldPath() const;
    bool showsRenameOrigin() const;
    QString status() const;
    bool isBinary() const { return m_file.isBinary; }
    QString binaryNote() const;
    int additionCount() const { return static_cast<int>(m_file.additionCount()); }
    int deletionCount() const { return static_cast<int>(m_file.deletionCount()); }
    QStringList modeChanges() const;
    bool partialParse() const { return m_file.partialParse; }
    QString accessibilitySuffix() const;
    bool expanded() const;
    void setExpanded(bool on);
    bool showRemainingLines() const { return m_showRemainingLines; }
    void setShowRemainingLines(bool on);
    // Each hunk: {id, header, lines: [{id, text, oldNumber, newNumber, kind, marker, label}]}.
    QVariantList hunks() const;
    int hiddenLineCount() const { return static_cast<int>(hiddenDiffLineCount(m_file, m_showRemainingLines)); }

signals:
    void expandedChanged();
    void showRemainingLinesChanged();

private:
    UnifiedDiffFile m_file;
    QPointer<DiffTabModel> m_model;
    bool m_showRemainingLines = false;
};

} // namespace Quenlark
