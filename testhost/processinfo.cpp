/*
 * Counts this process's open handles, in total or by object name, through two ntdll functions
 * looked up at run time. Both counts start from ownHandles, which filters the system-wide list by
 * process id; the count by name then queries each handle's object and compares the end of its
 * name. A result of -1 means that the system did not answer, which keeps a failure apart from a
 * true 0.
 */
#include "testhost/processinfo.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
// The system's handle list (information class 16): a count, then one entry per handle.
constexpr ULONG kSystemHandleInformation = 16;
struct SystemHandleEntry {
    ULONG ownerProcessId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ULONG access;
};
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
using QueryObject = LONG(WINAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kObjectNameInformation = 1;
struct CountedText {  // UNICODE_STRING
    USHORT length, capacity;
    const wchar_t* text;
};

FARPROC ntdllFunction(const char* name) { return GetProcAddress(GetModuleHandleA("ntdll.dll"), name); }

// The handle values of this process, from the system-wide list
// (GetProcessHandleCount answers 0 under Wine); false when the system does not say.
bool ownHandles(std::vector<HANDLE>& handles) {
    auto query = reinterpret_cast<QuerySystemInformation>(ntdllFunction("NtQuerySystemInformation"));
    if (!query) return false;
    std::vector<char> buffer(1 << 20);
    // A failed query continues into the loop's step, which doubles the buffer: 1 MiB at first, 32
    // MiB on the sixth and last try.
    for (int attempt = 0; attempt < 6; ++attempt, buffer.resize(buffer.size() * 2)) {
        ULONG length = 0;
        if (query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length) != 0)
            continue;  // most often: the buffer is too small
        const ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
        // The entries follow the 4-byte count directly, which holds in a 32-bit build, where the
        // pointer inside an entry needs only 4-byte alignment.
        const auto* entry = reinterpret_cast<const SystemHandleEntry*>(buffer.data() + sizeof(ULONG));
        const DWORD self = GetCurrentProcessId();
        handles.clear();
        for (ULONG k = 0; k < entries; ++k)
            if (entry[k].ownerProcessId == self) handles.push_back(reinterpret_cast<HANDLE>(entry[k].handle));
        return true;
    }
    return false;
}

// The object's full name, "" for an unnamed one.
std::wstring objectName(QueryObject query, HANDLE handle) {
    // The query puts the CountedText and its characters into this one buffer, hence the alignment
    // and the extra room. A name that does not fit makes the query fail, and the object then
    // counts as unnamed.
    alignas(8) char buffer[2048];
    ULONG length = 0;
    if (query(handle, kObjectNameInformation, buffer, sizeof buffer, &length) != 0) return std::wstring();
    const auto* name = reinterpret_cast<const CountedText*>(buffer);
    // The length is in bytes, so it is halved for 2-byte characters.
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
    // Full names start with a directory path, so only the end is compared; the backslash keeps
    // "Lock" from matching "MyLock".
    const std::wstring suffix = L"\\" + std::wstring(name, name + strlen(name));
    int count = 0;
    for (HANDLE handle : handles) {
        const std::wstring full = objectName(query, handle);
        // The size test must come first: for a name shorter than the suffix the subtraction would
        // wrap.
        count += full.size() >= suffix.size() && full.compare(full.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    return count;
}
