/*
 * Answers a file dialog from a second thread, because the thread that opened it is held in the
 * modal loop. The constructor starts run(), which polls for the dialog by title, records its state
 * through read(), then cancels it or fills it in, confirms it and hands over to answerPrompts().
 * The worker writes seen_ without a lock, so the results may be read only once finish() has joined
 * the thread. Both window searches use matchDialog: by title for the file dialog, by owner for its
 * message boxes.
 */
#include "tests/support/filedialogdriver.h"

#include <commdlg.h>
#include <dlgs.h>

namespace {
constexpr char kDialogClass[] = "#32770";
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr DWORD kWaitForDialogMs = 10000;
constexpr DWORD kDialogSettleMs = 200;  // the dialog has filled its lists
constexpr DWORD kGiveUpMs = 5000;

struct DialogSearch {
    const std::string* title;
    HWND owner;  // when set, only dialogs it owns
    HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<DialogSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    // Message boxes and other programs' dialogs share this class, so the process is compared too,
    // and title or owner narrows the match further.
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || lstrcmpA(name, kDialogClass) != 0) return TRUE;
    if (search->owner && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
    if (search->title) {
        char text[128] = {};
        GetWindowTextA(window, text, sizeof text);
        if (*search->title != text) return TRUE;
    }
    // FALSE ends the enumeration, so the first match wins; without one, found stays null.
    search->found = window;
    return FALSE;
}

std::string itemText(HWND dialog, int id) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}
}  // namespace

HWND findShownDialog(const std::string& title) {
    DialogSearch search = {&title, nullptr, nullptr};
    EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

FileDialogDriver::FileDialogDriver(const std::string& title, Action action, const std::string& fileName, int filter,
                                   void (*onShown)(void*, HWND), void* context)
    : title_(title), action_(action), fileName_(fileName), filter_(filter), onShown_(onShown), context_(context) {
    callerDone_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Started last: the thread uses this object at once, so callerDone_ and the other members must
    // be ready.
    thread_ = CreateThread(nullptr, 0, main, this, 0, nullptr);
}

FileDialogDriver::~FileDialogDriver() {
    // The worker may still be waiting on callerDone_, so it is joined before the handle is closed.
    finish();
    CloseHandle(callerDone_);
}

const ShownFileDialog& FileDialogDriver::finish() {
    if (thread_) {
        // The event only ends the wait for a dialog. Once one is found, the join lasts until run()
        // has dealt with it. A second call finds thread_ null and just returns the results.
        SetEvent(callerDone_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    return seen_;
}

DWORD WINAPI FileDialogDriver::main(LPVOID self) {
    static_cast<FileDialogDriver*>(self)->run();
    return 0;
}

void FileDialogDriver::read(HWND dialog) {
    seen_.shown = true;
    seen_.owner = GetWindow(dialog, GW_OWNER);
    // A modal dialog disables its owner, so true here means the owner could still take input;
    // without an owner it is false.
    seen_.ownerEnabled = seen_.owner && IsWindowEnabled(seen_.owner);
    char folder[MAX_PATH] = {};
    SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    seen_.folder = folder;
    seen_.proposedName = itemText(dialog, cmb13);
    HWND filters = GetDlgItem(dialog, cmb1);
    const int count = static_cast<int>(SendMessageA(filters, CB_GETCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
        char text[128] = {};
        SendMessageA(filters, CB_GETLBTEXT, k, reinterpret_cast<LPARAM>(text));
        seen_.filters.push_back(text);
    }
    seen_.selectedFilter = static_cast<int>(SendMessageA(filters, CB_GETCURSEL, 0, 0));
    HWND readOnly = GetDlgItem(dialog, chx1);
    seen_.readOnlyBoxVisible = readOnly && IsWindowVisible(readOnly);
}

// The dialog's questions and complaints are message boxes it owns: Yes to a
// Yes/No question, OK to the rest. A dialog that is still open after that
// did not take the name: it is cancelled, so the test fails instead of hanging.
void FileDialogDriver::answerPrompts(HWND dialog) {
    // Counts only the 10 ms sleeps, about 500 passes before giving up; time spent on a message box
    // is not included.
    for (DWORD waited = 0; IsWindow(dialog); waited += 10) {
        if (waited >= kGiveUpMs) {
            seen_.gaveUp = true;
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            return;
        }
        DialogSearch search = {nullptr, dialog, nullptr};
        EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
        if (search.found) {
            Sleep(50);
            seen_.prompts.push_back(itemText(search.found, kMessageBoxTextId));
            // Only a Yes/No box has an IDYES button. The wait that follows keeps the same box from
            // being found and recorded twice.
            PostMessageA(search.found, WM_COMMAND, GetDlgItem(search.found, IDYES) ? IDYES : IDOK, 0);
            while (IsWindow(search.found)) Sleep(10);
        }
        Sleep(10);
    }
}

void FileDialogDriver::run() {
    HWND dialog = nullptr;
    for (DWORD waited = 0; !dialog && waited < kWaitForDialogMs; waited += 10) {
        // This wait is also the 10 ms pause between polls. If the caller finishes first, the
        // thread leaves with seen_.shown still false.
        if (WaitForSingleObject(callerDone_, 10) == WAIT_OBJECT_0) return;
        dialog = findShownDialog(title_);
    }
    if (!dialog) return;
    Sleep(kDialogSettleMs);
    read(dialog);
    // Called after read(), so whatever the callback does to the dialog cannot alter the recorded
    // proposals.
    if (onShown_) onShown_(context_, dialog);
    if (action_ == kCancel) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return;
    }
    if (filter_ >= 0) {
        HWND filters = GetDlgItem(dialog, cmb1);
        SendMessageA(filters, CB_SETCURSEL, filter_, 0);
        // CB_SETCURSEL notifies nobody, so the dialog is told by hand. The message is sent, not
        // posted, so the new type is handled before the name is typed.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELENDOK), reinterpret_cast<LPARAM>(filters));
    }
    SetWindowTextA(GetDlgItem(dialog, cmb13), fileName_.c_str());
    // Posted, because a sent IDOK would block this thread while a replace question is open, and
    // this thread has to answer that question.
    PostMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    answerPrompts(dialog);
}
