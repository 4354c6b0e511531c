// Fuzzes the settings block reader with both forms on every input, then the
// writer against it. Each form reads from a heap copy of exactly the size it
// may read, so AddressSanitizer reports any byte read beyond it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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
