#include "run/RangePass.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "run/Extremes.h"
#include "run/ExtremesCheck.h"
#include "run/NumberReader.h"
#include "run/RasterValues.h"
#include "run/TextWalk.h"
#include "run/TokenScanner.h"
#include "run/Val.h"
#include "run/WorkAside.h"

namespace varneska {

namespace {

using Cut = TokenScanner::Cut;

PlotScale ScaleOf(const Extremes& extremes) {
    PlotScale scale;
    if (extremes.minimum < scale.Minimum) {
        scale.Minimum = extremes.minimum;
    }
    if (extremes.maximum > scale.Maximum) {
        scale.Maximum = extremes.maximum;
    }
    scale.Ratio = (scale.Maximum - scale.Minimum) / 100.0;
    return scale;
}

// The most values kept for the raster pass: a host that shows more rows than they fill has its
// raster pass read the text again.
constexpr std::uint64_t kMostKept = std::uint64_t{1} << 16;
// How far the walks from a cut may go before they must have met.
constexpr std::uint64_t kMostStepsToMeet = 4096;
// The most memory the workers' pieces take together, however many cores there are.
constexpr std::size_t kPiecesTogether = std::size_t{32} << 20;
// How far the workers step back for the calling thread: as many workers as cores, and the calling
// thread besides, which handles the windows' events and must win a core at once when it wakes.
constexpr int kWorkerNiceness = 10;

// Where a walk puts the values it keeps for the raster pass: the next free place in room made
// once, and the room's end. Nothing is kept where there is no room, nor once it is full.
struct Kept {
    double* next = nullptr;
    double* end = nullptr;

    void Keep(double value) noexcept {
        if (next != end) {
            *next++ = value;
        }
    }
};

// A token's value, from its parts or whole; has one once the walk has cut its whole or last part.
class TokenValue {
public:
    bool Take(Cut cut, std::string_view chars, const TokenScanner& walk) noexcept {
        switch (cut) {
            case Cut::Whole:
                m_value = Val(chars, walk.WindowEnd());
                return true;
            case Cut::First:
                m_number = NumberReader{};
                m_number.Take(chars);
                return false;
            case Cut::Middle:
                m_number.Take(chars);
                return false;
            case Cut::Last:
                m_number.Take(chars);
                m_value = m_number.Value();
                return true;
            case Cut::NeedWindow:
            case Cut::End:
                break;
        }
        return false;
    }
    double Value() const noexcept { return m_value; }

private:
    NumberReader m_number;  // a token that comes in parts
    double m_value = 0.0;
};

// The values of a walk's tokens, whole or in parts, and its last progress value.
class Values {
public:
    explicit Values(bool checked) noexcept : check(checked) {}

    // Takes what the walk cut, other than NeedWindow and End.
    void Take(Cut cut, std::string_view chars, const TokenScanner& walk) {
        if (!chars.empty()) {
            lastTaken = walk.CharsStart() + chars.size();
        }
        if (cut == Cut::Whole && kept.next == kept.end && check.Within(chars, walk.WindowEnd())) {
            return;  // neither kept nor able to move the extremes: not read
        }
        if (m_token.Take(cut, chars, walk)) {
            check.Take(extremes, m_token.Value(), cut == Cut::Whole ? chars : std::string_view{});
            kept.Keep(m_token.Value());
        }
    }

    Extremes extremes;
    ExtremesCheck check;
    std::uint64_t lastTaken = 0;  // 0 until the walk takes a character
    Kept kept;                    // no room until the walk is the raster pass's too

private:
    TokenValue m_token;
};

// The walk from 1, in order, on the calling thread.
Extremes ScanInOrder(const DataText& text, PlotHost& host, const RunSettings& settings) {
    TextWalk walk(text, 1, settings.piece, [&host] { host.DoEvents(); });
    Values values(!settings.readEveryValue);
    std::string_view chars;
    for (;;) {
        const Cut cut = walk.Next(chars);
        if (cut == Cut::End) {
            return values.extremes;
        }
        const std::uint64_t from = walk.Scanner().CharsStart();
        if (!chars.empty()) {
            host.Progress(from + 1, from + chars.size());
        }
        values.Take(cut, chars, walk.Scanner());
    }
}

// One worker's part of the walk from 1: from a position the walk passes to the next such one.
struct Part {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    Extremes extremes;
    std::uint64_t lastTaken = 0;  // the walk's last progress value in the part; 0 for none
    // How far the scan has come, as lastTaken - begin: the parts' sum never passes the whole
    // walk's last progress value, so the calling thread can report it as it is.
    std::atomic<std::uint64_t> done{0};
    // The first part's only: where the walk from 2 met the walk from 1, and the walk from 2's
    // last progress value before that.
    std::uint64_t metAt = 0;
    std::uint64_t lastTakenFromTwo = 0;
};

// The scan of one part on its worker, a piece at a time.
class PartScan {
public:
    PartScan(const DataText& text, Part& part, std::size_t pieceSize, bool checked,
             std::stop_token stop)
        : m_text(text),
          m_part(part),
          m_pieceSize(pieceSize),
          m_stop(std::move(stop)),
          m_one(text.Length(), part.begin),
          m_values(checked) {}

