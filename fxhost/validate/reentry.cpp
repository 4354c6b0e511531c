// A host that answers back: code 23 answered by re-targeting the panel to
// another assignment (message 15, or 6) or by closing it (7, 9), and a close
// sent while a press waits for its release or while a drag runs. An edit
// belongs to the assignment it started on, and afterwards the cursor is free
// and no window of the plug-in is left. During a drag the host also destroys
// its main window, which owns the panel, or restores all its assignments
// (message 10 with -1) and then presses the right button.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/messages.h"
#include "fxhost/menudriver.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/common.h"

namespace {

constexpr int kSlots = 16;
constexpr int32_t kPressed = 0;  // the assignment every press begins on
constexpr int32_t kOther = 5;    // the one the host switches to
constexpr UINT kAnswerMessage = WM_APP + 20;
constexpr size_t kHeader = 32, kRecord = 56;
constexpr char kSessionProperty[] = "FxValidateSession";

enum Answer { kNoAnswer, kSelectTrack, kOpenOther, kClose, kRemoveOther, kDestroyOwner, kRestoreAll };
const char* answerText(Answer a) {
    switch (a) {
    case kSelectTrack: return "message 15 to another assignment's track";
    case kOpenOther: return "message 6 on another assignment";
    case kClose: return "message 7";
    case kRemoveOther: return "message 9 on another assignment";
    case kDestroyOwner: return "the host's main window destroyed";
    case kRestoreAll: return "message 10 with -1, then a right press";
    default: return "nothing";
    }
}

enum Moment { kOnCode23, kInReleaseWait, kInDrag };

struct Case {
    Moment moment;
    Answer answer;
    bool recording;
};

// The plug-in loaded, sixteen assignments, the panel open on kPressed.
struct Session {
    explicit Session(const ValidateOptions& options) {
        ok = host.load(options.plugin);
        if (!ok) return;
        host.init();
        assignStrips(host, kSlots);
        host.block().runMode = 1;
        for (int32_t a = 0; a < kSlots; ++a) host.send(kMsgStartProcessing, a);
        answers = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(answers, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        previousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(answers, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(answerProc)));
        host.setNotificationHandler(onNotification, this);
        watchOwner();
        open();
    }
    ~Session() {
        if (!ok) return;
        host.setNotificationHandler(nullptr, nullptr);
        DestroyWindow(answers);
        if (IsWindow(host.window())) {
            SetWindowLongPtrA(host.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ownerProc));
            RemovePropA(host.window(), kSessionProperty);
        }
    }
    // The pressed assignment alone, the panel open on it: what message 10
    // gives back then frees and takes again the slot being dragged, and
    // re-targets nothing.
    void keepOnlyPressed() {
        for (int32_t a = 0; a < kSlots; ++a)
            if (a != kPressed) host.send(kMsgRemove, a);
        open();
        restoreBlock = saveSettings(host, -1);
    }
    void open() {
        host.send(kMsgOpenPanel, kPressed, kPressed + 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host.window())),
                  kStripTag);
        panel = findPanel(host);
    }
    void answer(Answer a) {
        switch (a) {
        case kSelectTrack: host.send(kMsgSelectTrack, kOther + 1); break;
        case kOpenOther:
            host.send(kMsgOpenPanel, kOther, kOther + 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(host.window())),
                      kStripTag);
            break;
        case kClose: host.send(kMsgClosePanel); break;
        case kRemoveOther: host.send(kMsgRemove, kOther); break;
        case kDestroyOwner:
            destroyingOwner = true;
            DestroyWindow(host.window());
            break;
        case kRestoreAll:
            restoreSettings(host, -1, restoreBlock);
            notesBeforeRightPress = host.notifications().size();
            break;
        default: break;
        }
    }
    // The host's main window counts what reaches it while it is destroyed.
    void watchOwner() {
        SetPropA(host.window(), kSessionProperty, this);
        ownerProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(host.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchedOwnerProc)));
    }
    static LRESULT CALLBACK watchedOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* s = static_cast<Session*>(GetPropA(window, kSessionProperty));
        if (!s) return DefWindowProcA(window, message, wParam, lParam);
        if (s->destroyingOwner && message == s->notifyMessage) ++s->notesToDyingOwner;
        if (message == WM_NCDESTROY) RemovePropA(window, kSessionProperty);
        return CallWindowProcA(s->ownerProc, window, message, wParam, lParam);
    }
    static void onNotification(void* context, const Notification& n) {
        auto* s = static_cast<Session*>(context);
        if (n.code != kNotifyParamChanged || s->onCode23 == kNoAnswer) return;
        const Answer a = s->onCode23;
        s->onCode23 = kNoAnswer;  // once: the host answers the first change only
        s->answer(a);
    }
    // Sent from another thread, so that the panel's thread handles it inside
    // whatever wait it is in.
    static LRESULT CALLBACK answerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* s = reinterpret_cast<Session*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (message == kAnswerMessage && s) {
            s->answer(static_cast<Answer>(wParam));
            return 0;
        }
        return CallWindowProcA(s ? s->previousProc : DefWindowProcA, window, message, wParam, lParam);
    }

    FxHost host;
    bool ok = false;
    HWND panel = nullptr;
    HWND answers = nullptr;
    WNDPROC previousProc = nullptr;
    Answer onCode23 = kNoAnswer;
    WNDPROC ownerProc = nullptr;
    UINT notifyMessage = RegisterWindowMessageA(kNotifyMessageName);
    bool destroyingOwner = false;
    int notesToDyingOwner = 0;
    std::vector<uint8_t> restoreBlock;
    size_t notesBeforeRightPress = 0;
};

