/*
 * Prepares one parsed file for display: free functions cap the hunks, count hidden lines and build
 * labels, and DiffFileCard exposes their results as properties. The file is fixed for the card's
 * life; the only state the card changes itself is whether the cap is lifted. Open state is read
 * from and written to the tab model, whose change signal the card relays.
 */
#include "inspector/DiffFileCard.h"

#include "foundation/QtText.h"
#include "foundation/UnicodeText.h"
#include "inspector/DiffTabModel.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <QVariantMap>

namespace Quenlark {

namespace {

// Two limits work together: a file is cut only above `lineCap`, and then down to `lineBudget`. A
// file of 2,000 lines is shown whole, one of 2,001 shows 1,000. hiddenDiffLineCount must use the
// same pair, or the button's number would not match the hunks.
constexpr std::int64_t lineCap = 2000;
constexpr std::int64_t lineBudget = 1000;

} // namespace

std::vector<UnifiedDiffHunk> visibleDiffHunks(const UnifiedDiffFile &file, bool showRemainingLines) {
    if (file.isBinary)
        return {};
    if (showRemainingLines || file.totalLineCount() <= lineCap)
        return file.hunks;
    std::vector<UnifiedDiffHunk> shown;
    std::int64_t budget = lineBudget;
    for (const auto &hunk : file.hunks) {
        // Stops once the budget is spent, so no empty hunk follows when a hunk ended exactly on
        // it.
        if (budget < 1)
            break;
        const auto size = static_cast<std::int64_t>(hunk.lines.size());
        if (size <= budget) {
            shown.push_back(hunk);
            budget -= size;
        } else {
            // The cut hunk keeps the original start, counts and header, so these still describe
            // the whole hunk and may exceed the lines it holds. With hunks of 700 and 500 lines in
            // a capped file, the first leaves a budget of 300 and the second is cut to its first
            // 300 lines.
            UnifiedDiffHunk cut{hunk.oldStart, hunk.oldCount, hunk.newStart, hunk.newCount, hunk.header, {}};
            cut.lines.assign(hunk.lines.begin(), hunk.lines.begin() + budget);
            shown.push_back(std::move(cut));
            budget = 0;
        }
    }
    return shown;
}

std::int64_t hiddenDiffLineCount(const UnifiedDiffFile &file, bool showRemainingLines) {
    if (file.isBinary)
        return 0;
    const std::int64_t total = file.totalLineCount();
    const std::int64_t shown = showRemainingLines || total <= lineCap ? total : lineBudget;
    // A total of 2,500 gives 1,500 hidden lines while capped and 0 once lifted; 2,000 or fewer
    // gives 0 either way.
    return total >= lineCap + 1 ? std::max<std::int64_t>(total - shown, 0) : 0;
}

std::string diffAccessibilitySuffix(std::string_view id) {
    const QString text = QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()));
    QString out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        const QString cluster = text.mid(start, end - start);
        // Tests the first code point of a cluster and replaces the cluster as a unit: "src/a.cpp"
        // becomes "src_a_cpp".
        out += isLetterOrNumber(cluster.toUcs4().value(0)) ? cluster : QStringLiteral("_");
        start = end;
    }
    return out.toStdString();
}

// Integer division drops the remainder: 1023 stays "1023 B", 1536 becomes "1 KB" and 1048575 is
// still "1023 KB".
std::string binarySizeText(std::int64_t bytes) {
    if (bytes <= 1023)
        return std::to_string(bytes) + " B";
    if (bytes >= 1048576)
        return std::to_string(bytes / 1048576) + " MB";
    return std::to_string(bytes / 1024) + " KB";
}

std::string diffLineAccessibilityLabel(const UnifiedDiffLine &line) {
    auto number = [](const std::optional<std::int64_t> &n) { return n ? std::to_string(*n) : "unknown"; };
    switch (line.kind) {
    case UnifiedDiffLine::Kind::context:
        // A context line exists on both sides; the new number is preferred and the old one stands
        // in when it is absent.
        return "line " + number(line.newLineNumber ? line.newLineNumber : line.oldLineNumber) + " context";
    case UnifiedDiffLine::Kind::addition: return "line " + number(line.newLineNumber) + " added";
    case UnifiedDiffLine::Kind::deletion: return "line " + number(line.oldLineNumber) + " removed";
    }
    // Reached only for a kind value outside the enumerators, since the switch returns for the
    // others it lists.
    return "line unknown context";
}

