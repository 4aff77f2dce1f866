/* The core library's C interface: the only header the application includes. */
#ifndef QUENLARK_CORE_H
#define QUENLARK_CORE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version string of the core library, static storage. */
const char *quenlark_core_version(void);

#ifdef __cplusplus
}
#endif

#endif /* QUENLARK_CORE_H */