// The screen point of a client point of the panel, with the cursor put there
// as a user's hand would be.
LPARAM pressAt(HWND panel, POINT at) {
    POINT screen = at;
    ClientToScreen(panel, &screen);
    SetCursorPos(screen.x, screen.y);
    return MAKELPARAM(at.x, at.y);
}

// Answers menus with Esc and ends a window move that waits for a release,
// while the message thread explores the panel.
struct Escaper {
    explicit Escaper(HWND panel) : panel(panel) { thread = CreateThread(nullptr, 0, main, this, 0, nullptr); }
    ~Escaper() {
        stop = 1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    static DWORD WINAPI main(LPVOID param) {
        auto* e = static_cast<Escaper*>(param);
        LONG beat = -1;
        DWORD since = GetTickCount();
        while (!e->stop) {
            Sleep(5);
            if (HWND menu = findShownMenu()) {
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
                Sleep(20);
                continue;
            }
            if (e->beat != beat) beat = e->beat, since = GetTickCount();
            else if (GetTickCount() - since > 500) PostMessageA(e->panel, WM_LBUTTONUP, 0, 0), since = GetTickCount();
        }
        return 0;
    }
    HWND panel;
    volatile LONG stop = 0, beat = 0;
    HANDLE thread;
};

struct EditPoints {
    bool found = false;  // a click on it reports one edit and opens no menu
    bool drags = false;  // and a press held on it clips the cursor: a drag
    POINT point = {0, 0};
};

bool heldPressDrags(Session& s, POINT at) {
    PostMessageA(s.panel, WM_LBUTTONDOWN, MK_LBUTTON, pressAt(s.panel, at));
    s.host.pump(400);
    const bool clipped = !cursorFree();
    PostMessageA(s.panel, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
    s.host.pump(200);
    ClipCursor(nullptr);
    return clipped;
}

// The panel explored with clicks from its top left, row by row, until a point
// whose click is one recorded edit and whose held press is a drag.
EditPoints findEditPoint(const ValidateOptions& options) {
    EditPoints result;
    Session s(options);
    if (!s.ok || !s.panel) return result;
    s.host.block().automationOn = 1;
    RECT client;
    GetClientRect(s.panel, &client);
    Escaper escaper(s.panel);
    for (LONG y = 2; y < client.bottom && !result.drags; y += 6) {
        for (LONG x = 2; x < client.right && !result.drags; x += 9) {
            InterlockedIncrement(&escaper.beat);
            if (!IsWindow(s.panel)) s.open(), escaper.panel = s.panel;
            if (!s.panel) return result;
            const POINT at = {x, y};
            s.host.clearRecords();
            PostMessageA(s.panel, WM_LBUTTONDOWN, MK_LBUTTON, pressAt(s.panel, at));
            PostMessageA(s.panel, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
            s.host.pump(5);
            int edits = 0, menus = 0;
            for (const Notification& n : s.host.notifications()) {
                edits += n.code == kNotifyAutomationEvent && n.event.param != 0;
                menus += n.code == kNotifyPopupOpens;
            }
            if (edits != 1 || menus) continue;
            if (!result.found) result.found = true, result.point = at;
            InterlockedIncrement(&escaper.beat);
            if (heldPressDrags(s, at)) result.drags = true, result.point = at;
        }
    }
    return result;
}

// Assignment index -> its five stored values, from message 11's block of all.
std::vector<std::vector<int32_t>> storedValues(FxHost& host) {
    std::vector<std::vector<int32_t>> values(kSlots);
    const std::vector<uint8_t> block = saveSettings(host, -1);
    for (size_t at = kHeader; at + kRecord <= block.size(); at += kRecord) {
        int32_t words[8];
        memcpy(words, block.data() + at, sizeof words);
        if (words[0] >= 0 && words[0] < kSlots) values[words[0]].assign(words + 3, words + 8);
    }
    return values;
}

// The host's hand during a held press: the close or re-target sent while
// the press waits for its release, or while the drag runs with the cursor
// held off the field's centre; then the release.
struct HeldPress {
    Session* session;
    Moment moment;
    Answer answer;
    POINT at;
    bool dragSeen = false;
    bool freeAfterAnswer = false;
    static DWORD WINAPI main(LPVOID param) {
        auto* h = static_cast<HeldPress*>(param);
        if (h->moment == kInReleaseWait) {
            Sleep(60);
            SendMessageA(h->session->answers, kAnswerMessage, h->answer, 0);
            Sleep(400);
        } else {
            for (int waited = 0; waited < 2000 && cursorFree(); waited += 10) Sleep(10);
            RECT clip;
            GetClipCursor(&clip);
            h->dragSeen = !cursorFree();
            if (h->dragSeen) SetCursorPos(clip.left, clip.top);  // the strip's top: the fastest steps up
            Sleep(500);
            SendMessageA(h->session->answers, kAnswerMessage, h->answer, 0);
            h->freeAfterAnswer = cursorFree();
            if (h->answer == kRestoreAll) {
                PostMessageA(h->session->panel, WM_RBUTTONDOWN, MK_RBUTTON | MK_LBUTTON, MAKELPARAM(h->at.x, h->at.y));
                Sleep(300);
            }
            Sleep(500);
        }
        PostMessageA(h->session->panel, WM_LBUTTONUP, 0, 0);
        return 0;
    }
};

void runCase(const ValidateOptions& options, Report& report, const EditPoints& edit, const Case& c) {
    char name[200];
    snprintf(name, sizeof name, "%s answered with %s, %s",
             c.moment == kOnCode23 ? "code 23 after a click" : c.moment == kInReleaseWait ? "a held press's release wait" : "a drag",
             answerText(c.answer), c.recording ? "while the host records" : "while it does not record");
    setCurrentCase(std::string("reentry: ") + name);
    Session s(options);
    if (!s.ok || !s.panel) return report.check(false, std::string(name) + ": the panel does not open");
    s.host.block().automationOn = c.recording;
    if (c.answer == kRestoreAll) s.keepOnlyPressed();
    if (!s.panel) return report.check(false, std::string(name) + ": the panel does not open again");
    const std::vector<std::vector<int32_t>> before = storedValues(s.host);
    s.host.clearRecords();
    bool dragSeen = true;
    bool freeAfterAnswer = true;
    if (c.moment == kOnCode23) {
        s.onCode23 = c.answer;
        PostMessageA(s.panel, WM_LBUTTONDOWN, MK_LBUTTON, pressAt(s.panel, edit.point));
        PostMessageA(s.panel, WM_LBUTTONUP, 0, MAKELPARAM(edit.point.x, edit.point.y));
        s.host.pump(300);
    } else {
        HeldPress hand = {&s, c.moment, c.answer, edit.point};
        PostMessageA(s.panel, WM_LBUTTONDOWN, MK_LBUTTON, pressAt(s.panel, edit.point));
        HANDLE thread = CreateThread(nullptr, 0, HeldPress::main, &hand, 0, nullptr);
        while (MsgWaitForMultipleObjects(1, &thread, FALSE, 10000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) s.host.pump();
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        s.host.pump(300);
        dragSeen = hand.dragSeen;
        freeAfterAnswer = hand.freeAfterAnswer;
    }
    std::string why;
    long edits = 0;
    for (const Notification& n : s.host.notifications()) {
        if (n.code != kNotifyAutomationEvent) continue;
        ++edits;
        if (n.event.assignment != kPressed && why.empty())
            why = "an edit begun on assignment " + std::to_string(kPressed) + " was reported for assignment " +
                  std::to_string(n.event.assignment);
    }
    if (!c.recording) {
        const std::vector<std::vector<int32_t>> after = storedValues(s.host);
        for (int a = 0; a < kSlots && why.empty(); ++a)
            if (a != kPressed && !after[a].empty() && after[a] != before[a])
                why = "an edit begun on assignment " + std::to_string(kPressed) + " changed the stored values of assignment " +
                      std::to_string(a);
        if (why.empty() && c.answer == kRestoreAll && after[kPressed] != before[kPressed])
            why = "the stored values of assignment " + std::to_string(kPressed) + " are not the restored ones";
        if (why.empty() && c.moment != kInReleaseWait && c.answer != kRestoreAll && after[kPressed] == before[kPressed])
            why = "the edit was stored nowhere";
    } else if (why.empty() && c.moment == kOnCode23 && edits == 0) {
        why = "the click reported no edit";
    }
    if (why.empty() && c.moment == kInDrag && !dragSeen) why = "the held press did not become a drag";
    const bool endsDrag = c.answer == kDestroyOwner || c.answer == kRestoreAll;
    if (why.empty() && endsDrag && !freeAfterAnswer) why = "the drag went on, the cursor clipped";
    if (why.empty() && c.answer == kDestroyOwner && s.notesToDyingOwner != 0)
        why = std::to_string(s.notesToDyingOwner) + " notification(s) sent to the host's window while it was destroyed";
    if (why.empty() && c.answer == kDestroyOwner && IsWindow(s.panel)) why = "the panel outlived the window that owns it";
    if (why.empty() && c.answer == kRestoreAll) {
        const std::vector<Notification> notes = s.host.notifications();
        for (size_t k = s.notesBeforeRightPress; k < notes.size() && why.empty(); ++k)
            if (notes[k].code == kNotifyParamChanged) why = "the right press after the restore changed a value (code 23)";
    }
    if (why.empty() && !cursorFree()) why = "the cursor is left clipped";
    const bool closes = c.answer == kClose || c.answer == kRemoveOther || c.answer == kDestroyOwner;
    if (why.empty() && closes && visibleWindows(s.host) != 0)
        why = std::to_string(visibleWindows(s.host)) + " window(s) of the plug-in left after the close";
    ClipCursor(nullptr);  // the display is shared: never leave it pinned
    s.host.send(kMsgClosePanel);
    s.host.pump(50);
    if (why.empty() && visibleWindows(s.host) != 0) why = "a window of the plug-in is left after message 7";
    report.check(why.empty(), std::string(name) + ": " + why);
}

}  // namespace

void validateReentry(const ValidateOptions& options, Report& report) {
    report.begin("reentry");
    setCurrentCase("reentry: exploring the panel");
    const EditPoints edit = findEditPoint(options);
    if (!edit.found) {
        report.figure("reentry: no click on the panel reported an edit while the host records; nothing to answer");
        return;
    }
    char line[160];
    snprintf(line, sizeof line, "reentry: presses at client point (%ld, %ld), %s", edit.point.x, edit.point.y,
             edit.drags ? "where a held press drags" : "no held press drags: no drag cases");
    report.figure(line);
    const Case cases[] = {
        {kOnCode23, kSelectTrack, true},    {kOnCode23, kSelectTrack, false}, {kOnCode23, kOpenOther, true},
        {kOnCode23, kOpenOther, false},     {kOnCode23, kClose, true},        {kOnCode23, kRemoveOther, true},
        {kInReleaseWait, kClose, true},     {kInReleaseWait, kRemoveOther, true},
        {kInDrag, kSelectTrack, true},      {kInDrag, kSelectTrack, false},   {kInDrag, kOpenOther, true},
        {kInDrag, kClose, true},            {kInDrag, kRemoveOther, true},
        {kInDrag, kDestroyOwner, false},    {kInDrag, kRestoreAll, false},
    };
    for (int round = 0; round < (options.level >= 2 ? 3 : 1); ++round)
        for (const Case& c : cases)
            if (c.moment != kInDrag || edit.drags) runCase(options, report, edit, c);
}
