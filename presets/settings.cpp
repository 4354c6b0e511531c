// The host's project keeps the settings: message 11 writes the block, message
// 10 restores it. The codec reads the whole block into a checked value first;
// only then does anything here change.
#include "presets/settings.h"

#include <windows.h>

#include "host/assignments.h"
#include "host/module.h"
#include "panel/panel.h"
#include "params/engine.h"
#include "presets/panelplace.h"
#include "presets/settingsblock.h"

namespace {

// A host that passes no buffer gets "nothing written" and "rejected".
uint8_t* hostData() { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(hostBlock->dataPtr)); }

bool isOneAssignmentForm(int32_t argA) { return static_cast<uint32_t>(argA) < kAssignmentCount; }

PanelWords currentPanelWords() {
    PanelWords words = {0, 0, 0, 0, 0, trackLinkOn};
    RECT rect;
    if (panelWindow && GetWindowRect(panelWindow, &rect))
        words = {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 1, trackLinkOn};
    return words;
}

AllAssignments currentAssignments() {
    AllAssignments settings = {};
    const PanelWords panel = currentPanelWords();
    for (int32_t i = 0; i < kAssignmentCount; ++i)
        if (inUse[i]) settings.records[settings.count++] = {i, routeId[i], hostTag[i], storedParams[i], panel};
    return settings;
}

// A panel saved on a monitor that is gone would open where the user can
// never reach it: then it opens as the first time. Partly visible stays.
void keepRestoredPanelReachable() {
    if (panelWidth == 0) return;
    const PanelEdges edges = panelEdges({panelX, panelY, panelWidth, panelHeight});
    const RECT rect = {edges.left, edges.top, edges.right, edges.bottom};
    if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) panelWidth = 0;
}

void restorePanelPlace(const PanelWords& saved) {
    const PanelPlace place = restoredPanelPlace(saved, mainBitmapWidth, mainBitmapHeight);
    panelX = place.x;
    panelY = place.y;
    panelWidth = place.width;
    panelHeight = place.height;
    keepRestoredPanelReachable();
}

void restoreRecord(const SettingsRecord& r) {
    const int32_t i = r.assignment;
    storedParams[i] = r.params;
    liveParams[i] = r.params;
    takeSlot(i, r.routeId, r.hostTag);
    restorePanelPlace(r.panel);
    trackLinkOn = r.panel.trackLinkOn;
    if (r.panel.open) openPanel(i, nullptr);
}

bool restoreAllAssignments(const uint8_t* block) {
    AllAssignments settings;
    if (!readAllAssignments(block, settings)) return false;
    resetAssignments(-1);
    for (int32_t k = 0; k < settings.count; ++k) restoreRecord(settings.records[k]);
    return true;
}

// inUse and usedCount stay as they are: the host decides which slots exist.
// The engine is readied as for a slot taken, since the host plays it next.
bool restoreOneAssignment(int32_t i, const uint8_t* block) {
    OneAssignment settings;
    if (!readOneAssignment(block, settings)) return false;
    hostTag[i] = settings.hostTag;
    storedParams[i] = settings.params;
    liveParams[i] = settings.params;
    prepareEngine(i);
    return true;
}

}  // namespace

// Host message thread; the engine configurations lock as applyParams does.
void readSettingsBlock() {
    const int32_t argA = hostBlock->argA;
    const uint8_t* block = hostData();
    bool accepted = false;
    if (block && argA == -1)
        accepted = restoreAllAssignments(block);
    else if (block && isOneAssignmentForm(argA))
        accepted = restoreOneAssignment(argA, block);
    hostBlock->argC = accepted ? 0 : 1;
}

// Host message thread. The buffer holds kAllAssignmentsMaxBytes, or
// kOneAssignmentBytes for one assignment: the host's side of the contract.
void writeSettingsBlock() {
    const int32_t argA = hostBlock->argA;
    uint8_t* block = hostData();
    int32_t written = 0;
    if (usedCount == 0 || !block) {
        written = 0;
    } else if (argA == -1) {
        written = writeAllAssignments(currentAssignments(), block);
    } else if (isOneAssignmentForm(argA) && inUse[argA]) {
        written = writeOneAssignment({routeId[argA], hostTag[argA], storedParams[argA]}, block);
    }
    hostBlock->argB = written;
}
