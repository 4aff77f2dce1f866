// The paths of the build a test or bench reaches at run time (the built
// stand-ins, fixtures, the demo project). Each is named by a macro of the
// target, defined as quenlarkTestPath("NAME"), and looked up in the target's
// generated table (relative to the build folder, QuenlarkTestPathsTable.h): no
// compiled object carries a path of the build tree, so
// clones and worktrees of one commit share their cached objects.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
const char *quenlarkTestPath(const char *name);
#ifdef __cplusplus
}
#endif
