#pragma once
// Where a restored settings record puts the panel. Pure arithmetic, no
// Windows call, so that it also builds natively for the fuzzer.
#include <cstdint>

#include "presets/settingsblock.h"

// The panel's window rectangle as it is kept between openings; width 0 means
// "no saved place": the next opening places it as the first one does.
struct PanelPlace {
    int32_t x, y, width, height;
};

// The edges of a place, right and bottom held to the 32-bit range.
struct PanelEdges {
    int32_t left, top, right, bottom;
};

// A restored width of 0 keeps "no saved place". Any other record gives only
// the position: the size is the panel's own (its bitmap's), whatever the
// record says, so that a damaged block cannot open a panel nobody can see or close.
PanelPlace restoredPanelPlace(const PanelWords& saved, int32_t ownWidth, int32_t ownHeight);

// Computed in 64 bits: a position near the end of the range has no edge
// inside it, and the clamped edge lies off every monitor as the real one would.
PanelEdges panelEdges(const PanelPlace& place);
