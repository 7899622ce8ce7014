#pragma once
// ForcedSimd: the instructions the run's tests have its workers find their masks with. CTest runs
// the tests that walk on masks once at each level, naming it in VARNESKA_TEST_SIMD (plain, sse2 or
// avx2); run by hand without it, they walk at the best level the processor has, as the program
// does. A level the processor lacks skips every test with a message rather than passing on
// another level's code.

#include "run/RunSettings.h"
#include "run/SimdLevel.h"

namespace varneska::test {

struct ForcedSimd {
    // The level VARNESKA_TEST_SIMD names; Best where it is unset or names no level.
    static SimdLevel Level();
    // Whether VARNESKA_TEST_SIMD is set to a name that is not a level.
    static bool Misnamed();
    // The default settings at that level.
    static RunSettings Settings() {
        RunSettings settings;
        settings.simd = Level();
        return settings;
    }
};

}  // namespace varneska::test
