// FxInit and FxMainHandler: start-up, message dispatch and shutdown.
#include <windows.h>

#include <cstring>

#include "host/assignments.h"
#include "host/audio.h"
#include "host/exports.h"
#include "host/messages.h"
#include "host/module.h"
#include "panel/paint.h"
#include "panel/panel.h"
#include "panel/tracking.h"
#include "params/automation.h"
#include "params/engine.h"
#include "presets/presetfile.h"
#include "presets/presetstore.h"
#include "presets/settings.h"

namespace {

void copyHostValues(const FxHostBlock& block) {
    pluginId = block.pluginId;
    hostWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(block.hostWindow));
    hostFont = reinterpret_cast<HFONT>(static_cast<uintptr_t>(block.hostFont));
    // SoundTouch refuses rates outside 1..192000; such a value keeps the usual default.
    sampleRate = isUsableSampleRate(block.sampleRate) ? block.sampleRate : kFallbackSampleRate;
    hostAudioSetting = block.hostAudioSetting;
    firstReturnRoute = block.firstReturnRoute;
    firstOutputRoute = block.firstOutputRoute;
}

void findModuleFolders() {
    char fileName[kPathChars] = {};
    GetModuleFileNameA(moduleInstance, fileName, kPathChars);
    fileName[kPathChars - 1] = '\0';
    deriveModuleFolders(fileName);
}

// Engines reachable by FxProcessBuffer must have a rate and channels before
// their first buffer, whether or not their slot is in use.
void configureAllEngines() {
    for (int32_t i = 0; i < kAssignmentCount; ++i) applyParams(i, -1);
}

// Message 7: the help program ends together with the panel; a panel found
// gone is forgotten before its handle is passed on.
void onClosePanel() {
    WinHelpA(panelOpen() ? panelWindow : nullptr, kHelpFileName, HELP_QUIT, 0);
    closePanel();
}

// Message 1, in this order; returns once the tracking thread has ended. The
// mutex handle and the classes go last: a host that loads and unloads the
// module (as hosts do when they scan plug-ins) keeps neither a handle nor a
// class that points into unloaded code.
void onShutdown() {
    moduleShutDown = true;
    endPanelTime(PanelEnd::kSilent);
    closePanel();
    stopTrackingThread();
    deletePanelLock();
    releasePanelArtwork();
    freePresetBuffer();
    releaseFileDialogs();
    destroyDragCursor();
    closeEngineMutex();
    unregisterPanelClasses();
}

struct MessageHandler {
    int32_t code;
    void (*handler)();
};

const MessageHandler kDispatch[] = {
    {kMsgShutdown, onShutdown},
    {kMsgStartProcessing, onStartProcessing},
    {kMsgStopProcessing, onStopProcessing},
    {kMsgOpenPanel, onOpenPanel},
    {kMsgClosePanel, onClosePanel},
    {kMsgAssign, onAssign},
    {kMsgRemove, onRemove},
    {kMsgRestoreSettings, readSettingsBlock},
    {kMsgSaveSettings, writeSettingsBlock},
    {kMsgReapply, onReapply},
    {kMsgSampleRate, onSampleRateChange},
    {kMsgAudioSetting, onAudioSettingChange},
    {kMsgSelectTrack, onSelectTrack},
    {kMsgLoadStoredParams, loadStoredParams},
    {kMsgSetLiveParam, setLiveParam},
    {kMsgRedrawChangedParams, redrawChangedParams},
    {kMsgApplyChangedParams, applyChangedParams},
    {kMsgApplyLiveParam, applyLiveParam},
    {kMsgRedrawParam, redrawParam},
};

}  // namespace

// Host message thread, once, before anything else.
extern "C" char* __stdcall FxInit(FxHostBlock* block) {
    try {
        hostBlock = block;
        moduleShutDown = false;
        copyHostValues(*block);
        screenWidth = GetSystemMetrics(SM_CXSCREEN);
        screenHeight = GetSystemMetrics(SM_CYSCREEN);
        registerPanelClasses();
        resetPanelState();
        trackLinkOn = 1;
        loadPanelArtwork();
        registerNotifyMessage();
        allocatePresetBuffer();
        findModuleFolders();
        loadDragCursor();
        createTrackingThread();
        createPanelLock();
        createEngineMutex();
        resetAssignments(-1);
        configureAllEngines();
        hostRunMode = 0;
    } catch (...) {
        // Nothing may unwind into the host; the module runs on with what it has.
    }
    memcpy(block->pluginName, kDisplayName, sizeof kDisplayName);
    return block->pluginName;
}

// Host message thread; each handler runs to completion before it returns.
extern "C" void __stdcall FxMainHandler(int32_t code) {
    if (!hostBlock) return;  // FxInit comes first
    try {
        for (const MessageHandler& entry : kDispatch) {
            if (entry.code == code) {
                entry.handler();
                return;
            }
        }
    } catch (...) {
    }
}
