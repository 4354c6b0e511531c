#pragma once
// The block of 32-bit fields that the host owns and shares with the module.
// The host writes a call's arguments here before the call and reads the
// results back afterwards. The test host uses this same layout.
#include <cstddef>
#include <cstdint>

struct FxHostBlock {
    uint32_t hostWindow;        //   0 HWND, read at FxInit
    uint32_t hostFont;          //   4 HFONT, read at FxInit
    uint32_t unused8;
    int32_t argA;               //  12
    int32_t argB;               //  16 message 11 returns its byte count here
    int32_t argC;               //  20 message 10 returns its status here
    int32_t argD;               //  24
    int32_t argE;               //  28
    uint32_t unused32[3];
    uint32_t dataPtr;           //  44 settings block of messages 10 and 11
    uint32_t unused48[3];
    int32_t autoPluginId;       //  60 automation event, written before code 100
    int32_t autoAssignment;     //  64
    int32_t autoRouteId;        //  68
    int32_t autoParam;          //  72
    int32_t autoValue;          //  76
    int32_t autoMin;            //  80
    int32_t autoMax;            //  84
    uint32_t unused88[5];
    uint32_t firstReturnRoute;  // 108 read at FxInit
    uint32_t firstOutputRoute;  // 112 read at FxInit
    uint32_t unused116[4];
    int32_t sampleRate;         // 132 read at FxInit; later changes come with message 13
    int32_t hostAudioSetting;   // 136 read at FxInit; later changes come with message 14
    uint32_t unused140[4];
    char pluginName[48];        // 156 receives the display name at FxInit
    int32_t pluginId;           // 204 read at FxInit
    int32_t resultIndex;        // 208 message 8
    uint32_t unused212[5];
    int32_t runMode;            // 232 read by message 2
    int32_t bufferBytes;        // 236 in and out of FxProcessBuffer
    int32_t channelCount;       // 240
    int32_t sampleBytes;        // 244
    uint32_t unused248[2];
    int32_t position;           // 256 read by FxChangePosition
    uint32_t unused260[48];
    int32_t automationOn;       // 452 non-zero while the host records automation
};

static_assert(offsetof(FxHostBlock, argA) == 12, "block layout");
static_assert(offsetof(FxHostBlock, dataPtr) == 44, "block layout");
static_assert(offsetof(FxHostBlock, autoPluginId) == 60, "block layout");
static_assert(offsetof(FxHostBlock, autoMax) == 84, "block layout");
static_assert(offsetof(FxHostBlock, firstReturnRoute) == 108, "block layout");
static_assert(offsetof(FxHostBlock, sampleRate) == 132, "block layout");
static_assert(offsetof(FxHostBlock, pluginName) == 156, "block layout");
static_assert(offsetof(FxHostBlock, pluginId) == 204, "block layout");
static_assert(offsetof(FxHostBlock, resultIndex) == 208, "block layout");
static_assert(offsetof(FxHostBlock, runMode) == 232, "block layout");
static_assert(offsetof(FxHostBlock, position) == 256, "block layout");
static_assert(offsetof(FxHostBlock, automationOn) == 452, "block layout");
static_assert(sizeof(FxHostBlock) == 456, "the module touches nothing past offset 455");

// Host buffer capacity the module relies on: FxProcessBuffer writes back up to
// this many bytes, or up to the byte count a larger buffer handed in.
constexpr int32_t kHostBufferBytes = 163840;