    // followTwo: also follow the walk from 2 until it meets this one. kept: the room for the
    // values of the walk from 2, for a scan of the whole text.
    void Run(bool followTwo, Kept kept = {}) {
        if (m_part.begin == 1) {
            // The open has read the head: no part starts before it.
            const auto size = static_cast<std::size_t>(
                std::min<std::uint64_t>(m_text.Head().size(), m_part.end - 1));
            SetWindow(m_text.Head().substr(0, size), 1);
        } else if (!Load(m_part.begin)) {
            return;
        }
        if (followTwo && !FollowTwo(kept)) {
            return;
        }
        bool walkOn = true;
        if (m_met && kept.next != nullptr) {
            m_values.kept = kept;  // the walks are one from here on
            walkOn = Walk<true>();
            kept = m_values.kept;
        }
        if (walkOn) {
            Walk<false>();
        }
        m_keptUpTo = kept.next;
        m_part.extremes = m_values.extremes;
        m_part.lastTaken = m_values.lastTaken;
        Publish();
    }

    // Where the values kept end: null for a walk that kept none or did not end.
    const double* KeptUpTo() const noexcept { return m_keptUpTo; }

    // The walk went to the text's end.
    bool WentToTheEnd() const noexcept { return m_wentToTheEnd; }

private:
    // The hot loop: every other cut goes the slow way, out of it. kKeeps: the values are kept for
    // the raster pass as well, until the room for them is full; then it returns true, for the
    // walk to go on reading only what may move the extremes.
    template <bool kKeeps>
    bool Walk() {
        Extremes extremes = m_values.extremes;
        ExtremesCheck& check = m_values.check;
        std::uint64_t lastTaken = m_values.lastTaken;
        Kept kept = m_values.kept;
        const auto save = [&] {
            m_values.extremes = extremes;
            m_values.lastTaken = lastTaken;
            m_values.kept = kept;
        };
        std::string_view chars;
        for (;;) {
            const Cut cut = m_one.Next(chars);
            if (cut == Cut::Whole) [[likely]] {
                lastTaken = chars.empty() ? lastTaken : m_one.CharsStart() + chars.size();
                if constexpr (kKeeps) {
                    const double value = Val(chars, m_one.WindowEnd());
                    check.Take(extremes, value, chars);
                    kept.Keep(value);
                    if (kept.next == kept.end) {
                        save();
                        return true;
                    }
                } else if (!check.Within(chars, m_one.WindowEnd())) {
                    check.Take(extremes, Val(chars, m_one.WindowEnd()), chars);
                }
                continue;
            }
            save();
            if (cut == Cut::End) {
                m_wentToTheEnd = true;
                return false;
            }
            if (cut == Cut::NeedWindow && !Load(m_one.Position())) {
                return false;
            }
            m_values.Take(cut, chars, m_one);
            extremes = m_values.extremes;
            lastTaken = m_values.lastTaken;
            kept = m_values.kept;
        }
    }

