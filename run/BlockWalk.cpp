/*
 * Finds, for each 64-character block, three masks of its characters (spaces, digits, and the rest
 * but periods), with one bit per character. Three finders compute the same masks: a plain loop,
 * SSE2 taking 16 characters per step, and AVX2 taking 32. The constructor chooses one finder once,
 * from the SimdLevel it is given. Walk then calls it through m_findMasks for each batch of blocks.
 */
#include "run/BlockWalk.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace varneska {

namespace {

// Bit k of each mask stands for character k of block b, so each block's three masks are built
// before the next block is started.
void FindMasksPlain(const char* bytes, std::size_t count, BlockWalk::Masks& masks) {
    for (std::size_t b = 0; b < count; ++b) {
        std::uint64_t spaces = 0;
        std::uint64_t digits = 0;
        std::uint64_t others = 0;
        for (std::size_t k = 0; k < BlockWalk::kBlock; ++k) {
            const char c = bytes[b * BlockWalk::kBlock + k];
            const bool space = c == ' ';
            const bool digit = c >= '0' && c <= '9';
            spaces |= std::uint64_t{space} << k;
            digits |= std::uint64_t{digit} << k;
            // A period sets none of the three bits, so a number's characters are all digits or
            // periods.
            others |= std::uint64_t{!space && !digit && c != '.'} << k;
        }
        masks.spaces[b] = spaces;
        masks.digits[b] = digits;
        masks.others[b] = others;
    }
}

#if defined(__x86_64__)
// Each 16-character step yields 16 bits from movemask, shifted to the step's offset k (0, 16, 32
// or 48) to fill the block's 64 bits.
void FindMasksSse2(const char* bytes, std::size_t count, BlockWalk::Masks& masks) {
    const __m128i spaces = _mm_set1_epi8(' ');
    const __m128i periods = _mm_set1_epi8('.');
    const __m128i zeros = _mm_set1_epi8('0');
    const __m128i nines = _mm_set1_epi8(9);
    for (std::size_t b = 0; b < count; ++b) {
        const char* const block = bytes + b * BlockWalk::kBlock;
        std::uint64_t spaceMask = 0;
        std::uint64_t digitMask = 0;
        std::uint64_t periodMask = 0;
        for (std::size_t k = 0; k < BlockWalk::kBlock; k += 16) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
            // A digit is 0 to 9 once '0' is taken away, as an unsigned byte.
            const __m128i values = _mm_sub_epi8(chars, zeros);
            // Equal only where the unsigned value is at most 9. For example, '5' gives 5 and
            // matches; 'A' gives 17, whose minimum with 9 is 9, so it does not. A space wraps to
            // 240 and fails too.
            const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(values, nines), values);
            spaceMask |= std::uint64_t{static_cast<std::uint32_t>(
                             _mm_movemask_epi8(_mm_cmpeq_epi8(chars, spaces)))}
                         << k;
            digitMask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(digit))} << k;
            periodMask |= std::uint64_t{static_cast<std::uint32_t>(
                              _mm_movemask_epi8(_mm_cmpeq_epi8(chars, periods)))}
                          << k;
        }
        masks.spaces[b] = spaceMask;
        masks.digits[b] = digitMask;
        // A character is in others when it is neither a space, a digit nor a period.
        masks.others[b] = ~(spaceMask | digitMask | periodMask);
    }
}

// Compiled for AVX2 alone, and called only where the processor has it: it calls nothing, so no
// code built for AVX2 can stand in for a function the other levels share.
__attribute__((target("avx2"))) void FindMasksAvx2(const char* bytes, std::size_t count,
                                                   BlockWalk::Masks& masks) {
    const __m256i spaces = _mm256_set1_epi8(' ');
    const __m256i periods = _mm256_set1_epi8('.');
    const __m256i zeros = _mm256_set1_epi8('0');
    const __m256i nines = _mm256_set1_epi8(9);
    for (std::size_t b = 0; b < count; ++b) {
        const char* const block = bytes + b * BlockWalk::kBlock;
        // Spaces, digits and periods, in that order.
        std::uint64_t found[3] = {};
        for (std::size_t k = 0; k < BlockWalk::kBlock; k += 32) {
            const __m256i chars = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + k));
            const __m256i values = _mm256_sub_epi8(chars, zeros);
            const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(values, nines), values);
            // The cast to uint32_t comes before widening: a set bit 31 makes movemask's int
            // negative, which would otherwise fill the upper 32 bits with ones.
            found[0] |= std::uint64_t{static_cast<std::uint32_t>(
                            _mm256_movemask_epi8(_mm256_cmpeq_epi8(chars, spaces)))}
                        << k;
            found[1] |= std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(digit))} << k;
            found[2] |= std::uint64_t{static_cast<std::uint32_t>(
                            _mm256_movemask_epi8(_mm256_cmpeq_epi8(chars, periods)))}
                        << k;
        }
        masks.spaces[b] = found[0];
        masks.digits[b] = found[1];
        masks.others[b] = ~(found[0] | found[1] | found[2]);
    }
}
#endif

}  // namespace

// The plain finder is the default. Best and Plain keep it, and so does every build that is not
// x86-64.
BlockWalk::BlockWalk(SimdLevel level) noexcept : m_findMasks(FindMasksPlain), m_masks{} {
#if defined(__x86_64__)
    switch (UsableSimdLevel(level)) {
        case SimdLevel::Avx2:
            m_findMasks = FindMasksAvx2;
            break;
        case SimdLevel::Sse2:
            m_findMasks = FindMasksSse2;
            break;
        case SimdLevel::Best:
        case SimdLevel::Plain:
            break;
    }
#else
    // Off x86-64 there is only the plain finder, so level is not read.
    static_cast<void>(level);
#endif
}

}  // namespace varneska
