#include "picture/RowDeflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace varneska {

namespace {

// A code as it goes into the stream: its bits, first bit lowest, and how many there are.
struct Code {
    std::uint32_t bits = 0;
    std::uint32_t count = 0;
};

// Huffman codes are sent from their highest bit; the stream is filled from the lowest.
constexpr std::uint32_t Reversed(std::uint32_t code, std::uint32_t count) {
    std::uint32_t reversed = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        reversed = (reversed << 1) | ((code >> i) & 1u);
    }
    return reversed;
}

// The fixed code of a literal or length symbol (0 to 287).
constexpr Code FixedCode(std::uint32_t symbol) {
    if (symbol < 144) {
        return {Reversed(0x30 + symbol, 8), 8};
    }
    if (symbol < 256) {
        return {Reversed(0x190 + symbol - 144, 9), 9};
    }
    if (symbol < 280) {
        return {Reversed(symbol - 256, 7), 7};
    }
    return {Reversed(0xC0 + symbol - 280, 8), 8};
}

constexpr std::array<std::uint32_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint32_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint32_t, 30> kDistanceBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint32_t, 30> kDistanceExtra{0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                       4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                       9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::size_t kShortestCopy = 3;
constexpr std::size_t kLongestCopy = 258;
constexpr std::size_t kFarthestCopy = 32768;

constexpr auto kLiterals = [] {
    std::array<Code, 256> codes{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        codes[byte] = FixedCode(byte);
    }
    return codes;
}();

// Each length from 3 to 258: its symbol's code and its extra bits, as one code.
constexpr auto kLengths = [] {
    std::array<Code, kLongestCopy + 1> codes{};
    for (std::uint32_t length = kShortestCopy; length <= kLongestCopy; ++length) {
        // 258 has a symbol of its own, though 227 + 31 would reach it too.
        std::size_t k = kLengthBase.size() - 1;
        while (kLengthBase[k] > length) {
            --k;
        }
        const Code symbol = FixedCode(static_cast<std::uint32_t>(257 + k));
        codes[length] = {symbol.bits | ((length - kLengthBase[k]) << symbol.count),
                         symbol.count + kLengthExtra[k]};
    }
    return codes;
}();

// A distance from 1 to 32768: its code (five bits) and its extra bits, as one code.
constexpr Code DistanceCode(std::size_t distance) {
    std::size_t k = kDistanceBase.size() - 1;
    while (kDistanceBase[k] > distance) {
        --k;
    }
    return {Reversed(static_cast<std::uint32_t>(k), 5) |
                (static_cast<std::uint32_t>(distance - kDistanceBase[k]) << 5),
            5 + kDistanceExtra[k]};
}

static_assert(DistanceCode(1).count == 5 && DistanceCode(kFarthestCopy).count == 18);
static_assert(kLengths[258].count == 8 && kLengths[257].count == 13);

// The stream's bits, filled from the lowest bit of each byte.
class BitWriter {
public:
    explicit BitWriter(unsigned char* out) noexcept : m_out(out) {}

    void Put(Code code) noexcept {
        m_buffer |= std::uint64_t{code.bits} << m_count;
        m_count += code.count;  // at most 31 + 31 bits are held
        if (m_count >= 32) {
            const auto word = static_cast<std::uint32_t>(m_buffer);
            for (int i = 0; i < 4; ++i) {
                m_out[i] = static_cast<unsigned char>(word >> (8 * i));
            }
            m_out += 4;
            m_buffer >>= 32;
            m_count -= 32;
        }
    }
    // Pads to a whole byte; where the stream ends.
    unsigned char* Finish() noexcept {
        for (; m_count > 0; m_count = m_count > 8 ? m_count - 8 : 0) {
            *m_out++ = static_cast<unsigned char>(m_buffer);
            m_buffer >>= 8;
        }
        return m_out;
    }

private:
    unsigned char* m_out;
    std::uint64_t m_buffer = 0;
    std::uint32_t m_count = 0;
};

// length bytes at from, the same as those distance bytes before them: copies of at most 258
// bytes, and a tail too short for one as literals.
void PutCopies(BitWriter& bits, const unsigned char* from, std::size_t length, Code distance) {
    while (length >= kShortestCopy) {
        std::size_t copy = std::min(length, kLongestCopy);
        if (length - copy > 0 && length - copy < kShortestCopy) {
            copy = length - kShortestCopy;  // leaves a whole copy for the rest
        }
        bits.Put(kLengths[copy]);
        bits.Put(distance);
        from += copy;
        length -= copy;
    }
    for (; length > 0; --length) {
        bits.Put(kLiterals[*from++]);
    }
}

// How many of the count bytes at a and b are the same, from the first: eight at a time, the first
// that differs found in the word where one does.
std::size_t SameBytes(const unsigned char* a, const unsigned char* b, std::size_t count) {
    static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
    std::size_t same = 0;
    while (same + 8 <= count) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + same, 8);
        std::memcpy(&y, b + same, 8);
        if (x != y) {
            return same + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
        same += 8;
    }
    while (same < count && a[same] == b[same]) {
        ++same;
    }
    return same;
}

