/*
 * Turns a saved panel record into a place, and a place into edges whose sums stop at the 32-bit
 * limits.
 */
#include "presets/panelplace.h"

#include <cstdint>
#include <limits>

namespace {

int32_t clampedSum(int32_t a, int32_t b) {
    // Widening one operand makes the addition 64-bit: 2147483647 + 10 gives 2147483657, which is
    // then held to 2147483647.
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

}  // namespace

PanelPlace restoredPanelPlace(const PanelWords& saved, int32_t ownWidth, int32_t ownHeight) {
    if (saved.width == 0) return {0, 0, 0, 0};
    return {saved.x, saved.y, ownWidth, ownHeight};
}

PanelEdges panelEdges(const PanelPlace& place) {
    return {place.x, place.y, clampedSum(place.x, place.width), clampedSum(place.y, place.height)};
}
