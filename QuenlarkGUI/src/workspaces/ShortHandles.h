#pragma once
// Short handles: a kind and a number, written such as surface:3, and the
// resolver that pairs identifiers with them. Numbers are handed out from 1
// upwards and never reused; one identifier keeps its handle until forgotten.
// The resolver is a plain object for one thread.

#include "foundation/DecodingError.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace Quenlark {

enum class HandleKind { window, workspace, pane, surface };

inline constexpr std::array allHandleKinds{HandleKind::window, HandleKind::workspace, HandleKind::pane,
                                           HandleKind::surface};

QString handleKindText(HandleKind kind);
// Exactly "window", "workspace", "pane" or "surface".
std::optional<HandleKind> handleKindFromText(QStringView text);

struct HandleRef {
    HandleKind kind = HandleKind::surface;
    std::int64_t number = 0;

    // "surface:3"
    QString text() const;
    friend bool operator==(const HandleRef &, const HandleRef &) = default;
    friend size_t qHash(const HandleRef &ref, size_t seed = 0) { return qHashMulti(seed, int(ref.kind), ref.number); }
};

// {"kind":"surface","number":3}; both keys required, others ignored.
nlohmann::json toJson(const HandleRef &ref);
std::expected<HandleRef, DecodingError> handleRefFromJson(const nlohmann::json &value);

class HandleResolver {
public:
    struct Key {
        HandleKind kind;
        QUuid uuid;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, int(key.kind), key.uuid); }
    };

    // The handle of the identifier, handing out the next number the first time.
    HandleRef handle(HandleKind kind, const QUuid &uuid);
    std::optional<HandleRef> existingHandle(HandleKind kind, const QUuid &uuid) const;
    // The identifier a handle stands for, if any.
    std::optional<QUuid> resolve(const HandleRef &ref) const;
    // Drops the pairing; its number is not handed out again.
    void forget(HandleKind kind, const QUuid &uuid);

    std::int64_t nextNumber() const { return m_nextNumber; }

private:
    std::int64_t m_nextNumber = 1;
    QHash<Key, HandleRef> m_refsByKey;
    QHash<HandleRef, Key> m_keysByRef;
};

} // namespace Quenlark
