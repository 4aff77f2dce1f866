/*
 * Prints the usage line to standard output and exits with 0.
 */
#include <cstdio>

int main() {
    std::puts("usage: quenlark-session-connect <session_id> [--socket PATH] [--spawn-daemon]");
    return 0;
}
