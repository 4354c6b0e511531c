/*
 * Drives a plug-in through its four exports, passing arguments and results in one block of memory
 * that both sides share. A caller uses load or attach, then init, then send, process and
 * changePosition; shutdown goes out at most once per load, before the DLL is freed. Notifications
 * come back as window messages to the thread that built the host, while a second thread answers
 * warning boxes that would otherwise block the caller. Both threads add to the records, so these
 * are touched only under recordsMutex_.
 */
#include "fxhost/fxhost.h"

#include <cstdlib>
#include <cstring>

#include "host/messages.h"

namespace {
constexpr char kHostClassName[] = "FxTestHostMain";
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr DWORD kWatchTurnMs = 10;

struct WatchState {
    DWORD processId;
    std::vector<HWND> boxes;
};

// Returns TRUE for every window, as FALSE would end the enumeration. The process is compared
// first, since another program may show a box with the same title; #32770 is the system's class
// for dialog boxes.
BOOL CALLBACK collectWarningBoxes(HWND window, LPARAM param) {
    auto* state = reinterpret_cast<WatchState*>(param);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != state->processId || !IsWindowVisible(window)) return TRUE;
    char className[16] = {};
    char title[32] = {};
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, title, sizeof title);
    if (strcmp(className, "#32770") == 0 && strcmp(title, kWarningTitle) == 0) state->boxes.push_back(window);
    return TRUE;
}
}  // namespace

FxHost::FxHost(const FxHostOptions& options) {
    // Must come before the fields are set below, or it would wipe them.
    memset(blockBytes_, kUnusedFill, sizeof blockBytes_);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kHostClassName;
    RegisterClassA(&wc);  // fails harmlessly for the second host of a process
    window_ = CreateWindowExA(0, kHostClassName, "fxhost", WS_OVERLAPPEDWINDOW, 100, 100, 640, 480, nullptr,
                              nullptr, instance, nullptr);
    // Messages sent during CreateWindowExA arrive before this pointer is set; windowProc finds
    // null and leaves them to DefWindowProcA.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    font_ = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    notifyMessage_ = RegisterWindowMessageA(kNotifyMessageName);

    FxHostBlock& b = block();
    // Window and GDI handles have only 32 significant bits even in a 64-bit process, so the
    // narrowing loses nothing.
    b.hostWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_));
    b.hostFont = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(font_));
    b.sampleRate = options.sampleRate;
    b.hostAudioSetting = options.hostAudioSetting;
    b.pluginId = options.pluginId;
    b.firstReturnRoute = options.firstReturnRoute;
    b.firstOutputRoute = options.firstOutputRoute;
    b.automationOn = 0;
    b.channelCount = 2;
    b.sampleBytes = 4;

    // The event is manual-reset, so a stop stays set until the watcher sees it. It must exist
    // before the thread starts, as the thread waits on it at once.
    watcherStop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    watcher_ = CreateThread(nullptr, 0, watcherMain, this, 0, nullptr);
}

// The plug-in goes first, while the window can still take its messages, the font still exists and
// the watcher can still answer a warning raised during shutdown.
FxHost::~FxHost() {
    unload();
    SetEvent(watcherStop_);
    WaitForSingleObject(watcher_, INFINITE);
    CloseHandle(watcher_);
    CloseHandle(watcherStop_);
    DestroyWindow(window_);
    DeleteObject(font_);
}

// The text lives in one static string: the pointer holds only until the next call, and two threads
// must not call this at once. An empty FXHOST_NAME counts as unset.
const char* messageName(const char* command) {
    static std::string name;
    const char* front = getenv("FXHOST_NAME");
    name = front && *front ? std::string(front) : std::string("fxhost ") + command;
    return name.c_str();
}

std::string FxHost::defaultPluginPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char* slash = strrchr(path, '\\');
    if (slash) slash[1] = '\0';
    return std::string(path) + "clwm.dll";
}

// The exports are looked up by ordinal, not by name. When one is missing the result is false but
// module_ stays set, so unload still frees the DLL; with initialised_ false, shutdown makes no
// call through a null pointer. Unload an earlier module first, or its handle is lost.
bool FxHost::load(const std::string& path) {
    initialised_ = shutDown_ = false;  // a host may load the plug-in again after unloading it
    module_ = LoadLibraryA(path.c_str());
    if (!module_) return false;
    fxInit = reinterpret_cast<FxInitProc>(GetProcAddress(module_, MAKEINTRESOURCEA(kOrdinalFxInit)));
    fxMainHandler =
        reinterpret_cast<FxMainHandlerProc>(GetProcAddress(module_, MAKEINTRESOURCEA(kOrdinalFxMainHandler)));
    fxProcessBuffer =
        reinterpret_cast<FxProcessBufferProc>(GetProcAddress(module_, MAKEINTRESOURCEA(kOrdinalFxProcessBuffer)));
    fxChangePosition = reinterpret_cast<FxChangePositionProc>(
        GetProcAddress(module_, MAKEINTRESOURCEA(kOrdinalFxChangePosition)));
    return fxInit && fxMainHandler && fxProcessBuffer && fxChangePosition;
}

