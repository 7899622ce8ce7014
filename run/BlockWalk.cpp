#include "run/BlockWalk.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varneska {

namespace {

void FindSpacesPlain(const char* bytes, std::size_t count, std::uint64_t* masks) {
    for (std::size_t b = 0; b < count; ++b) {
        std::uint64_t mask = 0;
        for (std::size_t k = 0; k < BlockWalk::kBlock; ++k) {
            mask |= std::uint64_t{bytes[b * BlockWalk::kBlock + k] == ' '} << k;
        }
        masks[b] = mask;
    }
}

#if defined(__x86_64__)
void FindSpacesSse2(const char* bytes, std::size_t count, std::uint64_t* masks) {
    const __m128i spaces = _mm_set1_epi8(' ');
    for (std::size_t b = 0; b < count; ++b) {
        const char* const block = bytes + b * BlockWalk::kBlock;
        std::uint64_t mask = 0;
        for (std::size_t k = 0; k < BlockWalk::kBlock; k += 16) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
            const auto found =
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, spaces)));
            mask |= std::uint64_t{found} << k;
        }
        masks[b] = mask;
    }
}

// Compiled for AVX2 alone, and called only where the processor has it: it calls nothing, so no
// code built for AVX2 can stand in for a function the other levels share.
__attribute__((target("avx2"))) void FindSpacesAvx2(const char* bytes, std::size_t count,
                                                    std::uint64_t* masks) {
    const __m256i spaces = _mm256_set1_epi8(' ');
    for (std::size_t b = 0; b < count; ++b) {
        const char* const block = bytes + b * BlockWalk::kBlock;
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
        const auto lowFound =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, spaces)));
        const auto highFound =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, spaces)));
        masks[b] = std::uint64_t{lowFound} | (std::uint64_t{highFound} << 32);
    }
}
#endif

}  // namespace

BlockWalk::BlockWalk(SimdLevel level) noexcept : m_findSpaces(FindSpacesPlain), m_masks{} {
#if defined(__x86_64__)
    switch (UsableSimdLevel(level)) {
        case SimdLevel::Avx2:
            m_findSpaces = FindSpacesAvx2;
            break;
        case SimdLevel::Sse2:
            m_findSpaces = FindSpacesSse2;
            break;
        case SimdLevel::Best:
        case SimdLevel::Plain:
            break;
    }
#else
    static_cast<void>(level);
#endif
}

}  // namespace varneska
