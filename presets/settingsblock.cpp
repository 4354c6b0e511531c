/*
 * Converts settings between structs and the host's bytes. Both forms start with the signature. The
 * all-assignments form then repeats records until a terminator stands where the next index would,
 * while the one-assignment form keeps its words at fixed offsets. Writers and readers share these
 * offsets, so a layout change reaches both, but it also changes how blocks already saved are read.
 * Parameters are clamped on reading only; the writers store what they are given.
 */
#include "presets/settingsblock.h"

#include <cstring>

static_assert(kSignatureBytes == 29, "the signature fills bytes 0 to 28");
static_assert(kAllAssignmentsMaxBytes == 932, "16 records and the terminator");

namespace {

// Word offsets of a SettingsRecord and of the one-assignment form.
enum RecordWord { kIndexWord, kRouteWord, kTagWord, kFirstParamWord, kPanelXWord = 8, kPanelYWord, kPanelWidthWord,
                  kPanelHeightWord, kPanelOpenWord, kTrackLinkWord, kRecordWords };
// The parameters take words 3 to 7, hence the explicit 8 for the first panel word; the enumerator
// after the last word is then the count, 14.
static_assert(kRecordWords * 4 == kRecordBytes, "14 words");
constexpr int32_t kOneRouteOffset = 32;
constexpr int32_t kOneTagOffset = 36;
constexpr int32_t kOneParamsOffset = 40;
// Five parameters starting at 40 end at 60, where the terminator completes the 64 bytes.
constexpr int32_t kOneTerminatorOffset = 60;

void putParams(uint8_t* bytes, int32_t offset, const ParamSet& params) {
    for (int32_t n = 0; n < kParamCount; ++n) putWord(bytes, offset + 4 * n, paramField(params, n));
}

// Repaired into range: an older or damaged project still loads what it can.
ParamSet paramsAt(const uint8_t* bytes, int32_t offset) {
    ParamSet params;
    for (int32_t n = 0; n < kParamCount; ++n) paramField(params, n) = clampParam(n, wordAt(bytes, offset + 4 * n));
    return params;
}

void putRecord(uint8_t* record, const SettingsRecord& r) {
    putWord(record, 4 * kIndexWord, r.assignment);
    putWord(record, 4 * kRouteWord, static_cast<int32_t>(r.routeId));
    putWord(record, 4 * kTagWord, r.hostTag);
    putParams(record, 4 * kFirstParamWord, r.params);
    putWord(record, 4 * kPanelXWord, r.panel.x);
    putWord(record, 4 * kPanelYWord, r.panel.y);
    putWord(record, 4 * kPanelWidthWord, r.panel.width);
    putWord(record, 4 * kPanelHeightWord, r.panel.height);
    putWord(record, 4 * kPanelOpenWord, r.panel.open);
    putWord(record, 4 * kTrackLinkWord, r.panel.trackLinkOn);
}

// Only the parameters are repaired here. The panel words are passed on as they stand, so whoever
// uses them has to bring them into range.
SettingsRecord recordAt(const uint8_t* record) {
    SettingsRecord r;
    r.assignment = wordAt(record, 4 * kIndexWord);
    r.routeId = static_cast<uint32_t>(wordAt(record, 4 * kRouteWord));
    r.hostTag = wordAt(record, 4 * kTagWord);
    r.params = paramsAt(record, 4 * kFirstParamWord);
    r.panel.x = wordAt(record, 4 * kPanelXWord);
    r.panel.y = wordAt(record, 4 * kPanelYWord);
    r.panel.width = wordAt(record, 4 * kPanelWidthWord);
    r.panel.height = wordAt(record, 4 * kPanelHeightWord);
    r.panel.open = wordAt(record, 4 * kPanelOpenWord);
    r.panel.trackLinkOn = wordAt(record, 4 * kTrackLinkWord);
    return r;
}

}  // namespace

// Copies instead of casting the pointer, because `bytes + offset` need not be aligned for a 32-bit
// read.
int32_t wordAt(const uint8_t* bytes, int32_t offset) {
    int32_t value;
    memcpy(&value, bytes + offset, sizeof value);  // the host's words are little-endian, as this machine's
    return value;
}

void putWord(uint8_t* bytes, int32_t offset, int32_t value) { memcpy(bytes + offset, &value, sizeof value); }

void writePresetSignature(uint8_t* bytes) { memcpy(bytes, kPresetSignature, kSignatureBytes); }

// Equal to comparing the NUL-terminated texts, without reading past the signature's length.
bool hasPresetSignature(const uint8_t* bytes) { return memcmp(bytes, kPresetSignature, kSignatureBytes) == 0; }

int32_t writeAllAssignments(const AllAssignments& settings, uint8_t* block) {
    writePresetSignature(block);
    int32_t at = kHeaderBytes;
    // `at` ends just past the last record: two records give 32 + 112 = 144 for the terminator and
    // 148 bytes written.
    for (int32_t k = 0; k < settings.count; ++k, at += kRecordBytes) putRecord(block + at, settings.records[k]);
    putWord(block, at, kBlockTerminator);
    return at + 4;
}

int32_t writeOneAssignment(const OneAssignment& settings, uint8_t* block) {
    writePresetSignature(block);
    putWord(block, kOneRouteOffset, static_cast<int32_t>(settings.routeId));
    putWord(block, kOneTagOffset, settings.hostTag);
    putParams(block, kOneParamsOffset, settings.params);
    putWord(block, kOneTerminatorOffset, kBlockTerminator);
    return kOneAssignmentBytes;
}

// After a rejection `settings` may already hold some records, so a caller may use it only when the
// result is true.
bool readAllAssignments(const uint8_t* block, AllAssignments& settings) {
    if (!hasPresetSignature(block)) return false;
    bool seen[kAssignmentCount] = {};
    settings.count = 0;
    for (int32_t at = kHeaderBytes;; at += kRecordBytes) {
        const int32_t index = wordAt(block, at);
        // The index and the terminator share this position, so -1 has to be tested before the
        // range check would reject it. After 16 records this word is at 928, the last one inside
        // the 932 bytes.
        if (index == kBlockTerminator) return true;
        // A seventeenth record cannot be: only the terminator may follow sixteen.
        if (settings.count == kAssignmentCount || !isAssignmentIndex(index) || seen[index]) return false;
        seen[index] = true;
        settings.records[settings.count++] = recordAt(block + at);
    }
}

bool readOneAssignment(const uint8_t* block, OneAssignment& settings) {
    if (!hasPresetSignature(block)) return false;
    settings.routeId = static_cast<uint32_t>(wordAt(block, kOneRouteOffset));
    settings.hostTag = wordAt(block, kOneTagOffset);
    settings.params = paramsAt(block, kOneParamsOffset);
    return true;
}
