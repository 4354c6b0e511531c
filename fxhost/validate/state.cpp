// Saved states restored byte for byte, hostile blocks refused or repaired
// with nothing else changed, and the message handler fed random input.
#include <windows.h>

#include <cstdio>
#include <cctype>
#include <cstring>

#include "host/messages.h"
#include "fxhost/settingsfile.h"
#include "fxhost/validate/common.h"

namespace {

constexpr int kSlots = 16;
// A full block is 32 bytes of header, sixteen records of 56 bytes and one closing word of 4 bytes:
// 32 + 896 + 4 = 932. Record n starts at kHeader + n * kRecord, so record 3 is at 200 and the
// closing word at 928.
constexpr size_t kHeader = 32, kRecord = 56;

// Copies with memcpy, so the offset needs no alignment. Nothing checks the bounds: at + 4 must not
// exceed the size of the vector.
void putWord(std::vector<uint8_t>& bytes, size_t at, int32_t value) { memcpy(bytes.data() + at, &value, 4); }
int32_t wordAt(const std::vector<uint8_t>& bytes, size_t at) {
    int32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The host is built first, and init runs only after a successful load. Callers must test ok before
// sending anything, and the scope of the object sets how long the instance lives.
struct Loaded {
    explicit Loaded(const ValidateOptions& options) { ok = host.load(options.plugin); if (ok) host.init(); }
    FxHost host;
    bool ok;
};

// Sixteen assignments with random stored values.
void randomState(FxHost& host, Random& random) {
    // The strips are assigned first, so each one-slot restore below has an assignment to land on.
    // Slots count from 0, while the block for slot a is built with a + 1.
    assignStrips(host, kSlots);
    for (int32_t a = 0; a < kSlots; ++a) restoreSettings(host, a, oneAssignmentBlock(a + 1, kStripTag, randomSettings(random)));
}

void roundTrips(const ValidateOptions& options, Report& report) {
    // One generator runs through all the trials, so a failing trial depends on the draws before
    // it: to repeat trial 5, run trials 0 to 4 first with the same seed.
    Random random(options.seed);
    for (int trial = 0; trial < (options.level >= 2 ? 40 : 8); ++trial) {
        char name[64];
        snprintf(name, sizeof name, "random state %d (seed %u)", trial, options.seed);
        setCurrentCase(name);
        const int32_t a = static_cast<int32_t>(random() % kSlots);
        std::vector<uint8_t> saved, one;
        {  // a session saved, the plug-in unloaded, a project reopened: one instance per process
            Loaded first(options);
            if (!first.ok) return report.check(false, "the plug-in does not load");
            randomState(first.host, random);
            saved = saveSettings(first.host, -1);
            one = saveSettings(first.host, a);
        }
        // No strips are assigned here, so whatever the second instance saves must have come out of
        // the block it was given.
        Loaded second(options);
        report.check(saved.size() == 36 + kRecord * kSlots, std::string(name) + ": message 11 wrote " + std::to_string(saved.size()) + " bytes");
        report.check(restoreSettings(second.host, -1, saved), std::string(name) + ": its own block refused");
        report.check(saveSettings(second.host, -1) == saved, std::string(name) + ": restored and saved again, the block differs");
        // The && chain fixes the order: check the size, restore the single slot, then save it
        // again. It runs after the whole-block comparison because it writes to the same instance.
        report.check(one.size() == 64 && restoreSettings(second.host, a, one) && saveSettings(second.host, a) == one,
                     std::string(name) + ": the one-assignment form of " + std::to_string(a) + " does not come back");
    }
}

// One instance takes all the mutations in turn. After each refusal its state must still equal the
// good block, so a mutation that slips through can also make later cases fail.
void hostileBlocks(const ValidateOptions& options, Report& report) {
    Random random(options.seed + 1);
    Loaded p(options);
    if (!p.ok) return;
    randomState(p.host, random);
    const std::vector<uint8_t> good = saveSettings(p.host, -1);
    if (good.size() != 36 + kRecord * kSlots) return report.check(false, "no block of sixteen records to mutate");
    struct Mutation {
        const char* name;
        void (*apply)(std::vector<uint8_t>&);
    };
    // Each entry edits a full copy in place and keeps it at 932 bytes, so the size alone never
    // gives a block away. The cut block shrinks to 200 bytes and is padded back with zeros. "One
    // slot twice" writes 4 into the index word of record 5, at 312, to collide with record 4.
    const Mutation refused[] = {
        {"the signature in lower case", [](std::vector<uint8_t>& b) { for (size_t k = 0; k < 28; ++k) b[k] = static_cast<uint8_t>(tolower(b[k])); }},
        {"another signature version", [](std::vector<uint8_t>& b) { b[27] = '2'; }},
        {"no signature", [](std::vector<uint8_t>& b) { memset(b.data(), 0, 29); }},
        {"record index 16", [](std::vector<uint8_t>& b) { putWord(b, kHeader + 3 * kRecord, 16); }},
        {"record index -2", [](std::vector<uint8_t>& b) { putWord(b, kHeader + 3 * kRecord, -2); }},
        {"a huge record index", [](std::vector<uint8_t>& b) { putWord(b, kHeader, 0x7FFFFFFF); }},
        {"one slot twice", [](std::vector<uint8_t>& b) { putWord(b, kHeader + 5 * kRecord, 4); }},
        {"sixteen records without the terminator", [](std::vector<uint8_t>& b) { putWord(b, b.size() - 4, 3); }},
        {"cut after three records", [](std::vector<uint8_t>& b) { b.resize(kHeader + 3 * kRecord); b.resize(932, 0); }},
    };
    for (const Mutation& m : refused) {
        setCurrentCase(std::string("hostile block: ") + m.name);
        // A fresh copy each time, so that one case holds one defect and not those of the earlier
        // cases as well.
        std::vector<uint8_t> block = good;
        m.apply(block);
        const bool accepted = restoreSettings(p.host, -1, block);
        report.check(!accepted && saveSettings(p.host, -1) == good,
                     std::string(m.name) + ": " + (accepted ? "accepted" : "refused, but the state changed") + "; block " + hexOf(block));
    }
    setCurrentCase("hostile block: values out of range");
    std::vector<uint8_t> block = good;
    // Five consecutive words of the first record, at offsets 44 to 60, each outside its range in
    // the table below: 99 against 0 to 24, for example, or 1 against 5000 to 20000.
    const int32_t wild[] = {-1, 99, -5, 1, 99999};
    for (int n = 0; n < 5; ++n) putWord(block, kHeader + 12 + 4 * n, wild[n]);
    const bool accepted = restoreSettings(p.host, -1, block);
    const std::vector<uint8_t> repaired = saveSettings(p.host, -1);
    const int32_t lowest[] = {0, 0, 0, 5000, 5000}, highest[] = {1, 24, 200, 20000, 20000};
    // The size is compared before any word is read, which keeps wordAt inside the vector. The loop
    // stops at the first value out of range.
    bool inRange = accepted && repaired.size() == good.size();
    for (int n = 0; inRange && n < 5; ++n) {
        const int32_t v = wordAt(repaired, kHeader + 12 + 4 * n);
        inRange = v >= lowest[n] && v <= highest[n];
    }
    // Any value in range passes for the other four words, but the first must be exactly 1: plain
    // clamping would turn -1 into 0 and fail here.
    report.check(inRange && wordAt(repaired, kHeader + 12) == 1,
                 "values out of range are neither refused nor brought into range (bypass -1 must read as on)");
}

// A restored block's panel geometry, however hostile, opens a whole panel at
// the plug-in's own size: on a monitor, or where a first open puts it.
void hostileGeometry(const ValidateOptions& options, Report& report) {
    // Filled by an untouched first open and kept beyond that instance. It gives both the size
    // every later panel must have and the one position accepted without a monitor test.
    RECT first;
    {
        setCurrentCase("hostile geometry: a first open");
        Loaded p(options);
        if (!p.ok) return;
        assignStrips(p.host, kSlots);
        p.host.send(kMsgOpenPanel, 0, 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(p.host.window())), kStripTag);
        HWND panel = findPanel(p.host);
        if (!panel) return report.check(false, "hostile geometry: message 6 opens no panel to compare with");
        GetWindowRect(panel, &first);
        p.host.send(kMsgClosePanel);
    }
    const LONG w = first.right - first.left, h = first.bottom - first.top;
    struct Row {
        const char* name;
        int32_t x, y, width, height;
    };
    // The extreme rows lie close to the ends of int32_t, so that adding a width or height
    // overflows: 2147483637 is only 10 below the maximum, and -2147483640 is 8 above the minimum.
    const Row rows[] = {
        {"width -5", 100, 100, -5, h},
        {"width 0 (no saved place)", 100, 100, 0, 0},
        {"height 0", 100, 100, w, 0},
        {"negative height", 100, 100, w, -184},
        {"one pixel", 100, 100, 1, 1},
        {"a huge size", 0, 0, 2147483547, 2147483547},
        {"x near the top of 32 bits", 2147483637, 100, w, h},
        {"y near the top of 32 bits", 100, 2147483637, w, h},
        {"both near the bottom of 32 bits", -2147483640, -2147483640, w, h},
        {"a rectangle on no monitor", 20000, 20000, w, h},
    };
    for (const Row& row : rows) {
        char name[160];
        snprintf(name, sizeof name, "hostile geometry, %s (%d, %d, %d x %d)", row.name, row.x, row.y, row.width, row.height);
        setCurrentCase(name);
        // A new instance for each row, so no panel position carries over from the row before.
        Loaded p(options);
        if (!p.ok) return;
        assignStrips(p.host, kSlots);
        std::vector<uint8_t> block = saveSettings(p.host, -1);
        // Every record gets the same geometry, so it does not matter which one the panel follows.
        // The bound leaves the closing word alone: the last record starts at 872, and 928 + 56
        // would pass 932.
        for (size_t at = kHeader; at + kRecord <= block.size(); at += kRecord) {
            putWord(block, at + 32, row.x);
            putWord(block, at + 36, row.y);
            putWord(block, at + 40, row.width);
            putWord(block, at + 44, row.height);
            putWord(block, at + 48, 1);
        }
        const bool accepted = restoreSettings(p.host, -1, block);
        HWND panel = findPanel(p.host);
        if (!panel) {  // the block did not open it: the host does
            p.host.send(kMsgOpenPanel, 0, 1, static_cast<int32_t>(reinterpret_cast<uintptr_t>(p.host.window())), kStripTag);
            panel = findPanel(p.host);
        }
        RECT r = {};
        if (panel) GetWindowRect(panel, &r);
        MONITORINFO monitor = {sizeof monitor, {}, {}, 0};
        // With MONITOR_DEFAULTTONULL a rectangle that touches no monitor gives null instead of the
        // nearest one, so a panel out of sight cannot pass as whole. A panel spread over two
        // monitors fails too, as it must fit inside the one returned.
        HMONITOR on = MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
        const bool whole = on && GetMonitorInfoA(on, &monitor) && r.left >= monitor.rcMonitor.left &&
                           r.top >= monitor.rcMonitor.top && r.right <= monitor.rcMonitor.right &&
                           r.bottom <= monitor.rcMonitor.bottom;
        char why[320];
        snprintf(why, sizeof why, "%s: %s; the panel is at (%ld, %ld), %ld x %ld; its own size %ld x %ld, first opened at (%ld, %ld)",
                 name, !accepted ? "the block was refused" : !panel ? "no panel opens" : "not whole on a monitor at its own size",
                 r.left, r.top, r.right - r.left, r.bottom - r.top, w, h, first.left, first.top);
        const bool ownSize = r.right - r.left == w && r.bottom - r.top == h;
        // The size must match in every case. The position may be either whole on a monitor or
        // exactly that of the first open.
        report.check(accepted && panel && ownSize && (whole || EqualRect(&r, &first)), why);
        p.host.send(kMsgClosePanel);
    }
}

// Any code and any arguments, buffers between them, message 1 only at the end.
void fuzzMessages(const ValidateOptions& options, Report& report) {
    Random random(options.seed + 2);
    Loaded p(options);
    if (!p.ok) return;
    FxHost& host = p.host;
    assignStrips(host, kSlots);
    std::vector<uint8_t> good = saveSettings(host, -1);
    std::vector<uint8_t> data(932);
    std::vector<int32_t> buffer(kHostBufferBytes / 4);
    // Eighteen codes, matching the % 18 below. Message 1 is absent, and the wider draw starts at
    // 2, so the loop cannot send it.
    static const int32_t kCodes[] = {2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 100, 101, 102, 103, 104, 105};
    const long iterations = options.level >= 2 ? 400000 : 40000;
    long messages = 0, buffers = 0, blocks = 0;
    // Mixes small values from -2 to 17, which straddle the slot range, values up to 24999, the two
    // int32_t extremes and, two times in five, raw random bits.
    auto arg = [&random]() -> int32_t {
        switch (random() % 5) {
        case 0: return static_cast<int32_t>(random() % 20) - 2;
        case 1: return static_cast<int32_t>(random() % 25000);
        case 2: return random() % 2 ? INT32_MIN : INT32_MAX;
        default: return static_cast<int32_t>(random());
        }
    };
    for (long i = 0; i < iterations; ++i) {
        char what[160];
        if (random() % 10 < 7) {
            const int32_t code = random() % 8 ? kCodes[random() % 18] : static_cast<int32_t>(2 + random() % 300);
            // Drawn in separate declarations because these run in order, whereas function
            // arguments may be evaluated in any order: the same seed gives the same message.
            const int32_t a = arg(), b = arg(), c = arg(), d = arg(), e = arg();
            if (code == kMsgRestoreSettings) {
                // About half of the settings blocks start as a proper prefix of a good block,
                // zero-filled to 932 bytes, with up to seven bit flips, to get further than pure
                // noise would. The rest are noise throughout.
                if (good.size() > 36 && random() % 2) {
                    std::fill(data.begin(), data.end(), 0);
                    std::copy(good.begin(), good.begin() + random() % good.size(), data.begin());
                    for (int flips = random() % 8; flips > 0; --flips) data[random() % 932] ^= static_cast<uint8_t>(1 << (random() % 8));
                } else {
                    for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
                }
                ++blocks;
            }
            snprintf(what, sizeof what, "fuzz iteration %ld (seed %u): message %d, %d %d %d %d %d", i, options.seed, code, a, b, c, d, e);
            setCurrentCase(what);
            // Set for every message, not just settings blocks, so other codes see whatever data
            // last held. The vector is never resized, which keeps the address valid.
            host.block().dataPtr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data.data()));
            host.block().runMode = random() % 3 == 0;
            host.send(code, a, b, c, d, e);
            ++messages;
        } else {
            const int32_t a = static_cast<int32_t>(random() % 20) - 2;
            // Usually from 0 to just under 4097 frames, and not necessarily a whole number of
            // them. One time in sixteen it comes from arg(): min caps the large values, while
            // negative ones go through as they are.
            const int32_t bytes = random() % 16 == 0 ? arg() : static_cast<int32_t>(random() % (4097 * kFrameBytes));
            snprintf(what, sizeof what, "fuzz iteration %ld (seed %u): buffer of %d bytes on %d", i, options.seed, bytes, a);
            setCurrentCase(what);
            host.process(a, buffer.data(), std::min(bytes, static_cast<int32_t>(kHostBufferBytes)));
            report.check(host.block().bufferBytes <= kHostBufferBytes, std::string(what) + ": more bytes back than the buffer holds");
            ++buffers;
        }
        if (i % 256 == 0) {
            host.pump();
            // If no full block could be saved at the start, try again now and then, so that the
            // prefix branch above can come into use later in the run.
            if (good.size() <= 36) good = saveSettings(host, -1);
        }
    }
    setCurrentCase("fuzz: message 1");
    host.shutdown();
    char line[160];
    snprintf(line, sizeof line, "fuzzing: %ld messages (%ld settings blocks) and %ld buffers", messages, blocks, buffers);
    report.figure(line);
    // Getting this far is the result: the loop and the shutdown have both returned.
    report.check(true, "");
}

}  // namespace

void validateState(const ValidateOptions& options, Report& report) {
    report.begin("state");
    // Runs first because it reports a plug-in that does not load; the two after it simply return
    // in that case.
    roundTrips(options, report);
    hostileBlocks(options, report);
    hostileGeometry(options, report);
}

void validateFuzzing(const ValidateOptions& options, Report& report) {
    report.begin("fuzzing");
    fuzzMessages(options, report);
}
