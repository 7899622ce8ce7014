/*
 * Takes the worker count from the settings, or else the cores the process's affinity mask allows,
 * never fewer than one.
 */
#include "run/RunSettings.h"

#include <sched.h>

#include <algorithm>

namespace varneska {

unsigned RunSettings::Workers() const noexcept {
    return workers != 0 ? workers : UsableCores();
}

unsigned UsableCores() noexcept {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // If the affinity query fails, one core is assumed.
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0) {
        return 1;
    }
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cores)));
}

}  // namespace varneska
