// The Options button: its menu, the About window and the help file. All of
// it runs on the panel's thread, inside the press that opened the menu.
#include "panel/options.h"

#include <algorithm>

#include "host/module.h"
#include "panel/layout.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "presets/presetfile.h"
#include "resources/product.h"

namespace {

enum OptionsCommand : UINT {
    kCommandLoadPresets = 5000,
    kCommandSavePresets = 5002,
    kCommandAbout = 5004,
    kCommandHelp = 5006,
};

struct MenuEntry {
    const char* text;
    UINT flags;
    UINT id;
};
const MenuEntry kOptionsMenu[] = {
    {"Help", MF_STRING, kCommandHelp},
    {nullptr, MF_SEPARATOR, 0},
    {"Load Presets", MF_STRING, kCommandLoadPresets},
    {"Save Presets", MF_STRING, kCommandSavePresets},
    {nullptr, MF_SEPARATOR, 0},
    {"About", MF_STRING, kCommandAbout},
};
constexpr int kMenuOffset = 4;  // the menu opens this far right of and below the cursor

constexpr char kAboutTitle[] = "About";
constexpr DWORD kAboutStyle = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU;
constexpr int kAboutWidth = 300;
constexpr int kAboutHeight = 170;
constexpr int kAboutTextTop = 10;
constexpr BYTE kAboutGrey = 240;
constexpr char kAboutText[] =
    CLWM_PRODUCT_NAME "\n"
    "Version 1.0\n"
    "\n"
    "Speed, tempo and pitch for every track\n"
    "Written by " CLWM_COMPANY_NAME "\n"
    "Time stretching by the SoundTouch library\n"
    "Artwork drawn for this plug-in\n";
constexpr int kGradientBands = 64;

HWND aboutWindow;
bool aboutLoopRuns;

// Presses and keys that close About; the press itself is consumed.
bool closesAbout(UINT message) {
    return message == WM_KEYDOWN || message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN ||
           message == WM_NCLBUTTONDOWN;
}

// Mouse and keyboard input, swallowed while About is shown.
bool isUserInput(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Modal to the user, not to the host: input closes it or is swallowed,
// everything else (paints, the host's posted messages, timers) is dispatched,
// and the thread sleeps while its queue is empty. A dispatched host message
// that closes the panel takes the About window with it, and the loop ends.
void runAboutLoop() {
    aboutLoopRuns = true;
    while (aboutLoopRuns && IsWindow(aboutWindow)) {
        MSG message;
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));  // the host's own loop must still see it
            break;
        }
        if (closesAbout(message.message)) break;
        if (isUserInput(message.message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    aboutLoopRuns = false;
}

void showAbout() {
    RECT panel;
    if (!GetWindowRect(panelWindow, &panel)) return;
    aboutWindow = CreateWindowExA(0, kAboutClassName, kAboutTitle, kAboutStyle, panel.left, panel.top, kAboutWidth,
                                  kAboutHeight, panelWindow, nullptr, moduleInstance, nullptr);
    if (!aboutWindow) return;
    UpdateWindow(aboutWindow);
    runAboutLoop();
    if (IsWindow(aboutWindow)) DestroyWindow(aboutWindow);
    aboutWindow = nullptr;
}

void paintAbout(HDC dc) {
    RECT client;
    GetClientRect(aboutWindow, &client);
    fillGradient(dc, client, client.bottom, kAboutGrey, kAboutGrey, kAboutGrey);
    SelectObject(dc, hostFont);
    SetBkMode(dc, TRANSPARENT);
    client.top += kAboutTextTop;
    DrawTextA(dc, kAboutText, -1, &client, DT_CENTER | DT_WORDBREAK);
}

void showHelp() {
    if (helpFilePath[0]) WinHelpA(panelWindow, helpFilePath, HELP_FINDER, 0);
}

void runOptionsCommand(UINT command, const PanelToken& chosenOn) {
    switch (command) {
    case kCommandLoadPresets: loadPresetFile(chosenOn); break;
    case kCommandSavePresets: savePresetFile(chosenOn); break;
    case kCommandAbout: showAbout(); break;
    case kCommandHelp: showHelp(); break;
    default: break;
    }
}

}  // namespace

// The panel's thread, from a press on Options while the host is not running.
// The lit face lasts exactly as long as the menu is shown; nothing is sent to
// the host. The menu's loop handles the host's messages: the command runs
// only while the token taken at the press holds.
void showOptionsMenu() {
    const PanelToken token = takePanelToken();
    POINT cursor;
    GetCursorPos(&cursor);
    drawFace(panelDC, optionsRect, optionsBitmap);
    HMENU menu = CreatePopupMenu();
    for (const MenuEntry& entry : kOptionsMenu) AppendMenuA(menu, entry.flags, entry.id, entry.text);
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY, cursor.x + kMenuOffset,
                                                          cursor.y + kMenuOffset, 0, panelWindow, nullptr));
    DestroyMenu(menu);
    flushMouseMessages();
    if (panelOpen()) restoreBackground(panelDC, optionsRect);
    if (panelTokenHolds(token)) runOptionsCommand(command, token);
}

// Bands of rect.bottom / 64 + 1 rows, each darker by max(r, g, b) / 64; the
// band that would cross `limit` is cut there and ends the fill.
void fillGradient(HDC dc, const RECT& rect, LONG limit, int red, int green, int blue) {
    const LONG height = rect.bottom / kGradientBands + 1;
    const int step = std::max({0, red, green, blue}) / kGradientBands;
    RECT band = {rect.left, rect.top, rect.right, rect.top + height};
    for (int n = 0; n < kGradientBands; ++n) {
        HBRUSH brush = CreateSolidBrush(RGB(red, green, blue));
        FillRect(dc, &band, brush);
        DeleteObject(brush);
        band.top = band.bottom;
        band.bottom += height;
        if (red > step) red -= step;
        if (green > step) green -= step;
        if (blue > step) blue -= step;
        if (band.bottom > limit) {
            band.bottom = limit;
            brush = CreateSolidBrush(RGB(red, green, blue));
            FillRect(dc, &band, brush);
            DeleteObject(brush);
            return;
        }
    }
}

#ifdef CLWM_TEST_HOOKS
HWND aboutWindowHandle() { return aboutWindow; }
#endif

LRESULT CALLBACK aboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Closed from under the loop (the panel that owns it closed by a message
    // sent from another thread, handled inside WaitMessage): nothing may be
    // posted after that, so wake the loop to see its window gone.
    if (message == WM_DESTROY && window == aboutWindow && aboutLoopRuns) PostMessageA(nullptr, WM_NULL, 0, 0);
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (window == aboutWindow) paintAbout(dc);
    EndPaint(window, &paint);
    return 0;
}
