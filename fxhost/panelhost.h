#pragma once
// The panel as a host opens it, and the calls a host or test uses to find it.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "fxhost/options.h"

class FxHost;

constexpr int32_t kPanelHostTag = 7;
// Mixer strip k (0..15) sits on route k + 1.
inline int32_t routeOfStrip(int32_t k) { return k + 1; }

// On a host whose strips are all free: message 8 for strips 0 to
// `assignment` (each takes the slot of its number), message 10 with the
// one-assignment block of `settings` (so that they are stored values, as after
// a host loads its project), then message 6 with `reference` (the host's
// window when null) to place the panel near. False when message 10 refused it.
bool openPanelAsHost(FxHost& host, int32_t assignment, const PluginSettings& settings, HWND reference = nullptr);
// The same with a one-assignment block of a host's project.
bool openPanelAsHost(FxHost& host, int32_t assignment, const std::vector<uint8_t>& block, HWND reference = nullptr);

// A user finishing a move of `panel`: while this thread pumps, another
// moves the real cursor by (dx, dy) after 300 ms, then lets the button go.
void moveCursorAndRelease(FxHost& host, HWND panel, int dx, int dy);

// The plug-in's panel window among this thread's windows, or null.
HWND findPanelWindow();
