// The service's replies: the first byte picks the reader (and, for the token
// endpoint, the HTTP status): the stored token document, a token endpoint
// answer, the user's workspace list, the feature flags.
#include "remote/FeatureFlagsClient.h"
#include "remote/OAuth2Client.h"
#include "remote/RemoteWorkspaceFetcher.h"
#include "remote/TokenJSON.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

using namespace Quenlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        if (auto tokens = TokenJSON::decode(body))
            (void)TokenJSON::encode(*tokens);
        break;
    case 1: {
        static const OAuth2Client client(OAuth2ClientConfig{}, nullptr,
                                         [] { return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC); });
        static constexpr int statuses[] = {200, 201, 400, 401, 403, 500};
        HTTPTransportResult result;
        result.statusCode = statuses[(data[0] / 4) % 6];
        result.body = body;
        if (auto mapped = client.mapTokenResponse(result); !mapped)
            (void)mapped.error().description();
        break;
    }
    case 2: (void)decodeUserWorkspaces(body); break;
    case 3:
        if (auto flags = decodeFeatureFlags(body))
            (void)flags->remoteSandboxEnabled();
        else
            (void)flags.error().description();
        break;
    }
    return 0;
}
