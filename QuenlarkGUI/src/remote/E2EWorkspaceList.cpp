/*
 * Decodes a JSON body into workspace records, all or nothing: the first bad entry discards those
 * already read and its position goes into the error text. An empty array is a valid, empty list.
 */
#include "remote/E2EWorkspaceList.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Quenlark {

std::expected<std::vector<E2EWorkspace>, QString> decodeE2EWorkspaces(const QByteArray &body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // A parse failure also leaves a document that is not an array, so the parser's own text is
    // preferred when there is one.
    if (!document.isArray())
        return std::unexpected(parseError.error != QJsonParseError::NoError
                                   ? parseError.errorString()
                                   : QStringLiteral("expected an array of workspaces"));
    std::vector<E2EWorkspace> workspaces;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        const QJsonValue id = object.value(u"workspace_id");
        const QJsonValue title = object.value(u"workspace_title");
        const QJsonValue state = object.value(u"state");
        // A non-object entry has already become an empty object above, making the lookups
        // harmless. Empty strings are accepted, and positions count from 0.
        if (!array.at(i).isObject() || !id.isString() || !title.isString() || !state.isString())
            return std::unexpected(QStringLiteral("workspace %1 lacks workspace_id, workspace_title or state").arg(i));
        workspaces.push_back({id.toString(), title.toString(), state.toString()});
    }
    return workspaces;
}

} // namespace Quenlark
