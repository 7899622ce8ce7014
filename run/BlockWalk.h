#pragma once
// BlockWalk: the range pass's walk over whole tokens inside a window, found 64 characters at a
// time from a mask of the block's spaces.
//
// PartScan calls it from its hot loop whenever its TokenScanner stands between tokens inside the
// window; it takes every whole token it can find in the window's full blocks, then hands the walk
// back to the scanner, which takes the edges: the tokens that start in the last full block or the
// short one after it, a token longer than a block, the tokens that run past the window, and the
// text's last character, never taken.
// The tokens and their characters are the scanner's exactly: a token runs from its first
// character up to and including the first space after it, the character after that space is
// skipped, and a space where a token would start is an empty token of that space alone. Where a
// token starts thus depends on the runs of spaces, so the walk goes from token to token on the
// masks, one block's mask after another, and a token's closing space may be in the next block.
//
// With each token the walk hands on its Shape, read off the masks of the block's digits and of its
// other characters, so that the range pass can see that most tokens cannot be a new extreme
// without looking at their characters again.
//
// The masks are found a few kilobytes ahead of the walk with the instructions of the pass's
// SimdLevel, through one call per batch, chosen once: the AVX2 code is a function of its own
// compiled for AVX2 alone, so no code shared with the other levels is ever built for it.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "run/SimdLevel.h"

namespace varneska {

class BlockWalk {
public:
    static constexpr std::size_t kBlock = 64;
    // Blocks whose masks are found at a time.
    static constexpr std::size_t kBatch = 64;

    explicit BlockWalk(SimdLevel level) noexcept;

    // What the masks tell of a whole token's characters: bit k stands for its character k, the
    // first at bit 0, 64 characters on (past the closing space they are the text's after it).
    struct Shape {
        std::uint64_t digits;  // decimal digits
        std::uint64_t others;  // neither a digit, a period nor a space

        // Every character before the closing space of a token size characters long with it is a
        // digit or a period: then its number is less than ten to the power of Digits().
        bool Plain(std::size_t size) const noexcept {
            return size != 0 && static_cast<std::size_t>(std::countr_zero(others)) + 1 >= size;
        }
        // How many digits the token begins with.
        int Digits() const noexcept { return std::countr_one(digits); }
    };

    // Walks whole tokens from position at, between tokens, in the window whose first character is
    // at position windowFirst, taking none with a character at or past position limit. Calls
    // take(first, size, shape) for each, first pointing at its first character and size counting
    // its closing space (0 for an empty token). Returns the position where the walk stands next,
    // between tokens.
    template <class Take>
    std::uint64_t Walk(const char* window, std::uint64_t windowFirst, std::uint64_t limit,
                       std::uint64_t at, Take&& take);

    // The window's characters have changed: the masks found are forgotten.
    void NewWindow() noexcept { m_batchCount = 0; }

    // The masks of a batch of blocks: bit k of each block's mask stands for its character k.
    struct Masks {
        std::uint64_t spaces[kBatch];
        std::uint64_t digits[kBatch];
        // Neither a space, a digit nor a period.
        std::uint64_t others[kBatch];
    };

    // The masks of count blocks from bytes on.
    using FindMasks = void (*)(const char* bytes, std::size_t count, Masks& masks);

private:
    FindMasks m_findMasks;
    // The masks of blocks m_batchFirst on, m_batchCount of them, in the window of the last call.
    Masks m_masks;
    std::uint64_t m_batchFirst = 0;
    std::uint64_t m_batchCount = 0;
};

template <class Take>
std::uint64_t BlockWalk::Walk(const char* window, std::uint64_t windowFirst, std::uint64_t limit,
                              std::uint64_t at, Take&& take) {
    if (at < windowFirst || limit <= at) {
        return at;
    }
    // The blocks are the window's full ones below limit; the walk stands at shift in block.
    const std::uint64_t blocks = (limit - windowFirst) / kBlock;
    std::uint64_t block = (at - windowFirst) / kBlock;
    std::uint64_t shift = (at - windowFirst) % kBlock;
    // The batch found last is kept for the next call in the same window: the walk comes back
    // after each token the scanner takes for it.
    std::uint64_t batchFirst = m_batchFirst;
    std::uint64_t batchCount = m_batchCount;
    for (;;) {
        // The block and the next, where the closing space of a token starting in it may be.
        if (block < batchFirst || block + 1 >= batchFirst + batchCount) {
            if (block + 1 >= blocks) {
                break;  // the rest is the scanner's
            }
            batchFirst = block;
            batchCount = std::min<std::uint64_t>(kBatch, blocks - block);
            m_findMasks(window + block * kBlock, batchCount, m_masks);
            m_batchFirst = batchFirst;
            m_batchCount = batchCount;
        }
        // The tokens that start in the block, on masks held while they are walked: a mask read
        // again for each token would lengthen the chain from one token's end to the next.
        const std::uint64_t here = block - batchFirst;
        const std::uint64_t mask = m_masks.spaces[here];
        const std::uint64_t next = m_masks.spaces[here + 1];
        const std::uint64_t others = m_masks.others[here];
        const std::uint64_t nextOthers = m_masks.others[here + 1];
        const std::uint64_t digits = m_masks.digits[here];
        const std::uint64_t nextDigits = m_masks.digits[here + 1];
        const char* const chars = window + block * kBlock;
        while (shift < kBlock) {
            if (((mask >> shift) & 1u) != 0) {
                take(chars + shift, std::size_t{0},
                     Shape{0, ~std::uint64_t{0}});  // a space where a token starts
                ++shift;
                continue;
            }
            // The spaces of the 64 characters after the token's first, from this block's mask
            // and the next's: one word whatever block the closing space is in, since a branch
            // on that would guess wrong for every token that crosses a block's end.
            const std::uint64_t after = ((mask >> shift) >> 1) | (next << (kBlock - 1 - shift));
            if (after == 0) {
                return windowFirst + block * kBlock + shift;  // longer than that: the scanner's
            }
            // The closing space, in this block or up to 64 characters on.
            const std::uint64_t end =
                shift + 1 + static_cast<std::uint64_t>(std::countr_zero(after));
            // The masks of the 64 characters from the token's first, from both blocks.
            const Shape shape{
                (digits >> shift) | ((nextDigits << 1) << (kBlock - 1 - shift)),
                (others >> shift) | ((nextOthers << 1) << (kBlock - 1 - shift)),
            };
            take(chars + shift, end - shift + 1, shape);
            shift = end + 2;  // past the character skipped after the space
        }
        block += shift / kBlock;
        shift %= kBlock;
    }
    return windowFirst + block * kBlock + shift;
}

}  // namespace varneska
