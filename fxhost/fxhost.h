#pragma once
// The test host: loads a plug-in DLL exactly as a host does, owns its
// FxHostBlock and a hidden main window, records what the plug-in sends back,
// and closes the plug-in's modal warnings from a watcher thread.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/exports.h"
#include "host/samples.h"

struct AutomationEvent {
    int32_t pluginId, assignment, routeId, param, value, lowest, highest;
};

struct Notification {
    int32_t code;
    LPARAM lParam;
    AutomationEvent event;  // the block's event fields at that moment, for code 100
};

struct FxHostOptions {
    int32_t sampleRate = 44100;
    int32_t hostAudioSetting = 0;
    int32_t pluginId = 0x5A17;
    uint32_t firstReturnRoute = 32;
    uint32_t firstOutputRoute = 40;
};

// The win32 thread model has no std::mutex: a critical section with a scoped guard.
class RecordLock {
public:
    RecordLock() { InitializeCriticalSection(&section_); }
    ~RecordLock() { DeleteCriticalSection(&section_); }
    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

struct RecordGuard {
    explicit RecordGuard(RecordLock& lock) : lock_(lock) { lock_.lock(); }
    ~RecordGuard() { lock_.unlock(); }
    RecordLock& lock_;
};

class FxHost {
public:
    // Words of the block that the host does not fill hold this pattern, so
    // that a test sees any write the module makes outside its fields.
    static constexpr uint8_t kUnusedFill = 0xA5;
    static constexpr size_t kBlockBytes = 1024;

    explicit FxHost(const FxHostOptions& options = FxHostOptions());
    ~FxHost();  // shuts the plug-in down if the test did not, then unloads it
    FxHost(const FxHost&) = delete;
    FxHost& operator=(const FxHost&) = delete;

    // clwm.dll beside the running executable.
    static std::string defaultPluginPath();

    bool load(const std::string& path = defaultPluginPath());
    // Drives exports linked into the running executable instead of a loaded DLL.
    void attach(FxInitProc init, FxMainHandlerProc mainHandler, FxProcessBufferProc processBuffer,
                FxChangePositionProc changePosition);
    const char* init();  // FxInit; returns what it returned
    // Writes argA..argE into the block and calls FxMainHandler(code).
    void send(int32_t code, int32_t argA = 0, int32_t argB = 0, int32_t argC = 0, int32_t argD = 0,
              int32_t argE = 0);
    void shutdown();  // message 1
    // Processes `bytes` of stereo 32-bit frames in place; returns bufferBytes afterwards.
    int32_t process(int32_t assignment, int32_t* buffer, int32_t bytes);
    void changePosition(int32_t position);
    void unload();

    FxHostBlock& block() { return *reinterpret_cast<FxHostBlock*>(blockBytes_); }
    const uint8_t* blockBytes() const { return blockBytes_; }
    HWND window() const { return window_; }
    HMODULE module() const { return module_; }

    FxInitProc fxInit = nullptr;
    FxMainHandlerProc fxMainHandler = nullptr;
    FxProcessBufferProc fxProcessBuffer = nullptr;
    FxChangePositionProc fxChangePosition = nullptr;

    // Called on the host window's thread for every notification as it
    // arrives, inside the plug-in's send, as a host's window procedure runs.
    using NotificationHandler = void (*)(void* context, const Notification& notification);
    void setNotificationHandler(NotificationHandler handler, void* context);

    std::vector<Notification> notifications();
    std::vector<std::string> warnings();  // texts of the warning boxes closed so far
    void clearRecords();
    void pump(DWORD milliseconds = 0);  // handles this thread's messages for a while

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static DWORD WINAPI watcherMain(LPVOID self);
    void watchWarnings();

    alignas(16) uint8_t blockBytes_[kBlockBytes];
    HWND window_ = nullptr;
    HFONT font_ = nullptr;
    HMODULE module_ = nullptr;
    UINT notifyMessage_ = 0;
    bool initialised_ = false;
    bool shutDown_ = false;

    NotificationHandler handler_ = nullptr;
    void* handlerContext_ = nullptr;

    RecordLock recordsMutex_;
    std::vector<Notification> notifications_;
    std::vector<std::string> warnings_;

    HANDLE watcherStop_ = nullptr;
    HANDLE watcher_ = nullptr;
};

// The name a command's messages begin with: "fxhost COMMAND", or the name of
// the front's command that runs it (FXHOST_NAME, "render" for ./run render),
// so that every line a user sees of one command carries one name.
const char* messageName(const char* command);
