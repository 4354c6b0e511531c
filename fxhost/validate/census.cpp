/*
 * Takes a snapshot of what the current process holds and formats it as one line. The GDI and USER
 * counts ask the system first and fall back on walking handles or windows when the answer is 0,
 * while private memory is summed by walking the address space. No snapshot leaves anything behind
 * in this code, so two of them can be subtracted to get growth.
 */
#include "fxhost/validate/census.h"

#include <windows.h>

#include <cstdio>

#include "fxhost/processinfo.h"

namespace {

// Wine accepts a GDI handle by its table index alone; Windows counts itself.
int gdiObjects() {
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (counted) return static_cast<int>(counted);
    int n = 0;
    // GetObjectType answers 0 for a value that is no live GDI object, so probing every index from
    // 1 to 65535 counts just the live ones.
    for (uintptr_t index = 1; index < 0x10000; ++index)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(index))) ++n;
    return n;
}

struct WindowCount {
    DWORD process;
    int n;
};

// EnumChildWindows already descends into grandchildren, so this must not recurse or they would
// count twice.
BOOL CALLBACK countChild(HWND, LPARAM count) {
    ++reinterpret_cast<WindowCount*>(count)->n;
    return TRUE;
}

BOOL CALLBACK countWindow(HWND window, LPARAM param) {
    auto* count = reinterpret_cast<WindowCount*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != count->process) return TRUE;
    ++count->n;
    EnumChildWindows(window, countChild, param);
    return TRUE;
}

// The process's windows, top-level and child, and message-only ones.
int userObjects() {
    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    if (counted) return static_cast<int>(counted);
    WindowCount count = {GetCurrentProcessId(), 0};
    EnumWindows(countWindow, reinterpret_cast<LPARAM>(&count));
    // EnumWindows does not reach message-only windows; passing the previous one back in steps to
    // its next sibling until null.
    for (HWND w = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); w;
         w = FindWindowExA(HWND_MESSAGE, w, nullptr, nullptr))
        countWindow(w, reinterpret_cast<LPARAM>(&count));
    return count.n;
}

// Committed private memory, region by region: PrivateUsage is 0 under Wine.
int64_t privateCommitted() {
    int64_t bytes = 0;
    MEMORY_BASIC_INFORMATION info;
    // VirtualQuery returns 0 once the address lies beyond user space, which ends the walk.
    for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
         at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) bytes += static_cast<int64_t>(info.RegionSize);
        // A region that ends at the very top of the address space makes the sum wrap round to a
        // low address; without this the walk would start over.
        if (static_cast<const char*>(info.BaseAddress) + info.RegionSize < at) break;
    }
    return bytes;
}

}  // namespace

Census Census::take() {
    Census c;
    c.kernel = processHandleCount();
    c.gdi = gdiObjects();
    c.user = userObjects();
    c.privateBytes = privateCommitted();
    return c;
}

std::string Census::text() const {
    char line[128];
    snprintf(line, sizeof line, "kernel %d, GDI %d, USER %d, private %lld KB", kernel, gdi, user,
             static_cast<long long>(privateBytes / 1024));
    return line;
}
