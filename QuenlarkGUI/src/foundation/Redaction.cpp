#include "foundation/Redaction.h"

#include <QRegularExpression>
#include <QString>

namespace Quenlark {

std::string redactBearerLikeValues(std::string text) {
    static const QRegularExpression bearer(QStringLiteral(R"((\bBearer\s+)[^\s"',;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression key(QStringLiteral(R"(\bsk-[A-Za-z0-9_\-]+)"));
    QString value = QString::fromStdString(text);
    value.replace(bearer, QStringLiteral("\\1[redacted]"));
    value.replace(key, QStringLiteral("sk-[redacted]"));
    return value.toStdString();
}

} // namespace Quenlark
