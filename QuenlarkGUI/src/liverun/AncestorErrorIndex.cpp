/*
 * Builds a whole TreeStateSummary of the tree and keeps only its errorIndex.
 */
#include "liverun/AncestorErrorIndex.h"

#include "liverun/TreeStateSummary.h"

namespace Quenlark {

AncestorErrorIndex AncestorErrorIndex::build(const DevToolsNode *root, std::int64_t seq) {
    return TreeStateSummary::build(root, seq).errorIndex;
}

} // namespace Quenlark
