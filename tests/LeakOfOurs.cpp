// A program of the sanitizer build that leaks a block of its own, as a fault of ours would: it
// must fail however the system's own leaks are let pass.

#include <cstdio>

int main() {
    volatile auto* kept = new int[256]{7};  // never freed, and no pointer to it survives
    std::printf("leaked a block holding %d\n", kept[0]);
    kept = nullptr;
    return 0;
}
