/*
 * Prints the usage line and exits with status 0.
 */
#include <cstdio>

int main() {
    std::puts("usage: quenlark-session-daemon [--socket PATH] [--idle-seconds SECONDS] [--help]");
    return 0;
}
