#include "workspaces/ShortHandles.h"

#include "foundation/KeyedContainer.h"

#include <nlohmann/json.hpp>

namespace Quenlark {

namespace {
constexpr std::array<const char *, 4> handleKindTexts{"window", "workspace", "pane", "surface"};
}

QString handleKindText(HandleKind kind) { return QString::fromLatin1(handleKindTexts[std::size_t(kind)]); }

std::optional<HandleKind> handleKindFromText(QStringView text) {
    for (HandleKind kind : allHandleKinds)
        if (text == QLatin1String(handleKindTexts[std::size_t(kind)]))
            return kind;
    return std::nullopt;
}

QString HandleRef::text() const { return handleKindText(kind) + u':' + QString::number(number); }

nlohmann::json toJson(const HandleRef &ref) {
    return {{"kind", handleKindText(ref.kind).toStdString()}, {"number", ref.number}};
}

std::expected<HandleRef, DecodingError> handleRefFromJson(const nlohmann::json &value) {
    auto container = KeyedContainer::make(value);
    if (!container)
        return std::unexpected(container.error());
    auto kindText = container->decodeString("kind");
    if (!kindText)
        return std::unexpected(kindText.error());
    const auto kind = handleKindFromText(QString::fromStdString(*kindText));
    if (!kind)
        return std::unexpected(DecodingError(DecodingError::Kind::dataCorrupted, container->pathFor("kind"),
                                             "Cannot initialize HandleKind from invalid String value " + *kindText));
    auto number = container->decodeInt64("number");
    if (!number)
        return std::unexpected(number.error());
    return HandleRef{*kind, *number};
}

HandleRef HandleResolver::handle(HandleKind kind, const QUuid &uuid) {
    const Key key{kind, uuid};
    if (auto found = m_refsByKey.constFind(key); found != m_refsByKey.constEnd())
        return *found;
    const HandleRef ref{kind, m_nextNumber++};
    m_refsByKey.insert(key, ref);
    m_keysByRef.insert(ref, key);
    return ref;
}

std::optional<HandleRef> HandleResolver::existingHandle(HandleKind kind, const QUuid &uuid) const {
    if (auto found = m_refsByKey.constFind(Key{kind, uuid}); found != m_refsByKey.constEnd())
        return *found;
    return std::nullopt;
}

std::optional<QUuid> HandleResolver::resolve(const HandleRef &ref) const {
    if (auto found = m_keysByRef.constFind(ref); found != m_keysByRef.constEnd())
        return found->uuid;
    return std::nullopt;
}

void HandleResolver::forget(HandleKind kind, const QUuid &uuid) {
    if (auto ref = m_refsByKey.take(Key{kind, uuid}); ref.number != 0)
        m_keysByRef.remove(ref);
}

} // namespace Quenlark
