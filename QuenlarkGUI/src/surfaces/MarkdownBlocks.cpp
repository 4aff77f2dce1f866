#include "surfaces/MarkdownBlocks.h"

#include <QRegularExpression>

namespace Quenlark {

namespace {

// Spaces and tabs off both ends; line breaks stay.
QString trimmedLine(const QString &line) {
    qsizetype start = 0, end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t'))
        ++start;
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
        --end;
    return line.sliced(start, end - start);
}

const QRegularExpression &rulePattern() {
    static const QRegularExpression pattern(QStringLiteral("^(---+|\\*\\*\\*+|___+)$"));
    return pattern;
}

const QRegularExpression &orderedPattern() {
    static const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isQuoteLine(const QString &t) { return t.startsWith(QLatin1String("> ")) || t == u'>'; }

bool isBulletLine(const QString &t) {
    return t.startsWith(QLatin1String("- ")) || t.startsWith(QLatin1String("* ")) || t.startsWith(QLatin1String("+ "));
}

} // namespace

std::optional<MarkdownHeading> parseHeading(const QString &trimmed) {
    for (int level = 6; level >= 1; --level) {
        const QString prefix = QString(level, u'#') + u' ';
        if (trimmed.startsWith(prefix))
            return MarkdownHeading{level, trimmed.mid(prefix.size())};
    }
    return std::nullopt;
}

std::vector<MarkdownBlock> parseMarkdownBlocks(const QString &text) {
    using Kind = MarkdownBlock::Kind;
    std::vector<MarkdownBlock> blocks;
    const QStringList lines = text.split(u'\n');
    qsizetype i = 0;
    while (i < lines.size()) {
        const QString t = trimmedLine(lines[i]);
        if (t.isEmpty()) {
            ++i;
            continue;
        }
        if (t.startsWith(QLatin1String("```"))) {
            const QString language = trimmedLine(t.mid(3));
            QString code;
            ++i;
            while (i < lines.size() && !trimmedLine(lines[i]).startsWith(QLatin1String("```"))) {
                if (!code.isEmpty())
                    code += u'\n';
                code += lines[i];
                ++i;
            }
            if (i < lines.size())
                ++i; // the closing fence
            MarkdownBlock block = MarkdownBlock::of(Kind::codeBlock, code);
            if (!language.isEmpty())
                block.language = language;
            blocks.push_back(block);
            continue;
        }
        if (const auto heading = parseHeading(t)) {
            blocks.push_back(MarkdownBlock::of(Kind::heading, heading->text, heading->level));
            ++i;
            continue;
        }
        if (rulePattern().match(t).hasMatch()) {
            blocks.push_back(MarkdownBlock::of(Kind::horizontalRule));
            ++i;
            continue;
        }
        if (isQuoteLine(t)) {
            QStringList parts;
            for (; i < lines.size(); ++i) {
                const QString q = trimmedLine(lines[i]);
                if (!isQuoteLine(q))
                    break;
                parts << (q == u'>' ? QString() : q.mid(2));
            }
            MarkdownBlock block = MarkdownBlock::of(Kind::blockquote, parts.join(u' '));
            blocks.push_back(block);
            continue;
        }
        if (isBulletLine(t)) {
            MarkdownBlock block = MarkdownBlock::of(Kind::unorderedList);
            for (; i < lines.size(); ++i) {
                const QString item = trimmedLine(lines[i]);
                if (!isBulletLine(item))
                    break;
                block.items << item.mid(2);
            }
            blocks.push_back(block);
            continue;
        }
        if (orderedPattern().match(t).hasMatch()) {
            MarkdownBlock block = MarkdownBlock::of(Kind::orderedList);
            for (; i < lines.size(); ++i) {
                const QString item = trimmedLine(lines[i]);
                const auto match = orderedPattern().match(item);
                if (!match.hasMatch())
                    break;
                block.items << item.mid(match.capturedEnd());
            }
            blocks.push_back(block);
            continue;
        }
        QStringList parts{t};
        for (++i; i < lines.size(); ++i) {
            const QString p = trimmedLine(lines[i]);
            if (p.isEmpty() || p.startsWith(u'#') || p.startsWith(QLatin1String("```")) ||
                p.startsWith(QLatin1String("> ")) || isBulletLine(p) || rulePattern().match(p).hasMatch() ||
                orderedPattern().match(p).hasMatch())
                break;
            parts << p;
        }
        MarkdownBlock block = MarkdownBlock::of(Kind::paragraph, parts.join(u' '));
        blocks.push_back(block);
    }
    return blocks;
}

} // namespace Quenlark
