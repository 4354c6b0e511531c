#pragma once
// The settings block the host keeps in its project, and the header that
// preset files share with it: fixed layouts of little-endian 32-bit words
// after a text signature. Pure data work, no Windows call, so that it also
// builds natively for the fuzzer.
#include <cstdint>

#include "host/assignments.h"
#include "params/paramset.h"

constexpr char kPresetSignature[] = "CALVORE LUMENWICK PRESET 001";
constexpr int32_t kSignatureBytes = sizeof kPresetSignature;  // 29, with the NUL
constexpr int32_t kHeaderBytes = 32;                          // bytes 29 to 31 are neither written nor read
constexpr int32_t kRecordBytes = 56;
constexpr int32_t kBlockTerminator = -1;
// The host buffer sizes the module relies on: the host passes none.
constexpr int32_t kAllAssignmentsMaxBytes = kHeaderBytes + kAssignmentCount * kRecordBytes + 4;  // 932
constexpr int32_t kOneAssignmentBytes = 64;

// The panel and Track Link as every record of a block carries them.
struct PanelWords {
    int32_t x, y, width, height;  // the window rectangle; all 0 while closed
    int32_t open;                 // 1 while the panel window exists
    int32_t trackLinkOn;
};

struct SettingsRecord {
    int32_t assignment;  // 0..15
    uint32_t routeId;
    int32_t hostTag;
    ParamSet params;  // storedParams
    PanelWords panel;
};

// The all-assignments form: records in ascending assignment order.
struct AllAssignments {
    int32_t count;  // 0..16
    SettingsRecord records[kAssignmentCount];
};

// The one-assignment form: no index, no panel words.
struct OneAssignment {
    uint32_t routeId;  // written, not used when read
    int32_t hostTag;
    ParamSet params;
};

// Both return the bytes written: 36 + 56 per record, and 64.
int32_t writeAllAssignments(const AllAssignments& settings, uint8_t* block);
int32_t writeOneAssignment(const OneAssignment& settings, uint8_t* block);

// The 32-bit word at a byte offset of a block or file, and its writer.
int32_t wordAt(const uint8_t* bytes, int32_t offset);
void putWord(uint8_t* bytes, int32_t offset, int32_t value);

// The signature and its NUL at the start of `bytes`.
void writePresetSignature(uint8_t* bytes);
bool hasPresetSignature(const uint8_t* bytes);

// Read the whole block into a checked value, touching no module state.
// False rejects it: a wrong signature, a record index outside 0..15, an
// index that occurs twice, or 16 records without the terminator. Values
// outside their ranges are repaired through clampParam. They read at most
// kAllAssignmentsMaxBytes and kOneAssignmentBytes.
bool readAllAssignments(const uint8_t* block, AllAssignments& settings);
bool readOneAssignment(const uint8_t* block, OneAssignment& settings);
