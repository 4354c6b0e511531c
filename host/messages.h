/*
 * Numbers the calls in both directions: FxMainHandler looks up a host code in its table and
 * ignores unlisted ones, while notifyHost sends a notification code as WPARAM.
 */
#pragma once
// Host message codes (FxMainHandler) and notification codes (notifyHost).
#include <cstdint>

enum HostMessage : int32_t {
    kMsgShutdown = 1,
    kMsgStartProcessing = 2,
    kMsgStopProcessing = 3,
    kMsgOpenPanel = 6,
    kMsgClosePanel = 7,
    kMsgAssign = 8,
    kMsgRemove = 9,
    kMsgRestoreSettings = 10,
    kMsgSaveSettings = 11,
    kMsgReapply = 12,
    kMsgSampleRate = 13,
    kMsgAudioSetting = 14,
    kMsgSelectTrack = 15,
    kMsgLoadStoredParams = 100,
    kMsgSetLiveParam = 101,
    kMsgRedrawChangedParams = 102,
    kMsgApplyChangedParams = 103,
    kMsgApplyLiveParam = 104,
    kMsgRedrawParam = 105,
};

enum HostNotification : int32_t {
    kNotifyRightClick = 19,
    kNotifyRightClickRunning = 22,
    kNotifyParamChanged = 23,
    kNotifyTrackChosen = 24,
    kNotifyPopupOpens = 25,
    kNotifyPopupClosed = 26,
    // Same number as kMsgLoadStoredParams, but this one travels to the host.
    kNotifyAutomationEvent = 100,
};

constexpr char kNotifyMessageName[] = "SawFxExecuteFunction";
// FxInit copies this with its NUL into the 48-byte pluginName, so 47 characters is the limit.
constexpr char kDisplayName[] = "Calvore Lumenwick";
constexpr char kWarningTitle[] = "WARNING!";  // title of the module's modal warnings
