#include "run/PlotRun.h"

#include <cstdint>
#include <optional>

#include "run/DataText.h"
#include "run/RangePass.h"
#include "run/RasterPass.h"
#include "run/WorkAside.h"

namespace varneska {

void PlotRun(const std::string& folderPath, const std::string& fileName, PlotHost& host,
             const RunSettings& settings) {
    // The file is opened, looked at and its head read on a worker, and stays open for both
    // scans. While a file that does not come at once is opened, the windows handle their events
    // every few milliseconds, so a slow disk does not freeze them; closing the last window then
    // abandons the run as during a scan, once the system lets the file go.
    std::optional<DataText> text;
    const std::string path = ComposePath(folderPath, fileName);
    if (settings.shortOnCallingThread) {
        text.emplace(DataText::Open(path, settings.piece));
    } else {
        WorkAside open(1, [&](std::size_t, const std::stop_token&) {
            text.emplace(DataText::Open(path, settings.piece));
        });
        open.AwaitAll([&host] { host.DoEvents(); });
    }
    host.Opened(text->Identity());
    // The margin of 20 keeps the progress values, which never exceed the length, below the
    // maximum while the length is exact as a single-precision number. From 256 MiB on a float's
    // step is larger than 20, and a value may round up to the maximum; rounding is monotone, so
    // it never passes it (and the bar holds its value to its maximum besides).
    // In unsigned arithmetic: a file's length reaches 2^63 - 1, where a signed sum overflows.
    host.SetProgressMax(static_cast<float>(text->Length() + std::uint64_t{20}));
    std::uint64_t rasterEnd = 0;
    RasterValues values;
    const PlotScale scale = RangePass(*text, host, settings, &rasterEnd, &values);
    host.ShowPlot();
    RasterPass(*text, scale, host, settings, rasterEnd, &values);
}

}  // namespace varneska
