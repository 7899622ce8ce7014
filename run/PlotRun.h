#pragma once
// PlotRun: the work started by a double-click on a file name in the main window.
//
// It opens the file, scans it once for the range of its values, shows the plot window and scans
// it again to paint one grey cell per value, reading the text a piece at a time as the scans
// reach it, so a file of any size is plotted in a few megabytes. It reaches the windows only
// through PlotHost. A failure leaves as RunError, for the double-click handler to report; while
// the passes let the host handle its events, another double-click may start a second run inside
// the first, which runs to its end with its own file before the first resumes.

#include <string>

#include "run/PlotHost.h"
#include "run/RunSettings.h"

namespace varneska {

// The separator PlotRun puts between the folder path and the file name.
inline constexpr char kPathSeparator = '/';

// folderPath is used as given: a root folder, which already ends in a separator, gives a doubled
// separator, which the file system takes as a single one.
inline std::string ComposePath(const std::string& folderPath, const std::string& fileName) {
    std::string path = folderPath;
    path += kPathSeparator;
    path += fileName;
    return path;
}

void PlotRun(const std::string& folderPath, const std::string& fileName, PlotHost& host,
             const RunSettings& settings = {});

}  // namespace varneska