// module_ stays null here, so a later unload sends the shutdown message but frees nothing.
void FxHost::attach(FxInitProc init, FxMainHandlerProc mainHandler, FxProcessBufferProc processBuffer,
                    FxChangePositionProc changePosition) {
    fxInit = init;
    fxMainHandler = mainHandler;
    fxProcessBuffer = processBuffer;
    fxChangePosition = changePosition;
}

const char* FxHost::init() {
    initialised_ = true;
    return fxInit(&block());
}

// All five arguments are written each time, so none is left over from an earlier message.
void FxHost::send(int32_t code, int32_t argA, int32_t argB, int32_t argC, int32_t argD, int32_t argE) {
    FxHostBlock& b = block();
    b.argA = argA;
    b.argB = argB;
    b.argC = argC;
    b.argD = argD;
    b.argE = argE;
    fxMainHandler(code);
}

void FxHost::shutdown() {
    if (!initialised_ || shutDown_) return;
    // Set before the call, so a shutdown from within the handler, a later unload or the destructor
    // does not send the message again.
    shutDown_ = true;
    fxMainHandler(kMsgShutdown);
}

// bufferBytes carries the size both ways: 4096 frames go in as 32768 bytes, and the plug-in may
// leave another size there.
int32_t FxHost::process(int32_t assignment, int32_t* buffer, int32_t bytes) {
    block().bufferBytes = bytes;
    fxProcessBuffer(assignment, buffer);
    return block().bufferBytes;
}

void FxHost::changePosition(int32_t position) {
    block().position = position;
    fxChangePosition();
}

void FxHost::unload() {
    // The shutdown message runs code in the DLL, so it must precede FreeLibrary.
    shutdown();
    if (!module_) return;
    FreeLibrary(module_);
    module_ = nullptr;
}

void FxHost::setNotificationHandler(NotificationHandler handler, void* context) {
    handler_ = handler;
    handlerContext_ = context;
}

// Returns a copy made under the lock, so the caller can walk it while new records arrive.
std::vector<Notification> FxHost::notifications() {
    RecordGuard guard(recordsMutex_);
    return notifications_;
}

std::vector<std::string> FxHost::warnings() {
    RecordGuard guard(recordsMutex_);
    return warnings_;
}

void FxHost::clearRecords() {
    RecordGuard guard(recordsMutex_);
    notifications_.clear();
    warnings_.clear();
}

// With 0 it empties the queue once and returns without sleeping. The unsigned difference survives
// the tick count's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. Call it on the thread that built the
// host, as PeekMessageA sees only the calling thread's messages.
void FxHost::pump(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (milliseconds) Sleep(1);
    } while (GetTickCount() - start < milliseconds);
}

LRESULT CALLBACK FxHost::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* host = reinterpret_cast<FxHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (host && message == host->notifyMessage_) {
        const FxHostBlock& b = host->block();
        Notification n = {static_cast<int32_t>(wParam), lParam, {}};
        // The event's fields are copied now because the next event may overwrite them in the
        // shared block.
        if (n.code == kNotifyAutomationEvent)
            n.event = {b.autoPluginId, b.autoAssignment, b.autoRouteId, b.autoParam,
                       b.autoValue,    b.autoMin,        b.autoMax};
        {
            RecordGuard guard(host->recordsMutex_);
            host->notifications_.push_back(n);
        }
        // Called after the lock is released, so a slow handler does not hold up the watcher.
        if (host->handler_) host->handler_(host->handlerContext_, n);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI FxHost::watcherMain(LPVOID self) {
    static_cast<FxHost*>(self)->watchWarnings();
    return 0;
}

// Watcher thread: records the text of each visible "WARNING!" box of this
// process, then answers it with OK, as a user would.
void FxHost::watchWarnings() {
    // Boxes handled in an earlier turn and still on screen. A closed box drops out of the list, so
    // a new one that gets the same handle value is answered too.
    std::vector<HWND> answered;
    // The wait is both the pause between turns and the stop signal: a timeout means look again,
    // and a set event ends the thread without waiting out the turn.
    while (WaitForSingleObject(watcherStop_, kWatchTurnMs) == WAIT_TIMEOUT) {
        WatchState state = {GetCurrentProcessId(), {}};
        EnumWindows(collectWarningBoxes, reinterpret_cast<LPARAM>(&state));
        std::vector<HWND> stillOpen;
        for (HWND box : state.boxes) {
            stillOpen.push_back(box);
            bool seen = false;
            for (HWND done : answered) seen = seen || done == box;
            if (seen) continue;
            char text[512] = {};
            GetDlgItemTextA(box, kMessageBoxTextId, text, sizeof text);
            {
                RecordGuard guard(recordsMutex_);
                warnings_.push_back(text);
            }
            // Posted, not sent, so the watcher does not wait for the box's thread. The box may
            // thus still be open next turn, when `answered` keeps it from being recorded twice.
            PostMessageA(box, WM_COMMAND, IDOK, 0);
        }
        answered = stillOpen;
    }
}
