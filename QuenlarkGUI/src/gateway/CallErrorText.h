#pragma once

// A failed call's description as the screens show it.

#include "foundation/QtText.h"
#include "gateway/CallError.h"

namespace Quenlark {

inline QString describe(const CallError &error) { return qs(error.description()); }

} // namespace Quenlark
