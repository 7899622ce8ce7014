#include "run/PlotStream.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "run/BlockWalk.h"
#include "run/KeptValues.h"
#include "run/RangePass.h"
#include "run/RasterPass.h"
#include "run/RasterValues.h"
#include "run/StreamReader.h"
#include "run/TokenScanner.h"
#include "run/TokenValue.h"
#include "run/Val.h"
#include "run/WalkValues.h"

namespace varneska {

namespace {

using Cut = TokenScanner::Cut;

// The length a walk is begun with while the text's is not known: past any a text can have, and
// still one below the largest number, which the scanner adds one to.
constexpr std::uint64_t kLengthNotKnown = std::numeric_limits<std::uint64_t>::max() / 2;
// The most values kept, as for a file read once.
constexpr std::uint64_t kMostKept = std::uint64_t{1} << 16;

}  // namespace

void PlotStream(TextSource& source, PlotHost& host, const RunSettings& settings) {
    const std::uint64_t most = RasterValues::TokensInRows(host.ShownArea().height);
    if (most > kMostKept) {
        throw std::invalid_argument("a text read once is plotted for a bounded area");
    }
    host.Opened(source.Identity());
    RasterValues kept;
    kept.values = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(most) + 1);
    KeptValues room = RasterValues::Room(kept.values.get(), static_cast<std::size_t>(most),
                                         host.ShownArea().width);

    const std::function<void()> whileWaiting = [&host] { host.DoEvents(); };
    StreamReader reader(source, settings.piece);
    TokenScanner range(kLengthNotKnown, 1);
    std::optional<TokenScanner> raster(std::in_place, kLengthNotKnown, 2);
    WalkValues values(!settings.readEveryValue);
    BlockWalk blocks(settings.simd);
    TokenValue rasterValue;
    bool rangeInToken = false;  // a token going on past the window
    bool rasterInToken = false;
    std::uint64_t rasterLastTaken = 0;
    std::uint64_t rasterJoinsAt = 0;
    std::uint64_t reported = 0;
    std::uint64_t length = 0;
    std::string_view chars;
    for (bool last = false; !last;) {
        std::uint64_t first = 1;
        const std::string_view piece = reader.Next(first, last, whileWaiting);
        if (last) {
            length = first - 1 + piece.size();
            range.SetLength(length);
            if (raster) {
                raster->SetLength(length);
            }
        }
        range.SetWindow(piece, first);
        blocks.NewWindow();
        if (raster) {
            raster->SetWindow(piece, first);
            // Both walks through the window, the one behind stepping first, until both need the
            // next or they stand between tokens at one place: from there on they are one walk.
            bool rangeWaits = false;
            bool rasterWaits = false;
            while (!(rangeWaits && rasterWaits)) {
                if (!rangeInToken && !rasterInToken && range.Position() == raster->Position()) {
                    rasterJoinsAt = range.Position();
                    values.kept = room;
                    raster.reset();
                    break;
                }
                const bool stepRange =
                    rasterWaits || (!rangeWaits && range.Position() <= raster->Position());
                TokenScanner& walk = stepRange ? range : *raster;
                const Cut cut = walk.Next(chars);
                if (cut == Cut::NeedWindow || cut == Cut::End) {
                    (stepRange ? rangeWaits : rasterWaits) = true;
                    continue;
                }
                (stepRange ? rangeInToken : rasterInToken) =
                    cut == Cut::First || cut == Cut::Middle;
                if (stepRange) {
                    values.Take(cut, chars, range);
                    continue;
                }
                if (!chars.empty()) {
                    rasterLastTaken = raster->CharsStart() + chars.size();
                }
                if (room.next != room.end && rasterValue.Take(cut, chars, *raster)) {
                    room.Keep(rasterValue.Value());
                }
            }
        }
        if (!raster) {
            // The mask walk takes none of the text's last character, which is never taken.
            const std::uint64_t limit = first + piece.size() - (last ? 1 : 0);
            for (;;) {
                // Once no value is kept, the whole tokens of the piece's full blocks go on the
                // masks, as on a file's workers; the scanner takes the rest.
                if (range.BetweenTokens() && values.kept.next == values.kept.end) {
                    const char* const readableEnd = range.WindowEnd();
                    range.MoveTo(blocks.Walk(
                        piece.data(), first, limit, range.Position(),
                        [&](const char* token, std::size_t size, BlockWalk::Shape shape) {
                            if (size != 0) {
                                values.lastTaken =
                                    first + static_cast<std::uint64_t>(token - piece.data()) + size;
                            }
                            if (size != 0 &&
                                values.check.ShapeWithin(token, size, shape.digits, shape.others)) {
                                return;
                            }
                            const std::string_view whole(token, size);
                            if (!values.check.Within(whole, readableEnd)) {
                                values.check.Take(values.extremes, Val(whole, readableEnd), whole);
                            }
                        }));
                }
                const Cut cut = range.Next(chars);
                if (cut == Cut::NeedWindow || cut == Cut::End) {
                    break;
                }
                values.Take(cut, chars, range);
            }
        }
        if (values.lastTaken > reported) {
            host.Progress(reported + 1, values.lastTaken);
            reported = values.lastTaken;
        } else {
            host.DoEvents();
        }
    }
    // The margin of 20, as PlotRun's, once the length is known.
    host.SetProgressMax(static_cast<float>(length + std::uint64_t{20}));
    const PlotScale scale = ScaleOf(values.extremes);
    const double* const keptUpTo = raster ? room.next : values.kept.next;
    kept.count = static_cast<std::size_t>(keptUpTo - kept.values.get());
    kept.whole = true;  // the walk went to the text's end
    // Past where the walks met, the walk from 2 takes what the walk from 1 takes.
    const std::uint64_t rasterEnd =
        !raster && values.lastTaken > rasterJoinsAt ? values.lastTaken : rasterLastTaken;
    host.ShowPlot();
    PaintKept(kept, scale, host, rasterEnd);
}

}  // namespace varneska
