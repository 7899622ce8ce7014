#pragma once
// SimdLevel: the instructions the walk on block masks finds a block's spaces with.
//
// RunSettings names one, Best by default; each PartScan takes the level once, when it starts, and
// BlockWalk finds its masks with it for the whole pass. The tests and the fuzz target force each
// level the machine has, so that the SSE2 and plain paths run on a processor with AVX2 too.

namespace varneska {

enum class SimdLevel : unsigned char {
    Best,   // the best the processor has
    Plain,  // a byte at a time, on any processor
    Sse2,   // sixteen bytes at a time: every x86-64 processor
    Avx2,   // thirty-two bytes at a time, where the processor has AVX2
};

// The level asked for, or the best the processor has where it has not that one.
SimdLevel UsableSimdLevel(SimdLevel asked) noexcept;

}  // namespace varneska
