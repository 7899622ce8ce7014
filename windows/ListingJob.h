#pragma once
// ListingJob: one trip to the file system for the folder list, made on a device worker: find the
// folder to go to (a walk up to the nearest one that exists, the current folder of a relative
// path), then read its listing. The folder list makes one for every folder the user opens, drive
// the user picks and path the program is given, so the windows never wait on a device, and a
// folder of a hundred thousand entries is read and sorted without freezing them.

#include <QByteArray>
#include <exception>
#include <functional>
#include <optional>

#include "windows/DirectoryListing.h"

namespace varneska {

class ListingJob {
public:
    // What the trip brings back: the folder and its listing, or the failure it met.
    struct Outcome {
        QByteArray folder;
        std::optional<DirectoryListing> listing;
        std::exception_ptr error;
    };

    // Runs where(), which names the folder (and may throw RunError), then lists it. It waits on
    // the folder's device, so it runs on a device worker.
    static Outcome Run(const std::function<QByteArray()>& where);

    // The outcome with its listing; rethrows what the trip failed with.
    static const Outcome& Take(const Outcome& outcome);
};

}  // namespace varneska
