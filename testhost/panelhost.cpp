/*
 * Opens a plug-in's panel by sending a host's messages, and finds its window afterwards. The first
 * overload builds a one-assignment block for the second, which claims slots, restores the settings
 * and only then sends the open message. findPanelWindow looks through the calling thread's windows
 * alone, so it must run on the thread that created the panel.
 */
#include "testhost/panelhost.h"

#include <cstring>

#include "host/messages.h"
#include "testhost/fxhost.h"
#include "testhost/settingsfile.h"

namespace {
constexpr char kPanelClass[] = "FX_PLUGIN";

BOOL CALLBACK matchPanel(HWND window, LPARAM found) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, kPanelClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}
}  // namespace

bool openPanelAsHost(FxHost& host, int32_t assignment, const PluginSettings& settings, HWND reference) {
    return openPanelAsHost(host, assignment, oneAssignmentBlock(routeOfStrip(assignment), kPanelHostTag, settings),
                           reference);
}

bool openPanelAsHost(FxHost& host, int32_t assignment, const std::vector<uint8_t>& block, HWND reference) {
    // The module picks the slot, lowest free one first, so a fresh host has to claim 0 to
    // `assignment` to reach that one.
    for (int32_t k = 0; k <= assignment; ++k) host.send(kMsgAssign, kPanelHostTag, routeOfStrip(k));
    const int32_t route = routeOfStrip(assignment);
    // A rejected block does not stop the open message; the caller learns of it from the result.
    const bool accepted = restoreSettings(host, assignment, block);
    const HWND placeNear = reference ? reference : host.window();
    host.send(kMsgOpenPanel, assignment, route, static_cast<int32_t>(reinterpret_cast<uintptr_t>(placeNear)),
              kPanelHostTag);
    return accepted;
}

HWND findPanelWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), matchPanel, reinterpret_cast<LPARAM>(&found));
    return found;
}
