/*
 * Runs the folder lookup and the listing together and keeps any exception in the outcome, so the
 * worker never throws; Take rethrows it where the outcome is used.
 */
#include "windows/ListingJob.h"

namespace varneska {

ListingJob::Outcome ListingJob::Run(const std::function<QByteArray()>& where) {
    Outcome outcome;
    try {
        outcome.folder = where();
        outcome.listing = DirectoryListing::Read(outcome.folder);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

const ListingJob::Outcome& ListingJob::Take(const Outcome& outcome) {
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return outcome;
}

}  // namespace varneska
