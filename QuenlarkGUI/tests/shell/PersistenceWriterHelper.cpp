// Stands in for the application in the kill test of the session file: reads
// the counter it saved last time, then saves ever higher counters with a
// large neighbouring value (so a kill often lands inside a write), printing
// each counter once it is written, until it is killed.
#include "shell/SessionPersistence.h"

#include <cstdio>
#include <string>

using namespace Quenlark;

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    const auto store = SessionPersistence::open(argv[1]);
    if (!store)
        return 3;
    const std::string saved = store->value("counter");
    long counter = saved == "[]" ? 0 : std::stol(saved);
    std::printf("START %ld\n", counter);
    std::fflush(stdout);
    for (;;) {
        ++counter;
        const std::string text = std::to_string(counter);
        if (!store->setValue("bulk", std::string(256 * 1024, 'x') + text) || !store->setValue("counter", text))
            return 4;
        std::printf("%ld\n", counter);
        std::fflush(stdout);
    }
}
