#include "run/PlotRun.h"

namespace varneska {

void PlotDataText(std::string_view text, PlotHost& host) {
    // The margin keeps every progress value, which never exceeds the length, below the maximum.
    host.SetProgressMax(static_cast<float>(static_cast<std::int64_t>(text.size()) + 20));
    const PlotScale scale = RangePass(text, host);
    host.ShowPlot();
    RasterPass(text, scale, host);
}

void PlotRun(const std::string& folderPath, const std::string& fileName, PlotHost& host) {
    // The text is read whole and the file closed before any scan. While a file that does not
    // come at once is opened and read, the windows handle their events every few milliseconds,
    // so a slow disk does not freeze them; closing the last window then abandons the run as
    // during a scan.
    DataText text = ReadDataText(ComposePath(folderPath, fileName), [&host] { host.DoEvents(); });
    PlotDataText(text, host);
    // The main window stays live while a large text's memory goes back too; a host with only the
    // five operations sees no call after the raster pass's last.
    if (!host.NeedsEveryCharacter()) {
        ReleaseDataText(std::move(text), [&host] { host.DoEvents(); });
    }
}

}  // namespace varneska
