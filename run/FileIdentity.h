#pragma once
// FileIdentity: which file an open descriptor is, as the system tells files apart: its device and
// its inode. PlotRun hands the data file's to its host once the file is open (PlotHost::Opened);
// the command line holds a picture's place against it, so no picture is written over the very
// file it was plotted from, whatever names lead to either.

#include <cstdint>

namespace varneska {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace varneska