DiffFileCard::DiffFileCard(UnifiedDiffFile file, DiffTabModel *model, QObject *parent)
    : QObject(parent), m_file(std::move(file)), m_model(model) {
    // The model has one signal for its whole set of open files, so this card announces a change
    // even when another file was toggled; readers then fetch `expanded` again.
    if (m_model)
        connect(m_model, &DiffTabModel::expandedFileIDsChanged, this, &DiffFileCard::expandedChanged);
}

QString DiffFileCard::fileId() const { return qs(m_file.id()); }
QString DiffFileCard::path() const { return qs(m_file.path); }
QString DiffFileCard::oldPath() const { return qs(m_file.oldPath.value_or("")); }

// Needs both the renamed status and a non-empty old path, so the view has no blank origin to show.
bool DiffFileCard::showsRenameOrigin() const {
    return m_file.status == UnifiedDiffFileStatus::renamed && m_file.oldPath && !m_file.oldPath->empty();
}

QString DiffFileCard::status() const { return qs(std::string(unifiedDiffFileStatusRawValue(m_file.status))); }

QString DiffFileCard::binaryNote() const {
    if (!m_file.binarySizeBytes)
        return QStringLiteral("Binary file");
    return QStringLiteral("Binary file (") + qs(binarySizeText(*m_file.binarySizeBytes)) + u')';
}

QStringList DiffFileCard::modeChanges() const {
    QStringList list;
    for (const auto &line : m_file.modeChanges)
        list << qs(line);
    return list;
}

QString DiffFileCard::accessibilitySuffix() const { return qs(diffAccessibilitySuffix(m_file.id())); }

// The model is held weakly: once it is gone the card reads as closed and setExpanded does nothing.
bool DiffFileCard::expanded() const { return m_model && m_model->isFileExpanded(fileId()); }

void DiffFileCard::setExpanded(bool on) {
    if (m_model)
        m_model->setFileExpanded(fileId(), on);
}

void DiffFileCard::setShowRemainingLines(bool on) {
    if (m_showRemainingLines == on)
        return;
    m_showRemainingLines = on;
    // This signal also notifies `hunks` and `hiddenLineCount`, which both depend on the flag.
    emit showRemainingLinesChanged();
}

// Builds the nested lists anew on each read, up to the whole file when the cap is lifted, so
// callers should not read it in a loop.
QVariantList DiffFileCard::hunks() const {
    QVariantList hunks;
    for (const auto &hunk : visibleDiffHunks(m_file, m_showRemainingLines)) {
        QVariantList lines;
        lines.reserve(static_cast<qsizetype>(hunk.lines.size()));
        for (const auto &line : hunk.lines) {
            const char *marker = line.kind == UnifiedDiffLine::Kind::addition   ? "+"
                                 : line.kind == UnifiedDiffLine::Kind::deletion ? "-"
                                                                                : " ";
            // A missing line number becomes an empty string, which keeps it apart from a real
            // number.
            lines.push_back(QVariantMap{
                {QStringLiteral("id"), qs(line.id())},
                {QStringLiteral("text"), qs(line.text)},
                {QStringLiteral("oldNumber"), line.oldLineNumber ? QString::number(*line.oldLineNumber) : QString()},
                {QStringLiteral("newNumber"), line.newLineNumber ? QString::number(*line.newLineNumber) : QString()},
                {QStringLiteral("kind"), qs(std::string(unifiedDiffLineKindName(line.kind)))},
                {QStringLiteral("marker"), QString::fromLatin1(marker)},
                {QStringLiteral("label"), qs(diffLineAccessibilityLabel(line))}});
        }
        hunks.push_back(QVariantMap{{QStringLiteral("id"), qs(hunk.id())},
                                    {QStringLiteral("header"), qs(hunk.header)},
                                    {QStringLiteral("lines"), lines}});
    }
    return hunks;
}

} // namespace Quenlark
