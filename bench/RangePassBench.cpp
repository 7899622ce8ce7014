// The range pass alone, as the windows and the command line run it over a file on every usable
// core, for its processor time to be held beside the tokenizing floor's (varneska_token_floor):
// what the scale costs above finding the tokens. Time it from outside (bench/peers does).
//
//   varneska_bench_range FILE [plain | sse2 | avx2] [--every-value]
//
// A level forces the instructions the workers find their masks with; --every-value reads the
// value of every token, as the range pass did before its check. Prints the scale it found.

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/CountingHost.h"
#include "run/DataText.h"
#include "run/RangePass.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [plain | sse2 | avx2] [--every-value]\n", argv[0]);
        return 2;
    }
    varneska::RunSettings settings;
    for (int k = 2; k < argc; ++k) {
        const std::string word = argv[k];
        if (word == "plain") {
            settings.simd = varneska::SimdLevel::Plain;
        } else if (word == "sse2") {
            settings.simd = varneska::SimdLevel::Sse2;
        } else if (word == "avx2") {
            settings.simd = varneska::SimdLevel::Avx2;
        } else if (word == "--every-value") {
            settings.readEveryValue = true;
        } else {
            std::fprintf(stderr, "%s: unknown word %s\n", argv[0], argv[k]);
            return 2;
        }
    }
    varneska::bench::StretchHost host;
    const varneska::PlotScale scale =
        varneska::RangePass(varneska::DataText::Open(argv[1], settings.piece), host, settings);
    std::printf("minimum %.17g, maximum %.17g, ratio %.17g\n", scale.Minimum, scale.Maximum,
                scale.Ratio);
    return 0;
}
