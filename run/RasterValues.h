#pragma once
// RasterValues: the values of the tokens the raster pass takes, in its order, as the range pass
// read them, so that the raster pass of a text the range pass read in one walk paints without
// reading the text again.
//
// PlotRun makes one for each run and hands it to both passes. RangePass fills it where the run's
// settings ask for it (the command line's pictures), for a host that needs no character in order
// and shows a bounded area, when one worker scans the whole text: with
// the values of the walk from 2, which it follows until that walk meets the walk from 1, and from
// there on with the walk from 1's, up to as many tokens as the rows the host shows hold; a token
// whose place no cell shows may hold a NaN there, its value not read (Room). PlotStream fills one
// the same way. RasterPass paints from it when it is whole and reads the text only when it is not.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "run/KeptValues.h"

namespace varneska {

struct RasterValues {
    // Row 0 holds the tokens of columns 60 to 120, each row after it 120.
    static constexpr std::uint64_t kFirstRowTokens = 61;
    static constexpr std::uint64_t kRowTokens = 120;

    // The tokens rows 0 to rows - 1 hold.
    static constexpr std::uint64_t TokensInRows(std::uint64_t rows) noexcept {
        return rows == 0 ? 0 : kFirstRowTokens + kRowTokens * (rows - 1);
    }

    // The columns of each painted row that a picture width pixels wide shows: a cell shows where
    // its left edge, at twice its column, lies within the width.
    static constexpr std::uint64_t ShownColumns(std::uint64_t width) noexcept {
        return width == 0 ? 0 : std::min(kRowTokens, (width - 1) / 2);
    }

    // Room for size values at values, for a picture width pixels wide, that knows which places
    // the raster pass paints from: the odd rows, each its shown columns.
    static KeptValues Room(double* values, std::size_t size, std::uint64_t width) noexcept {
        KeptValues room;
        room.next = values;
        room.end = values + size;
        const std::size_t shown = ShownColumns(width);
        if (shown == 0) {
            room.painted = false;  // and it stays so: left is past any room
            return room;
        }
        // Row 0 is not painted; from row 1 on, a painted run and the rest of its row and the
        // row after it, which is not painted.
        room.painted = false;
        room.left = kFirstRowTokens;
        room.paintedRun = shown;
        room.otherRun = 2 * kRowTokens - shown;
        return room;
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
