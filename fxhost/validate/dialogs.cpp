#include "fxhost/validate/dialogs.h"

#include <cstring>
#include <cwchar>
#include <vector>

namespace {

struct Seen {
    HWND panel;
    std::vector<HWND> own, dialogs, help;
};

bool classIs(HWND window, const char* name) {
    char text[64] = {};
    GetClassNameA(window, text, sizeof text);
    return strcmp(text, name) == 0;
}

// The help viewer is a process of its own; only its boxes are answered there,
// so that another program's windows on the same server are left alone.
bool ofHelpViewer(DWORD process) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
    if (!h) return false;
    char path[MAX_PATH] = {};
    DWORD size = sizeof path;
    const bool read = QueryFullProcessImageNameA(h, 0, path, &size) != 0;
    CloseHandle(h);
    const size_t n = strlen(path);
    return read && n >= 12 && _stricmp(path + n - 12, "winhlp32.exe") == 0;
}

BOOL CALLBACK look(HWND window, LPARAM param) {
    auto* seen = reinterpret_cast<Seen*>(param);
    if (!IsWindowVisible(window) || classIs(window, "#32768")) return TRUE;  // menus are answered apart
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    const bool dialog = classIs(window, "#32770");
    if (process != GetCurrentProcessId()) {
        if (dialog && ofHelpViewer(process)) seen->help.push_back(window);
        return TRUE;
    }
    // InternalGetWindowText sends nothing: the window's thread may be busy.
    WCHAR title[32] = {};
    InternalGetWindowText(window, title, 32);
    if (dialog && wcscmp(title, L"WARNING!") != 0) seen->dialogs.push_back(window);
    else if (!dialog && seen->panel && window != seen->panel && GetWindow(window, GW_OWNER) == seen->panel)
        seen->own.push_back(window);
    return TRUE;
}

// Counted once: the answer is given time to close the window.
void awaitGone(HWND window) {
    for (int waited = 0; IsWindow(window) && IsWindowVisible(window) && waited < 1500; waited += 10) Sleep(10);
}

}  // namespace

void answerDialogs(HWND panel, DialogCounts& counts) {
    Seen seen = {panel, {}, {}, {}};
    EnumWindows(look, reinterpret_cast<LPARAM>(&seen));
    for (HWND w : seen.own) {
        // A press anywhere in the thread's windows closes a modal box that
        // runs its own loop; WM_CLOSE closes an ordinary one.
        PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        PostMessageA(w, WM_CLOSE, 0, 0);
        awaitGone(w);
        ++counts.windowsClosed;
    }
    for (HWND d : seen.dialogs) {
        // A file dialog and a box with Cancel take IDCANCEL; a box with OK
        // only takes WM_CLOSE as a cancel.
        if (GetDlgItem(d, IDCANCEL)) PostMessageA(d, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(d, IDCANCEL)));
        else PostMessageA(d, WM_CLOSE, 0, 0);
        awaitGone(d);
        ++counts.dialogsCancelled;
    }
    for (HWND h : seen.help) {
        PostMessageA(h, WM_COMMAND, GetDlgItem(h, IDNO) ? IDNO : IDCANCEL, 0);
        awaitGone(h);
        ++counts.helpAnswered;
    }
}
