#pragma once
// RasterValues: the values of the tokens the raster pass takes, in its order, as the range pass
// read them, so that the raster pass of a text the range pass read in one walk paints without
// reading the text again.
//
// PlotRun makes one for each run and hands it to both passes. RangePass fills it where the run's
// settings ask for it (the command line's pictures), for a host that needs no character in order
// and shows a bounded area, when one worker scans the whole text: with
// the values of the walk from 2, which it follows until that walk meets the walk from 1, and from
// there on with the walk from 1's, up to as many tokens as the rows the host shows hold. RasterPass
// paints from it when it is whole and reads the text only when it is not.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace varneska {

struct RasterValues {
    // Row 0 holds the tokens of columns 60 to 120, each row after it 120.
    static constexpr std::uint64_t kFirstRowTokens = 61;
    static constexpr std::uint64_t kRowTokens = 120;

    // The tokens rows 0 to rows - 1 hold.
    static constexpr std::uint64_t TokensInRows(std::uint64_t rows) noexcept {
        return rows == 0 ? 0 : kFirstRowTokens + kRowTokens * (rows - 1);
    }

    // The values, in room made once for as many as the text can have.
    std::unique_ptr<double[]> values;
    std::size_t count = 0;
    // Every token the raster pass can show has its value here: the walk went to the text's end,
    // or there are as many as the rows the host shows hold.
    bool whole = false;

    std::span<const double> Values() const noexcept { return {values.get(), count}; }
};

static_assert(RasterValues::TokensInRows(1) == 61 && RasterValues::TokensInRows(2) == 181);

}  // namespace varneska