// How many of the count bytes at from are byte, from the first, as SameBytes counts: a plot's
// rows run on in one grey for most of their length.
std::size_t RunOf(unsigned char byte, const unsigned char* from, std::size_t count) {
    const std::uint64_t all = std::uint64_t{byte} * 0x0101010101010101u;
    std::size_t same = 0;
    while (same + 8 <= count) {
        std::uint64_t x = 0;
        std::memcpy(&x, from + same, 8);
        if (x != all) {
            return same + static_cast<std::size_t>(std::countr_zero(x ^ all)) / 8;
        }
        same += 8;
    }
    while (same < count && from[same] == byte) {
        ++same;
    }
    return same;
}

// Adler-32 of count bytes at bytes, continued from check. zlib's own adds a byte at a time.
std::uint32_t Adler32(std::uint32_t check, const unsigned char* bytes, std::size_t count) {
    constexpr std::uint32_t kBase = 65521;
    // The most bytes, in whole blocks of sixteen, whose sums fit before they are reduced.
    constexpr std::size_t kMostBeforeReducing = std::size_t{5552} / 16 * 16;
    std::uint64_t sum = check & 0xFFFFu;  // of the bytes, and 1
    std::uint64_t sums = check >> 16;     // of the sums after each byte
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // The weight of each of sixteen bytes in the sums after each of them.
    const __m128i firstWeights = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
    const __m128i lastWeights = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    while (count >= 16) {
        const std::size_t block = std::min(count / 16 * 16, kMostBeforeReducing);
        __m128i bytesSum = zero;  // of the block's bytes so far, in two 64-bit halves
        __m128i before = zero;    // of bytesSum before each sixteen
        __m128i weighted = zero;  // of each byte times its weight within its sixteen
        for (std::size_t at = 0; at < block; at += 16) {
            const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            before = _mm_add_epi64(before, bytesSum);
            bytesSum = _mm_add_epi64(bytesSum, _mm_sad_epu8(sixteen, zero));
            weighted = _mm_add_epi32(
                weighted,
                _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(sixteen, zero), firstWeights),
                              _mm_madd_epi16(_mm_unpackhi_epi8(sixteen, zero), lastWeights)));
        }
        const auto halves = [](__m128i two) {
            return static_cast<std::uint64_t>(_mm_cvtsi128_si64(two)) +
                   static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(two, two)));
        };
        alignas(16) std::uint32_t quarters[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(quarters), weighted);
        sums += block * sum + 16 * halves(before) + quarters[0] + quarters[1] + quarters[2] +
                quarters[3];
        sum += halves(bytesSum);
        sum %= kBase;
        sums %= kBase;
        bytes += block;
        count -= block;
    }
#endif
    while (count > 0) {
        const std::size_t block = std::min<std::size_t>(count, 5552);
        for (std::size_t at = 0; at < block; ++at) {
            sum += bytes[at];
            sums += sum;
        }
        sum %= kBase;
        sums %= kBase;
        bytes += block;
        count -= block;
    }
    return static_cast<std::uint32_t>(sums << 16 | sum);
}

}  // namespace

std::vector<unsigned char> RowDeflate::Stream(const unsigned char* rows, std::size_t rowLength,
                                              std::size_t rowCount) {
    const std::size_t size = rowLength * rowCount;
    // The header: deflate with a window of 32 KiB, the fastest packing; 0x7801 is a multiple of
    // 31, as a header must be. Room after it for every byte as a literal of at most 9 bits, the
    // block's ends and the check.
    std::vector<unsigned char> out{0x78, 0x01};
    out.resize(size + size / 8 + 16);
    BitWriter bits(out.data() + 2);
    bits.Put({1, 1});  // the last block
    bits.Put({1, 2});  // in the fixed codes
    const bool aboveInReach = rowLength > 0 && rowLength <= kFarthestCopy;
    const Code above = DistanceCode(aboveInReach ? rowLength : 1);
    const Code before = DistanceCode(1);
    // The check is kept row by row: a row like the one above has that row's check, and is not
    // added up again.
    uLong check = 1;  // Adler-32 of nothing
    uLong rowCheck = check;
    for (std::size_t r = 0; r < rowCount; ++r) {
        const unsigned char* const row = rows + r * rowLength;
        const bool hasAbove = r > 0 && aboveInReach;
        bool likeAbove = false;
        for (std::size_t i = 0; i < rowLength;) {
            const std::size_t left = rowLength - i;
            if (hasAbove) {
                const std::size_t same = SameBytes(row + i, row + i - rowLength, left);
                if (same >= kShortestCopy) {
                    PutCopies(bits, row + i, same, above);
                    likeAbove = same == rowLength;
                    i += same;
                    continue;
                }
            }
            bits.Put(kLiterals[row[i]]);
            const std::size_t run = 1 + RunOf(row[i], row + i + 1, left - 1);
            PutCopies(bits, row + i + 1, run - 1, before);
            i += run;
        }
        if (!likeAbove) {
            rowCheck = Adler32(1, row, rowLength);
        }
        check = adler32_combine(check, rowCheck, static_cast<z_off_t>(rowLength));
    }
    bits.Put(FixedCode(256));  // the block's end
    unsigned char* end = bits.Finish();
    for (const int shift : {24, 16, 8, 0}) {
        *end++ = static_cast<unsigned char>(check >> shift);
    }
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

}  // namespace varneska
