#pragma once
// The table of 16 assignment slots, one per mixer strip the effect sits on.
#include <cstdint>


constexpr int kAssignmentCount = 16;
inline bool isAssignmentIndex(int32_t index) { return index >= 0 && index < kAssignmentCount; }

constexpr uint32_t kNoRoute = 0xFFFFFFFFu;  // no mixer strip, shown as "- - -"
constexpr int32_t kFreeHostTag = 4;

// AssignmentSlot, one 32-bit array per field, indexed by assignment number.
// Written only by host messages (the host's message thread).
extern int32_t inUse[kAssignmentCount];
extern uint32_t routeId[kAssignmentCount];
extern int32_t hostTag[kAssignmentCount];
extern int32_t usedCount;    // slots in use, 0..16
extern int32_t trackLinkOn;  // 0 off; any other value on, the module writes 1

// How often each slot was freed (message 9, a full restore, FxInit). What
// the panel began on one use of a slot looks at it after the host had a
// chance to answer: a slot freed meanwhile, perhaps taken again by another
// strip, no longer holds what the user worked on.
extern uint32_t slotFrees[kAssignmentCount];
struct AssignmentUse {
    int32_t index;
    uint32_t frees;
};
inline AssignmentUse currentUse(int32_t index) { return {index, slotFrees[index]}; }
inline bool freedSince(const AssignmentUse& use) { return slotFrees[use.index] != use.frees; }

constexpr char kTableFullText[] = "This Effect Has Reached Its Maximum Assignments!";
constexpr char kCorruptSlotText[] = "Corrupted Data Settings For This PlugIn\nPlease Reset Parameters!";

// The one way a slot comes into use: slot i (free) for a mixer strip, its
// engine readied with the values liveParams[i] holds (prepareEngine), so
// that its audio path never calls the allocator.
void takeSlot(int32_t i, uint32_t route, int32_t tag);

// Host messages 6, 8, 9, 12, 13, 14 and 15; they read their arguments from the block.
void onOpenPanel();
void onAssign();
void onRemove();
void onReapply();
void onSampleRateChange();
void onAudioSettingChange();
void onSelectTrack();
