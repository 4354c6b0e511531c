/*
 * Finds the popup menu this process is showing, records its items and then ends it by a choice,
 * Esc or an outside click. The constructor starts a thread that polls for the menu, so the driver
 * has to exist before its creator enters the blocking menu loop. The results are written without a
 * lock, so read them after finish, which joins the thread.
 */
#include "fxhost/menudriver.h"

namespace {
// The system's window class for popup menus.
constexpr char kMenuClass[] = "#32768";

BOOL CALLBACK matchMenu(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    // EnumWindows also lists other processes' windows, hence the process test. TRUE goes on to the
    // next window, FALSE ends the search at the first match.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || lstrcmpA(name, kMenuClass) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

void realClickAt(POINT p) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Absolute mouse input runs from 0 to 65535 across the primary screen: at width 1920, x = 960
    // becomes 32784.
    const DWORD x = static_cast<DWORD>(p.x * 65535 / (w - 1)), y = static_cast<DWORD>(p.y * 65535 / (h - 1));
    mouse_event(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, x, y, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE, x, y, 0, 0);
}
}  // namespace

HWND findShownMenu() {
    HWND found = nullptr;
    EnumWindows(matchMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

MenuDriver::MenuDriver(Action action, int item, POINT outside, void (*onShown)(void*), void* context)
    : action_(action), item_(item), outside_(outside), onShown_(onShown), context_(context) {
    thread_ = CreateThread(nullptr, 0, main, this, 0, nullptr);
}

MenuDriver::~MenuDriver() { finish(); }

void MenuDriver::finish() {
    // The null handle makes a second call harmless, as when the destructor follows an explicit
    // finish.
    if (!thread_) return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD WINAPI MenuDriver::main(LPVOID self) {
    static_cast<MenuDriver*>(self)->run();
    return 0;
}

void MenuDriver::run() {
    for (int waited = 0; !menuWindow && waited < 5000; waited += 10) {
        Sleep(10);
        menuWindow = findShownMenu();
    }
    if (!menuWindow) return;
    shown = true;
    Sleep(50);  // the menu has drawn itself
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0));
    const int count = GetMenuItemCount(menu);
    for (int k = 0; k < count; ++k) {
        ShownMenuItem item;
        char text[64] = {};
        GetMenuStringA(menu, k, text, sizeof text, MF_BYPOSITION);
        item.text = text;
        item.id = GetMenuItemID(menu, k);
        item.state = GetMenuState(menu, k, MF_BYPOSITION);
        GetMenuItemRect(nullptr, menu, k, &item.rect);
        items.push_back(item);
    }
    if (onShown_) onShown_(context_);
    if (action_ == kEscape) {
        PostMessageA(menuWindow, WM_KEYDOWN, VK_ESCAPE, 0);
    } else if (action_ == kClickOutside) {
        realClickAt(outside_);
    } else if (item_ >= 0 && item_ < count) {
        // An index outside the menu posts nothing, and the wait below then lasts until the menu
        // closes or 5 s pass.
        const RECT& r = items[item_].rect;
        const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PostMessageA(menuWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageA(menuWindow, WM_LBUTTONUP, 0, at);
    }
    for (int waited = 0; IsWindow(menuWindow) && IsWindowVisible(menuWindow) && waited < 5000; waited += 10) Sleep(10);
}
