// The tokenizing floor: the least the range pass could take on this machine, reading a text and
// finding its tokens with no value read and no host, for its processor time to be held beside the
// range pass's. Every usable core reads a part of the file of its own with pread, in pieces of the
// run's size, finds each 64 characters' spaces with AVX2 (SSE2 where the processor lacks it) and
// walks the tokens by the run's rule: a token runs from its first character up to and including
// the first space after it, the character after that space is skipped, and a space where a token
// would start is a token of its own. Each part is walked from its first character, so the tokens
// near a part's start may differ from the run's by one; what it costs does not.
//
//   varneska_token_floor FILE
//
// Prints the tokens it found and the workers; time it from outside (bench/peers does).

#include <fcntl.h>
#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "run/RunSettings.h"

namespace {

constexpr std::size_t kBlock = 64;

std::uint64_t SpacesSse2(const char* block) {
    const __m128i spaces = _mm_set1_epi8(' ');
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kBlock; k += 16) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        mask |= std::uint64_t{static_cast<std::uint32_t>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(chars, spaces)))}
                << k;
    }
    return mask;
}

__attribute__((target("avx2"))) std::uint64_t SpacesAvx2(const char* block) {
    const __m256i spaces = _mm256_set1_epi8(' ');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    const auto lowFound =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, spaces)));
    const auto highFound =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, spaces)));
    return std::uint64_t{lowFound} | (std::uint64_t{highFound} << 32);
}

// The walk over one part, carried from block to block and piece to piece.
struct PartWalk {
    std::uint64_t tokens = 0;
    std::size_t at = 0;  // where the next token starts in the next block: 0 or 1
    bool open = false;   // a token started and its closing space is still to come

    template <std::uint64_t (*kSpaces)(const char*)>
    void Blocks(const char* bytes, std::size_t count) {
        for (std::size_t b = 0; b < count; ++b) {
            const std::uint64_t mask = kSpaces(bytes + b * kBlock);
            std::size_t here = at;
            if (open) {
                if (mask == 0) {
                    continue;
                }
                here = static_cast<std::size_t>(std::countr_zero(mask)) + 2;
                open = false;
                ++tokens;
            }
            while (here < kBlock) {
                const std::uint64_t from = mask >> here;
                if ((from & 1u) != 0) {
                    ++tokens;  // a space where a token starts
                    ++here;
                    continue;
                }
                const std::uint64_t after = from >> 1;
                if (after == 0) {
                    open = true;  // it closes in a later block
                    break;
                }
                ++tokens;
                here += 1 + static_cast<std::size_t>(std::countr_zero(after)) + 2;
            }
            at = open ? 0 : here - kBlock;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int file = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::uint64_t>(::lseek(file, 0, SEEK_END));
    const unsigned workers = varneska::UsableCores();
    const std::size_t piece = varneska::RunSettings{}.piece;  // a whole number of blocks
    const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    std::vector<std::uint64_t> tokens(workers);
    std::vector<int> failed(workers);
    {
        std::vector<std::jthread> threads;
        for (unsigned k = 0; k < workers; ++k) {
            threads.emplace_back([&, k] {
                const std::uint64_t first = size * k / workers;
                const std::uint64_t end = size * (k + 1) / workers;
                // Past the bytes read, the last block is filled with what is not a space.
                std::vector<char> bytes(piece);
                PartWalk walk;
                for (std::uint64_t at = first; at < end; at += piece) {
                    const std::size_t want =
                        static_cast<std::size_t>(std::min<std::uint64_t>(piece, end - at));
                    const ssize_t got = ::pread(file, bytes.data(), want, static_cast<off_t>(at));
                    if (got != static_cast<ssize_t>(want)) {
                        failed[k] = 1;
                        return;
                    }
                    const std::size_t blocks = (want + kBlock - 1) / kBlock;
                    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(want),
                              bytes.begin() + static_cast<std::ptrdiff_t>(blocks * kBlock), 'x');
                    if (avx2) {
                        walk.Blocks<SpacesAvx2>(bytes.data(), blocks);
                    } else {
                        walk.Blocks<SpacesSse2>(bytes.data(), blocks);
                    }
                }
                tokens[k] = walk.tokens;
            });
        }
    }
    ::close(file);
    std::uint64_t total = 0;
    for (unsigned k = 0; k < workers; ++k) {
        if (failed[k] != 0) {
            std::fprintf(stderr, "%s: a piece could not be read whole\n", argv[1]);
            return 1;
        }
        total += tokens[k];
    }
    std::printf("%llu tokens, %u workers, %s\n", static_cast<unsigned long long>(total), workers,
                avx2 ? "AVX2" : "SSE2");
    return 0;
}
