#include "testhost/panelhost.h"

#include <cstring>

#include "host/messages.h"
#include "testhost/fxhost.h"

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

void openPanelAsHost(FxHost& host, int32_t assignment, const PluginSettings& settings, HWND reference) {
    for (int32_t k = 0; k <= assignment; ++k) host.send(kMsgAssign, kPanelHostTag, routeOfStrip(k));
    const PluginSettings defaults;
    const int32_t values[] = {settings.bypass, settings.semitones, settings.cents, settings.tempo, settings.speed};
    const int32_t initial[] = {defaults.bypass, defaults.semitones, defaults.cents, defaults.tempo,
                               defaults.speed};
    const int32_t route = routeOfStrip(assignment);
    for (int32_t n = 0; n < 5; ++n)
        if (values[n] != initial[n]) host.send(kMsgApplyLiveParam, assignment, route, n, 0, values[n]);
    const HWND placeNear = reference ? reference : host.window();
    host.send(kMsgOpenPanel, assignment, route, static_cast<int32_t>(reinterpret_cast<uintptr_t>(placeNear)),
              kPanelHostTag);
}

HWND findPanelWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), matchPanel, reinterpret_cast<LPARAM>(&found));
    return found;
}
