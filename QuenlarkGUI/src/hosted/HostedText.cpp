#include "hosted/HostedText.h"

#include "foundation/QtText.h"
#include "models/Landing.h"
#include "models/PelloryRepo.h"

#include <QList>

#include <algorithm>
#include <cstdint>

namespace Quenlark {

QString normalizedIssueState(const std::optional<std::string> &state) {
    if (!state)
        return {};
    const QString word = qs(*state).trimmed().toLower();
    if (word == u"open" || word == u"opened")
        return QStringLiteral("open");
    if (word == u"closed" || word == u"close")
        return QStringLiteral("closed");
    return word;
}

QString normalizedLandingState(const std::optional<std::string> &state) {
    const QString word = qs(state.value_or(std::string())).trimmed().toLower();
    if (word.isEmpty() || word == u"all")
        return QStringLiteral("all");
    if (word == u"open" || word == u"ready")
        return QStringLiteral("open");
    if (word == u"merged" || word == u"landed")
        return QStringLiteral("merged");
    if (word == u"draft" || word == u"closed")
        return word;
    return QStringLiteral("other");
}

StateSymbol landingStateIcon(const QString &normalizedState) {
    if (normalizedState == u"merged")
        return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("success")};
    if (normalizedState == u"closed")
        return {QStringLiteral("xmark.circle.fill"), QStringLiteral("textTertiary")};
    if (normalizedState == u"open")
        return {QStringLiteral("circle.fill"), QStringLiteral("accent")};
    if (normalizedState == u"draft")
        return {QStringLiteral("circle.dashed"), QStringLiteral("info")};
    return {QStringLiteral("circle.dashed"), QStringLiteral("textTertiary")};
}

QString landingStateColor(const std::optional<std::string> &state) {
    return landingStateIcon(normalizedLandingState(state)).color;
}

QString reviewStatusColor(const std::string &status) {
    if (status == "approved")
        return QStringLiteral("success");
    if (status == "changes_requested")
        return QStringLiteral("danger");
    return QStringLiteral("textTertiary");
}

std::optional<LandingDiffChunk> makeDiffChunk(int section, const QString &sectionText) {
    const QString trimmed = sectionText.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QStringList lines = trimmed.split(u'\n');
    std::optional<QString> title;
    if (const QString first = lines.front().trimmed(); first.startsWith(QStringLiteral("Change "))) {
        title = first;
        lines.removeFirst();
        while (!lines.isEmpty() && lines.front().trimmed().isEmpty())
            lines.removeFirst();
    }
    LandingDiffChunk chunk;
    if (title) {
        chunk.id = QString::number(section) + u':' + *title;
    } else {
        // Whole characters: a surrogate pair counts once.
        const auto codePoints = trimmed.toUcs4();
        chunk.id = QString::number(section) + u':' +
                   QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()),
                                     std::min<qsizetype>(codePoints.size(), 32));
    }
    chunk.title = title;
    QString diff = lines.join(u'\n');
    qsizetype begin = 0;
    qsizetype end = diff.size();
    const auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); };
    while (begin < end && isBreak(diff[begin]))
        ++begin;
    while (end > begin && isBreak(diff[end - 1]))
        --end;
    chunk.diff = diff.mid(begin, end - begin);
    return chunk;
}

std::vector<LandingDiffChunk> splitLandingDiff(const QString &diffText) {
    static const QString separator = QStringLiteral("\n\n") + QString(72, u'-') + u'\n';
    std::vector<LandingDiffChunk> chunks;
    const QStringList sections = diffText.split(separator);
    for (int i = 0; i < sections.size(); ++i)
        if (auto chunk = makeDiffChunk(i, sections[i]))
            chunks.push_back(std::move(*chunk));
    return chunks;
}

QString relativeTimestamp(const std::optional<std::string> &value, Date now) {
    if (!value || value->empty())
        return QStringLiteral("-");
    const auto date = parseISO8601Date(*value);
    if (!date)
        return qs(*value);
    const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(now - *date).count();
    if (s <= 59)
        return QStringLiteral("just now");
    if (s < 3600)
        return QString::number(s / 60) + QStringLiteral("m ago");
    if (s < 86400)
        return QString::number(s / 3600) + QStringLiteral("h ago");
    if (s < 604800)
        return QString::number(s / 86400) + QStringLiteral("d ago");
    if (s < 2592000)
        return QString::number(s / 604800) + QStringLiteral("w ago");
    if (s < 31536000)
        return QString::number(s / 2592000) + QStringLiteral("mo ago");
    return QString::number(s / 31536000) + QStringLiteral("y ago");
}

QString absoluteTimestamp(const std::optional<std::string> &value) {
    if (!value || value->empty())
        return QStringLiteral("-");
    const auto date = parseISO8601Date(*value);
    if (!date)
        return qs(*value);
    return qs(DateFormatters::dateTimeMinutesFormatter().string(*date));
}

QString landingDisplayDate(const std::string &value) {
    const auto date = parseISO8601Date(value);
    if (!date)
        return qs(value);
    return qs(DateFormatters::mediumDateShortTimeFormatter().string(*date));
}

QString landConfirmationMessage(const std::optional<Landing> &landing) {
    static const QString tail = QStringLiteral("? This will merge it and cannot be undone.");
    if (!landing)
        return QStringLiteral("Land this landing? This will merge it and cannot be undone.");
    const QString quoted = u'"' + qs(landing->title) + u'"';
    if (landing->number)
        return QStringLiteral("Land #") + QString::number(*landing->number) + u' ' + quoted + tail;
    return QStringLiteral("Land ") + quoted + tail;
}

QString issueBodyMarkdown(const QString &body) {
    QStringList lines = body.split(u'\n');
    QString fence;
    for (QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!fence.isEmpty()) {
            if (trimmed.startsWith(fence))
                fence.clear();
            continue;
        }
        if (trimmed.startsWith(QStringLiteral("```")) || trimmed.startsWith(QStringLiteral("~~~"))) {
            fence = trimmed.left(3);
            continue;
        }
        if (line.startsWith(QStringLiteral("    ")) || line.startsWith(u'\t'))
            continue; // an indented code line
        QString out;
        out.reserve(line.size() + 8);
        bool inCode = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line[i];
            if (c == u'`')
                inCode = !inCode;
            else if (!inCode && c == u'<')
                out += u'\\';
            else if (!inCode && c == u'!' && i + 1 < line.size() && line[i + 1] == u'[')
                continue;
            out += c;
        }
        line = out;
    }
    return lines.join(u'\n');
}

QString repoLabel(const std::optional<PelloryRepo> &repo) {
    if (!repo)
        return {};
    if (repo->fullName && !repo->fullName->empty())
        return qs(*repo->fullName);
    if (repo->owner && !repo->owner->empty() && repo->name && !repo->name->empty())
        return qs(*repo->owner) + u'/' + qs(*repo->name);
    if (repo->name && !repo->name->empty())
        return qs(*repo->name);
    return {};
}

QString displayPath(const std::string &path) {
    const QString trimmed = qs(path).trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

} // namespace Quenlark