    // Walks the walk from 2 beside this one, the one further behind stepping first, until both
    // stand between tokens at the same position: from there on they are one walk. The values of
    // the walk from 2 go to kept. False when the worker is to stop.
    bool FollowTwo(Kept& kept) {
        TokenScanner& one = m_one;
        TokenScanner& two =
            m_two.emplace(m_text.Length(), std::min<std::uint64_t>(2, m_text.Length() + 1));
        two.SetWindow(m_window, m_windowFirst);
        bool oneInToken = false;  // a token going on past the window
        bool twoInToken = false;
        bool oneWaits = false;  // for the next window, or at the part's end
        bool twoWaits = false;
        std::uint64_t lastTakenFromTwo = 0;
        TokenValue twoValue;
        std::string_view chars;
        for (;;) {
            if (!oneInToken && !twoInToken && one.Position() == two.Position()) {
                break;
            }
            if (oneWaits && twoWaits) {
                // Both need what comes after the window; the one behind says from where.
                const std::uint64_t at = std::min(one.Position(), two.Position());
                if (at >= m_part.end) {
                    break;  // at the part's end, where every walk passes
                }
                if (!Load(at)) {
                    return false;
                }
                oneWaits = false;
                twoWaits = false;
                continue;
            }
            const bool stepOne = twoWaits || (!oneWaits && one.Position() <= two.Position());
            TokenScanner& walk = stepOne ? one : two;
            const Cut cut = walk.Next(chars);
            if (cut == Cut::NeedWindow || cut == Cut::End) {
                (stepOne ? oneWaits : twoWaits) = true;
                continue;
            }
            (stepOne ? oneInToken : twoInToken) = cut == Cut::First || cut == Cut::Middle;
            if (stepOne) {
                m_values.Take(cut, chars, one);
                continue;
            }
            if (!chars.empty()) {
                lastTakenFromTwo = two.CharsStart() + chars.size();
            }
            if (kept.next != kept.end && twoValue.Take(cut, chars, two)) {
                kept.Keep(twoValue.Value());
            }
        }
        m_met = !oneInToken && !twoInToken && one.Position() == two.Position();
        m_part.metAt = std::min(one.Position(), two.Position());
        m_part.lastTakenFromTwo = lastTakenFromTwo;
        m_two.reset();
        return true;
    }

    // Reads the piece from position at on, up to the part's end, as the walks' window. False when
    // the worker is to stop.
    bool Load(std::uint64_t at) {
        Publish();
        if (m_stop.stop_requested() || at >= m_part.end) {
            return false;
        }
        if (!m_buffer) {
            m_buffer = m_text.NewPiece(m_pieceSize);
        }
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(m_pieceSize, m_part.end - at));
        m_text.Read(at, m_buffer.get(), size);
        SetWindow({m_buffer.get(), size}, at);
        return true;
    }

    void SetWindow(std::string_view window, std::uint64_t first) {
        m_window = window;
        m_windowFirst = first;
        m_one.SetWindow(window, first);
        if (m_two) {
            m_two->SetWindow(window, first);
        }
        // The system reads what follows while this piece is scanned.
        const std::uint64_t from = std::max(m_readAheadTo, first + window.size());
        const std::uint64_t to = std::min(m_part.end, first + window.size() + kReadAhead);
        if (from < to) {
            m_text.ReadAhead(from, to - from);
            m_readAheadTo = to;
        }
    }

    void Publish() noexcept {
        const std::uint64_t last = m_values.lastTaken;
        m_part.done.store(last != 0 ? last - m_part.begin : 0, std::memory_order_relaxed);
    }

    const DataText& m_text;
    Part& m_part;
    const std::size_t m_pieceSize;
    const std::stop_token m_stop;
    TokenScanner m_one;
    std::optional<TokenScanner> m_two;
    Values m_values;
    std::unique_ptr<char[]> m_buffer;
    std::string_view m_window;
    std::uint64_t m_windowFirst = 1;
    std::uint64_t m_readAheadTo = 0;  // the system has been asked to read up to here
    bool m_wentToTheEnd = false;
    bool m_met = false;  // the walk from 2 met this one
    const double* m_keptUpTo = nullptr;
};

// Where the parts of the walk from 1 begin, and just past the text: the text is cut into
// `workers` even parts, each moved on to where the walks from its cut meet, found on workers from
// the characters around the cut. A cut where they do not meet soon is left out.
std::vector<std::uint64_t> Cuts(const DataText& text, unsigned workers, const RunSettings& settings,
                                const std::function<void()>& whileWaiting) {
    const std::uint64_t length = text.Length();
    std::vector<std::uint64_t> cuts{1};
    if (workers > 1) {
        std::vector<std::optional<std::uint64_t>> met(workers);
        WorkAside probes(workers - 1, [&](std::size_t k, const std::stop_token&) {
            const std::uint64_t cut = 1 + length / workers * (k + 1);
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max<std::size_t>(settings.probe, 1), length - cut + 1));
            const std::unique_ptr<char[]> bytes = text.NewPiece(size);
            text.Read(cut, bytes.get(), size);
            met[k + 1] =
                TokenScanner::MeetingPoint({bytes.get(), size}, cut, length, cut, kMostStepsToMeet);
        });
        probes.AwaitAll(whileWaiting);
        for (unsigned k = 1; k < workers; ++k) {
            if (met[k] && *met[k] > cuts.back() && *met[k] <= length) {
                cuts.push_back(*met[k]);
            }
        }
    }
    cuts.push_back(length + 1);
    return cuts;
}

