// The lookup behind a target's generated path table (QuenlarkTestPaths.h):
// each row holds a path relative to the build folder, which is the nearest
// folder above the running binary that holds CMakeCache.txt. A row is made
// absolute the first time it is asked for.
#pragma once

#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct QuenlarkTestPathRow {
    const char *name;
    const char *path;
};

static char quenlarkBuildFolderPath[PATH_MAX];

static void quenlarkFindBuildFolder(void) {
    char folder[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", folder, sizeof folder - 1);
    if (length <= 0) {
        fprintf(stderr, "cannot read /proc/self/exe to find the build folder\n");
        abort();
    }
    folder[length] = '\0';
    for (char *slash = strrchr(folder, '/'); slash != NULL; slash = strrchr(folder, '/')) {
        *slash = '\0';
        char marker[PATH_MAX + 16];
        snprintf(marker, sizeof marker, "%s/CMakeCache.txt", folder[0] ? folder : "");
        if (access(marker, F_OK) == 0) {
            snprintf(quenlarkBuildFolderPath, sizeof quenlarkBuildFolderPath, "%s", folder);
            return;
        }
    }
    fprintf(stderr, "no build folder (CMakeCache.txt) above this binary\n");
    abort();
}

static const char *quenlarkTestPathLookup(struct QuenlarkTestPathRow *rows, size_t count, const char *name) {
    static pthread_once_t found = PTHREAD_ONCE_INIT;
    static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(rows[i].name, name) != 0)
            continue;
        pthread_mutex_lock(&lock);
        if (rows[i].path[0] != '/') {
            pthread_once(&found, quenlarkFindBuildFolder);
            char joined[2 * PATH_MAX];
            snprintf(joined, sizeof joined, "%s/%s", quenlarkBuildFolderPath, rows[i].path);
            char *resolved = realpath(joined, NULL);
            rows[i].path = resolved ? resolved : strdup(joined);
        }
        const char *path = rows[i].path;
        pthread_mutex_unlock(&lock);
        return path;
    }
    fprintf(stderr, "no path named %s in this build\n", name);
    abort();
}
