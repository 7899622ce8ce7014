// Times the reading of every token's value, alone, over a data file: Val reading the digits one
// at a time (a token with nothing readable after it), Val inside the text as the passes call it
// (the digits a register at a time), and, where its header is installed, fast_float as the engine
// for a token that needs no cleaning. Every way must give every token's value to the bit.
//
//   varneska_bench_val FILE [REPEATS]

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Machine.h"
#include "run/TokenScanner.h"
#include "run/Val.h"

#if __has_include(<fast_float/fast_float.h>)
#include <fast_float/fast_float.h>
#define VARNESKA_HAVE_FAST_FLOAT 1
#endif

namespace {

#ifdef VARNESKA_HAVE_FAST_FLOAT
// fast_float for a token whose number it reads whole, up to the closing space; Val for the rest
// (a plus sign, a D exponent, characters to clean), so the results are Val's.
double FastFloat(std::string_view token) noexcept {
    const char* first = token.data();
    const char* const last = first + token.size();
    while (first < last && varneska::IsIgnoredInNumber(*first)) {
        ++first;
    }
    double value = 0.0;
    const auto result = fast_float::from_chars(first, last, value);
    if (result.ec == std::errc() &&
        (result.ptr == last || (result.ptr + 1 == last && *result.ptr == ' '))) {
        return value;
    }
    return varneska::Val(token);
}
#endif

struct Way {
    const char* name;
    double (*read)(std::string_view token, const char* textEnd);
    double best = 1e300;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [REPEATS]\n", argv[0]);
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::ifstream file(argv[1], std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(std::max<std::streamoff>(0, file.tellg())), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const char* const textEnd = text.data() + text.size();
    // The tokens of the range pass, cut once, so only the reading of values is timed.
    std::vector<std::string_view> tokens;
    varneska::TokenScanner scanner(text, 1);
    for (std::string_view token; scanner.Next(token) == varneska::TokenScanner::Cut::Whole;) {
        tokens.push_back(token);
    }

    std::vector<Way> ways{
        {"Val, digit by digit", [](std::string_view t, const char*) { return varneska::Val(t); }},
        {"Val in the text",
         [](std::string_view t, const char* end) { return varneska::Val(t, end); }},
#ifdef VARNESKA_HAVE_FAST_FLOAT
        {"fast_float, then Val", [](std::string_view t, const char*) { return FastFloat(t); }},
#endif
    };
    for (const std::string_view token : tokens) {
        const auto expected = std::bit_cast<std::uint64_t>(varneska::Val(token));
        for (const Way& way : ways) {
            if (std::bit_cast<std::uint64_t>(way.read(token, textEnd)) != expected) {
                std::fprintf(stderr, "%s reads \"%.*s\" otherwise\n", way.name,
                             static_cast<int>(token.size()), token.data());
                return 1;
            }
        }
    }
    // Rounds in turn, so a drift of the machine's speed touches every way alike.
    for (int i = 0; i < repeats; ++i) {
        for (Way& way : ways) {
            const auto start = std::chrono::steady_clock::now();
            double sum = 0.0;
            for (const std::string_view token : tokens) {
                sum += way.read(token, textEnd);
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            way.best = std::min(way.best, seconds);
            if (sum == 0.5) {
                std::printf(" ");  // keeps the sum, and so every read, alive
            }
        }
    }
    varneska::bench::Machine::Print();
    std::printf("file            %s (%zu tokens)\n", argv[1], tokens.size());
    for (const Way& way : ways) {
        std::printf("%-22s best of %d: %.3f s, %.1f ns a token\n", way.name, repeats, way.best,
                    way.best * 1e9 / static_cast<double>(tokens.size()));
    }
#ifndef VARNESKA_HAVE_FAST_FLOAT
    std::printf("fast_float      not installed (Debian: libfast-float-dev)\n");
#endif
    return 0;
}