Extremes ScanOnWorkers(const DataText& text, PlotHost& host, const RunSettings& settings,
                       std::uint64_t& rasterEnd, RasterValues* keptFor, std::size_t most) {
    const std::uint64_t length = text.Length();
    const unsigned workers = length < settings.parallelFrom ? 1 : std::max(1u, settings.Workers());
    const std::size_t pieceSize =
        std::max<std::size_t>(1, std::min(settings.piece, kPiecesTogether / workers));
    const std::function<void()> whileWaiting = [&host] { host.DoEvents(); };
    const std::vector<std::uint64_t> cuts = Cuts(text, workers, settings, whileWaiting);
    const std::size_t count = cuts.size() - 1;
    const std::unique_ptr<Part[]> parts(new Part[count]);
    for (std::size_t k = 0; k < count; ++k) {
        parts[k].begin = cuts[k];
        parts[k].end = cuts[k + 1];
    }
    // One walk over the whole text has the raster pass's values in order: they are kept, as
    // many as it can show, in room for every token the text can have, which is one a character.
    Kept kept;
    if (count == 1 && keptFor != nullptr) {
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(most, length));
        keptFor->values = std::make_unique_for_overwrite<double[]>(room);
        kept = {keptFor->values.get(), keptFor->values.get() + room};
    }
    bool wentToTheEnd = false;
    const double* keptUpTo = nullptr;
    const auto scan = [&](std::size_t k, std::stop_token stop) {
        PartScan part(text, parts[k], pieceSize, !settings.readEveryValue, std::move(stop));
        part.Run(k == 0, k == 0 ? kept : Kept{});
        if (k == 0) {
            wentToTheEnd = part.WentToTheEnd();
            keptUpTo = part.KeptUpTo();
        }
    };
    std::uint64_t reported = 0;
    if (count == 1 && settings.shortOnCallingThread && length < settings.parallelFrom) {
        scan(0, {});
    } else {
        WorkAside scans(count, [&](std::size_t k, std::stop_token stop) {
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNiceness);
            scan(k, std::move(stop));
        });
        // Meanwhile the calling thread keeps the windows live, and the progress moving.
        scans.AwaitAll([&] {
            std::uint64_t done = 0;
            for (std::size_t k = 0; k < count; ++k) {
                done += parts[k].done.load(std::memory_order_relaxed);
            }
            if (done > reported) {
                host.Progress(reported + 1, done);
                reported = done;
            } else {
                host.DoEvents();
            }
        });
    }
    Extremes extremes;
    std::uint64_t last = 0;
    for (std::size_t k = 0; k < count; ++k) {
        extremes.Take(parts[k].extremes);  // in text order, so equal values keep the first
        last = parts[k].lastTaken != 0 ? parts[k].lastTaken : last;
    }
    // The pass ends with the progress value of a scan character by character.
    if (last > reported) {
        host.Progress(reported + 1, last);
    }
    // Past where the walks met, the walk from 2 takes what the walk from 1 takes.
    rasterEnd = last > parts[0].metAt ? last : parts[0].lastTakenFromTwo;
    if (count == 1 && keptFor != nullptr) {
        keptFor->count =
            keptUpTo == nullptr ? 0 : static_cast<std::size_t>(keptUpTo - keptFor->values.get());
        keptFor->whole = keptUpTo != nullptr && (wentToTheEnd || keptFor->count == most);
    }
    return extremes;
}

}  // namespace

PlotScale RangePass(const DataText& text, PlotHost& host, const RunSettings& settings,
                    std::uint64_t* rasterEnd, RasterValues* rasterValues) {
    if (host.NeedsEveryCharacter()) {
        return ScaleOf(ScanInOrder(text, host, settings));
    }
    const std::uint64_t most = RasterValues::TokensInRows(host.ShownArea().height);
    if (most > kMostKept || !settings.keepValues) {
        rasterValues = nullptr;
    }
    std::uint64_t end = 0;
    const PlotScale scale = ScaleOf(
        ScanOnWorkers(text, host, settings, end, rasterValues, static_cast<std::size_t>(most)));
    if (rasterEnd != nullptr) {
        *rasterEnd = end;
    }
    return scale;
}

}  // namespace varneska
