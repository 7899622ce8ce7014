/*
 * Settles which instruction level the scan uses, given the level asked for and the processor.
 */
#include "run/SimdLevel.h"

namespace varneska {

SimdLevel UsableSimdLevel(SimdLevel asked) noexcept {
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    // Best, or AVX2 on a processor without it, becomes AVX2 or SSE2.
    if (asked == SimdLevel::Best || (asked == SimdLevel::Avx2 && !avx2)) {
        return avx2 ? SimdLevel::Avx2 : SimdLevel::Sse2;
    }
    return asked;
#else
    static_cast<void>(asked);
    return SimdLevel::Plain;
#endif
}

}  // namespace varneska
