#include "fxhost/processinfo.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kObjectNameInformation = 1;
struct CountedText {  // UNICODE_STRING
    USHORT length, capacity;
    const wchar_t* text;
};
// Handle values are multiples of 4, handed out from the lowest free one, so
// the table ends well before this many invalid values in a row.
constexpr uintptr_t kHandleGap = 4 * 4096;

FARPROC ntdllFunction(const char* name) { return GetProcAddress(GetModuleHandleA("ntdll.dll"), name); }

// The handle values of this process, asked of its own table one by one:
// GetProcessHandleCount answers 0 under Wine, and the system-wide handle
// list is a heavy request of the wineserver while other processes come and go.
bool ownHandles(std::vector<HANDLE>& handles) {
    handles.clear();
    DWORD flags;
    for (uintptr_t value = 4, lastValid = 0; value - lastValid <= kHandleGap; value += 4) {
        HANDLE handle = reinterpret_cast<HANDLE>(value);
        if (!GetHandleInformation(handle, &flags)) continue;
        handles.push_back(handle);
        lastValid = value;
    }
    return true;
}

// The object's full name, "" for an unnamed one.
std::wstring objectName(QueryObject query, HANDLE handle) {
    alignas(8) char buffer[2048];
    ULONG length = 0;
    if (query(handle, kObjectNameInformation, buffer, sizeof buffer, &length) != 0) return std::wstring();
    const auto* name = reinterpret_cast<const CountedText*>(buffer);
    return name->text ? std::wstring(name->text, name->length / sizeof(wchar_t)) : std::wstring();
}
}  // namespace

int processHandleCount() {
    std::vector<HANDLE> handles;
    return ownHandles(handles) ? static_cast<int>(handles.size()) : -1;
}

int processHandlesNamed(const char* name) {
    auto query = reinterpret_cast<QueryObject>(ntdllFunction("NtQueryObject"));
    std::vector<HANDLE> handles;
    if (!query || !ownHandles(handles)) return -1;
    const std::wstring suffix = L"\\" + std::wstring(name, name + strlen(name));
    int count = 0;
    for (HANDLE handle : handles) {
        const std::wstring full = objectName(query, handle);
        count += full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return count;
}
