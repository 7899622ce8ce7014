#pragma once
// PartScan: the range pass's walk from 1 over one part of the text, on the worker ScanOnWorkers
// starts for it, reading the part a piece at a time with a read-ahead hint.
//
// It reads only the values its ExtremesCheck is unsure of, and fills its RangePart with the
// extremes, the last progress value and, as it goes, how far it has come. The scan of the first
// part also follows the raster pass's walk, from 2, until it joins the walk from 1 (from there on
// the two are one walk), so the raster pass knows where it ends without reading the text; where
// that scan covers the whole text it keeps the raster pass's values too, as KeptValues says.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>

#include "run/BlockWalk.h"
#include "run/DataText.h"
#include "run/KeptValues.h"
#include "run/RangePart.h"
#include "run/SimdLevel.h"
#include "run/TokenScanner.h"
#include "run/WalkValues.h"

namespace varneska {

// The scan of one part on its worker, a piece at a time.
class PartScan {
public:
    PartScan(const DataText& text, RangePart& part, std::size_t pieceSize, bool checked,
             SimdLevel simd, std::stop_token stop)
        : m_text(text),
          m_part(part),
          m_pieceSize(pieceSize),
          m_stop(std::move(stop)),
          m_rangeWalk(text.Length(), part.begin),
          m_values(checked),
          m_blocks(simd) {}

    // followRasterWalk: also follow the walk from 2 until it joins this one. kept: the room for the
    // values of the walk from 2, for a scan of the whole text.
    void Run(bool followRasterWalk, KeptValues kept = {});

    // Where the values kept end: null for a walk that kept none or did not end.
    const double* KeptUpTo() const noexcept { return m_keptUpTo; }

    // The walk went to the text's end.
    bool WentToTheEnd() const noexcept { return m_wentToTheEnd; }

private:
    // The hot loop: every other cut goes the slow way, out of it. The values the raster pass
    // paints are kept as well, until the room for them is full; from there on only what may move
    // the extremes is read.
    void Walk();

    // Walks the walk from 2 beside this one, the one further behind stepping first, until both
    // stand between tokens at the same position: from there on they are one walk. The values of
    // the walk from 2 go to kept. False when the worker is to stop.
    bool FollowRasterWalk(KeptValues& kept);

    // Whether the next block walk without kept values has the tokens that are not digits and
    // periods alone wait, to be judged after the others: worth it where they are mixed in (one
    // in kMixedIn or more, as in texts of exponents among plain numbers), while the waiting costs
    // a text of plain numbers more than it gains. Once in kLookEvery walks it looks again.
    bool WaitForOthers() noexcept;
    static constexpr std::uint64_t kMixedIn = 4;
    static constexpr unsigned kLookEvery = 16;

    // Reads the piece from position at on, up to the part's end, as the walks' window. False when
    // the worker is to stop.
    bool Load(std::uint64_t at);

    void SetWindow(std::string_view window, std::uint64_t first);

    void Publish() noexcept;

    const DataText& m_text;
    RangePart& m_part;
    const std::size_t m_pieceSize;
    const std::stop_token m_stop;
    TokenScanner m_rangeWalk;
    std::optional<TokenScanner> m_rasterWalk;
    WalkValues m_values;
    BlockWalk m_blocks;
    std::unique_ptr<char[]> m_buffer;
    std::string_view m_window;
    std::uint64_t m_windowFirst = 1;
    std::uint64_t m_readAheadTo = 0;  // the system has been asked to read up to here
    bool m_wentToTheEnd = false;
    bool m_walksJoined = false;  // the walk from 2 met this one
    const double* m_keptUpTo = nullptr;
    bool m_othersMixedIn = true;  // in the last walk that had them wait
    unsigned m_sinceLook = 0;
};

}  // namespace varneska
