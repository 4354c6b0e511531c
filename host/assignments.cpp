/*
 * Holds the slot table and carries out the host's messages on it, with arguments and results
 * passed through hostBlock. onAssign and the repair in onOpenPanel fill a slot through takeSlot,
 * and onRemove hands it to resetAssignments. A change of rate or audio setting is stored and then
 * applied to the slots in use.
 */
#include "host/assignments.h"

#include "host/module.h"
#include "panel/panel.h"
#include "params/engine.h"

int32_t inUse[kAssignmentCount];
uint32_t routeId[kAssignmentCount];
int32_t hostTag[kAssignmentCount];
int32_t usedCount;
int32_t trackLinkOn = 1;
uint32_t slotFrees[kAssignmentCount];

// Host message thread: messages 6 (the repair), 8 and 10.
void takeSlot(int32_t i, uint32_t route, int32_t tag) {
    routeId[i] = route;
    hostTag[i] = tag;
    // The engine is readied before the slot is marked in use, so the mark never stands on a slot
    // still being prepared here.
    prepareEngine(i);
    inUse[i] = 1;
    ++usedCount;
}

namespace {

int32_t firstFreeSlot() {
    for (int32_t i = 0; i < kAssignmentCount; ++i)
        if (!inUse[i]) return i;
    return -1;
}

void reconfigureSlotsInUse() {
    for (int32_t i = 0; i < kAssignmentCount; ++i)
        if (inUse[i]) applyParams(i, -1);
}

}  // namespace

// The handlers below run on the host's message thread.

void onOpenPanel() {
    const int32_t i = hostBlock->argA;
    if (!isAssignmentIndex(i)) return;
    if (!inUse[i]) {
        // The host's view and the module's disagree: warn, then repair the slot.
        showWarning(kCorruptSlotText, kAssignmentWarningFlags);
        // The tag comes from argD here, since argA holds the slot index; in onAssign argA is the
        // tag.
        takeSlot(i, static_cast<uint32_t>(hostBlock->argB), hostBlock->argD);
    }
    openPanel(i, reinterpret_cast<HWND>(static_cast<uintptr_t>(static_cast<uint32_t>(hostBlock->argC))));
}

void onAssign() {
    // A full table and a failed search both give -1, which the host receives as the result.
    const int32_t i = usedCount < kAssignmentCount ? firstFreeSlot() : -1;
    if (i < 0) {
        showWarning(kTableFullText, kAssignmentWarningFlags);
        hostBlock->resultIndex = -1;
        return;
    }
    takeSlot(i, static_cast<uint32_t>(hostBlock->argB), hostBlock->argA);
    hostBlock->resultIndex = i;
}

void onRemove() {
    const int32_t i = hostBlock->argA;
    if (!isAssignmentIndex(i)) return;
    resetAssignments(i);
    trackLinkOn = 1;
    closePanel();
}

void onReapply() {
    const int32_t i = hostBlock->argA;
    if (isAssignmentIndex(i)) applyParams(i, -1);
}

void onSampleRateChange() {
    const int32_t rate = hostBlock->argA;
    // An unchanged or unusable rate leaves every engine as it is.
    if (rate == sampleRate || !isUsableSampleRate(rate)) return;
    sampleRate = rate;
    reconfigureSlotsInUse();
}

void onAudioSettingChange() {
    const int32_t setting = hostBlock->argA;
    if (setting == hostAudioSetting) return;
    hostAudioSetting = setting;
    reconfigureSlotsInUse();
}

void onSelectTrack() {
    if (!trackLinkOn) return;
    const uint32_t route = static_cast<uint32_t>(hostBlock->argA);
    for (int32_t i = 0; i < kAssignmentCount; ++i) {
        // If several slots share a route, the lowest index is shown; without a match the panel is
        // left alone.
        if (inUse[i] == 1 && routeId[i] == route) {
            showAssignmentInPanel(i);
            return;
        }
    }
}
