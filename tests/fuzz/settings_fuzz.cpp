// Fuzzes the settings block reader with both forms on every input, then the
// writer against it, and the panel's place that each record restores. Each
// form reads from a heap copy of exactly the size it may read, so
// AddressSanitizer reports any byte read beyond it; UndefinedBehaviorSanitizer
// reports any overflow in the place's arithmetic.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "presets/panelplace.h"
#include "presets/settingsblock.h"

namespace {

constexpr uint8_t kUntouched = 0xA5;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

std::vector<uint8_t> exactCopy(const uint8_t* data, size_t size, int32_t bytes) {
    std::vector<uint8_t> block(bytes, 0);
    memcpy(block.data(), data, size < block.size() ? size : block.size());
    return block;
}

void checkParams(const ParamSet& params) {
    for (int32_t n = 0; n < kParamCount; ++n) {
        const int32_t value = paramField(params, n);
        check(value >= paramRanges[n].lowest && value <= paramRanges[n].highest);
    }
}

bool sameParams(const ParamSet& a, const ParamSet& b) {
    for (int32_t n = 0; n < kParamCount; ++n)
        if (paramField(a, n) != paramField(b, n)) return false;
    return true;
}

bool sameRecord(const SettingsRecord& a, const SettingsRecord& b) {
    return a.assignment == b.assignment && a.routeId == b.routeId && a.hostTag == b.hostTag &&
           sameParams(a.params, b.params) && a.panel.x == b.panel.x && a.panel.y == b.panel.y &&
           a.panel.width == b.panel.width && a.panel.height == b.panel.height && a.panel.open == b.panel.open &&
           a.panel.trackLinkOn == b.panel.trackLinkOn;
}

// Either the first opening's placement (width 0: no saved place) or the
// panel's own size at the saved position, with edges that hold the window.
void checkPanelPlace(const PanelWords& saved) {
    constexpr int32_t kOwnWidth = 302, kOwnHeight = 184;
    const PanelPlace place = restoredPanelPlace(saved, kOwnWidth, kOwnHeight);
    if (saved.width == 0) {
        check(place.x == 0 && place.y == 0 && place.width == 0 && place.height == 0);
        return;
    }
    check(place.x == saved.x && place.y == saved.y && place.width == kOwnWidth && place.height == kOwnHeight);
    const PanelEdges edges = panelEdges(place);
    check(edges.left == place.x && edges.top == place.y);
    check(static_cast<int64_t>(edges.right) == std::min<int64_t>(static_cast<int64_t>(place.x) + kOwnWidth, INT32_MAX));
    check(static_cast<int64_t>(edges.bottom) == std::min<int64_t>(static_cast<int64_t>(place.y) + kOwnHeight, INT32_MAX));
}

// The writer must stop at the length it reports: the host's buffer ends there.
void checkTail(const std::vector<uint8_t>& block, int32_t written) {
    check(written >= 0 && written <= static_cast<int32_t>(block.size()));
    for (size_t k = written; k < block.size(); ++k) check(block[k] == kUntouched);
}

void fuzzAllAssignments(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block = exactCopy(data, size, kAllAssignmentsMaxBytes);
    AllAssignments settings;
    if (!readAllAssignments(block.data(), settings)) return;

    check(settings.count >= 0 && settings.count <= kAssignmentCount);
    bool seen[kAssignmentCount] = {};
    for (int32_t k = 0; k < settings.count; ++k) {
        const SettingsRecord& r = settings.records[k];
        check(isAssignmentIndex(r.assignment) && !seen[r.assignment]);
        seen[r.assignment] = true;
        checkParams(r.params);
        checkPanelPlace(r.panel);
    }

    std::vector<uint8_t> written(kAllAssignmentsMaxBytes, kUntouched);
    const int32_t length = writeAllAssignments(settings, written.data());
    check(length == kHeaderBytes + 4 + kRecordBytes * settings.count);
    checkTail(written, length);

    AllAssignments again;
    check(readAllAssignments(written.data(), again));
    check(again.count == settings.count);
    for (int32_t k = 0; k < settings.count; ++k) check(sameRecord(again.records[k], settings.records[k]));
}

void fuzzOneAssignment(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> block = exactCopy(data, size, kOneAssignmentBytes);
    OneAssignment settings;
    if (!readOneAssignment(block.data(), settings)) return;
    checkParams(settings.params);

    std::vector<uint8_t> written(kOneAssignmentBytes, kUntouched);
    const int32_t length = writeOneAssignment(settings, written.data());
    check(length == kOneAssignmentBytes);

    OneAssignment again;
    check(readOneAssignment(written.data(), again));
    check(again.routeId == settings.routeId && again.hostTag == settings.hostTag &&
          sameParams(again.params, settings.params));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzAllAssignments(data, size);
    fuzzOneAssignment(data, size);
    return 0;
}
