// The service's write routes (POST/DELETE under /api/repos/{owner}/{repo}/),
// each applied to the stand-in's tables so that the shape feed echoes it.
#pragma once

#include "CloudService.h"

namespace quenlark::cloud {

// Answers one write route; `nextId` numbers new records. Unknown paths are 404.
CloudReply applyWriteRoute(ShapeStore &store, const CloudRequest &request, uint64_t &nextId);

} // namespace quenlark::cloud
