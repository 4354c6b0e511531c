#pragma once
// Drives a popup menu of this process from a thread of its own while the
// thread that shows it sits in the menu's modal loop, as a user would.
#include <windows.h>

#include <string>
#include <vector>

struct ShownMenuItem {
    std::string text;
    UINT id;
    UINT state;  // GetMenuState: MF_CHECKED, MF_DEFAULT, MF_MENUBARBREAK…
    RECT rect;   // screen coordinates
};

class MenuDriver {
public:
    enum Action { kChoose, kEscape, kClickOutside };
    // Waits up to 5 s for the menu, reads it, calls `onShown` (on the
    // driver's thread), then chooses item `item`, presses Esc, or clicks at
    // the screen point `outside` with real input.
    MenuDriver(Action action, int item = 0, POINT outside = {0, 0}, void (*onShown)(void*) = nullptr,
               void* context = nullptr);
    ~MenuDriver();  // waits for the thread
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;

    void finish();  // waits for the thread; the fields below are then complete
    bool shown = false;
    HWND menuWindow = nullptr;
    std::vector<ShownMenuItem> items;

private:
    static DWORD WINAPI main(LPVOID self);
    void run();
    Action action_;
    int item_;
    POINT outside_;
    void (*onShown_)(void*);
    void* context_;
    HANDLE thread_ = nullptr;
};

// This process's visible popup menu window, or null.
HWND findShownMenu();
