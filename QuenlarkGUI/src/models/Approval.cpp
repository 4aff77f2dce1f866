#include "Approval.h"

#include "DurationLabel.h"
#include "UnicodeText.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>

std::string Approval::waitTimeLabel(std::int64_t nowMs) const
{
    const __int128 seconds = (static_cast<__int128>(nowMs) - requestedAt) / 1000;
    return durationLabel(static_cast<std::int64_t>(seconds));
}

std::string Approval::waitTimeLabel() const
{
    using namespace std::chrono;
    return waitTimeLabel(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

bool Approval::isSynthetic() const
{
    return source && lowercased(trimmedWhitespaceAndNewlines(*source)) == "synthetic";
}

bool Approval::isPending() const
{
    std::string key = lowercased(trimmedWhitespaceAndNewlines(status));
    std::replace(key.begin(), key.end(), '_', '-');
    std::replace(key.begin(), key.end(), ' ', '-');
    constexpr std::array<std::string_view, 7> kPending = {
        "", "pending", "waiting", "waiting-approval", "waitingapproval", "blocked", "paused",
    };
    return std::find(kPending.begin(), kPending.end(), key) != kPending.end();
}
