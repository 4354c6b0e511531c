/*
 * Plays the host's part around the plug-in's panel: it assigns strips, restores settings, opens
 * the panel, finds its window and imitates the end of a mouse drag. The calls belong on one
 * thread, because the window search covers only the calling thread's windows and the drag needs
 * that thread to pump messages.
 */
#include "fxhost/panelhost.h"

#include <cstring>

#include "host/messages.h"
#include "fxhost/fxhost.h"
#include "fxhost/settingsfile.h"

namespace {
constexpr char kPanelClass[] = "FX_PLUGIN";

BOOL CALLBACK matchPanel(HWND window, LPARAM found) {
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    // TRUE continues the enumeration and FALSE ends it at the first match. If the class name
    // cannot be read, name stays empty and does not match.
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
    for (int32_t k = 0; k <= assignment; ++k) host.send(kMsgAssign, kPanelHostTag, routeOfStrip(k));
    const int32_t route = routeOfStrip(assignment);
    const bool accepted = restoreSettings(host, assignment, block);
    const HWND placeNear = reference ? reference : host.window();
    // The panel is opened even when the block was refused; the caller learns of that from the
    // result. A window handle has 32 significant bits, so the cast loses nothing.
    host.send(kMsgOpenPanel, assignment, route, static_cast<int32_t>(reinterpret_cast<uintptr_t>(placeNear)),
              kPanelHostTag);
    return accepted;
}

namespace {
struct Move {
    HWND panel;
    int dx, dy;
};

DWORD WINAPI moveThenRelease(LPVOID param) {
    const Move* move = static_cast<const Move*>(param);
    Sleep(300);
    POINT p;
    GetCursorPos(&p);
    SetCursorPos(p.x + move->dx, p.y + move->dy);
    Sleep(200);
    PostMessageA(move->panel, WM_LBUTTONUP, 0, 0);
    return 0;
}
}  // namespace

void moveCursorAndRelease(FxHost& host, HWND panel, int dx, int dy) {
    // The thread reads this local variable, so the function must not return before the thread has
    // ended; the wait below sees to that.
    Move move = {panel, dx, dy};
    HANDLE mover = CreateThread(nullptr, 0, moveThenRelease, &move, 0, nullptr);
    while (MsgWaitForMultipleObjects(1, &mover, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) host.pump();
    host.pump(200);
    CloseHandle(mover);
}

HWND findPanelWindow() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), matchPanel, reinterpret_cast<LPARAM>(&found));
    return found;
}
