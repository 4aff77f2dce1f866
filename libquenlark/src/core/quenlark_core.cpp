/*
 * Returns the library version as a static string, never to be freed.
 */
#include "quenlark_core.h"

const char *quenlark_core_version(void) { return "0.1.0"; }
