#pragma once
// The Track Link field (the panel's thread): the label of the shown
// assignment's strip, the menu of assignments, and the Track Link toggle.
#include <cstdint>

constexpr int kRouteLabelBytes = 16;
void routeLabel(uint32_t route, char* text);      // "In 03", "Rtn 01", "Out 02", or "- - -" for none
void routeKindLabel(uint32_t route, char* text);  // the numbered forms only, as the track menu lists them
void drawTrackLinkLabel();
void pressTrackLink();
