#pragma once
// Extremes: the smallest and the largest value a walk of the range pass has read.
//
// Each walk of the range pass (the one in order, or one worker's part) keeps its own; the parts'
// are combined in text order, and RangePass makes the PlotScale of the whole.

#include <limits>

namespace varneska {

// Each the first of equal ones (0 before -0), as the strict tests of the pass keep them; combined
// in text order they give what one scan gives.
struct Extremes {
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();

    // Whether value would move either.
    bool Moves(double value) const noexcept { return value < minimum || value > maximum; }

    void Take(double value) noexcept {
        // Two independent strict tests: one token may set both.
        if (value < minimum) {
            minimum = value;
        }
        if (value > maximum) {
            maximum = value;
        }
    }
    void Take(const Extremes& later) noexcept {
        if (later.minimum < minimum) {
            minimum = later.minimum;
        }
        if (later.maximum > maximum) {
            maximum = later.maximum;
        }
    }
};

}  // namespace varneska
