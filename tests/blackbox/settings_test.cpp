// The settings block a host keeps in its project: message 11 writes it to
// the byte, message 10 restores it or refuses it whole. Suites named Panel*
// open the panel and run one at a time.
#include <cstdlib>
#include <cstring>

#include "blackbox/blackbox.h"
#include "fxhost/panelhost.h"
#include "tests/support/panelpicture.h"
#include "fxhost/settingsfile.h"

namespace {

// 28 characters and the terminating zero, which sizeof counts, so copies and comparisons cover
// bytes 0 to 28. Bytes 29 to 31 of the header lie outside the signature.
constexpr char kSignature[] = "CALVORE LUMENWICK PRESET 001";
// A record is 14 words of 4 bytes. With the closing word, a block of n records takes 32 + 56 * n +
// 4 bytes, so one record makes 92 and sixteen make 932.
constexpr size_t kHeader = 32, kRecord = 56;

// Copies the bytes instead of casting the pointer, so the offset needs no alignment. The caller
// must leave four bytes from the offset on.
int32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void putWord(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    memcpy(bytes.data() + offset, &value, sizeof value);
}

// For slots 0 to 15 the values stay inside the accepted ranges, so the module stores them without
// repair. Slot 3 gives bypass 1, semitones 3, cents 30, tempo 7700 and speed 17300; slot 15 still
// has tempo 18500 and speed 6500.
PluginSettings valuesOf(int32_t k) {  // distinct in every parameter for each slot
    return {k % 2, k, 10 * k, 5000 + 900 * k, 20000 - 900 * k};
}

// The five parameters in the order the blocks hold them: bypass, semitones, cents, tempo, speed.
std::vector<int32_t> paramWords(const PluginSettings& s) {
    const auto values = s.values();
    return {values.begin(), values.end()};
}

// The blocks the module writes are the fuzzer's starting inputs.
void keepAsFuzzSeed(const char* name, const std::vector<uint8_t>& block) {
    // Without the environment variable, or with an empty one, nothing is written and the tests run
    // the same.
    const char* folder = getenv("CLWM_FUZZ_SEEDS");
    if (folder && *folder && !block.empty()) writeFileBytes(std::string(folder) + "/" + name, block);
}

// Message 8 for strips 0 .. highest of `slots`, each with its own values
// stored through message 10, then message 9 for the strips not in `slots`.
void useSlots(FxHost& host, const std::vector<int32_t>& slots) {
    if (slots.empty()) return;
    // The helper gets a slot by assigning the ones below it too. For {0, 5, 9} it sends ten
    // assignments, 0 to 9, and then removes 1 to 4 and 6 to 8.
    const int32_t highest = *std::max_element(slots.begin(), slots.end());
    for (int32_t k = 0; k <= highest; ++k) {
        host.send(kMsgAssign, 100 + k, routeOfStrip(k));
        // The restore below addresses slot k, so the assignment must really have landed there. A
        // failed assertion leaves only this helper, not the test that called it.
        ASSERT_EQ(host.block().resultIndex, k);
        ASSERT_TRUE(restoreSettings(host, k, oneAssignmentBlock(routeOfStrip(k), 100 + k, valuesOf(k))));
    }
    // Removal waits until the last assignment is made, because the loop above counts on the kth
    // message taking index k.
    for (int32_t k = 0; k <= highest; ++k)
        if (std::find(slots.begin(), slots.end(), k) == slots.end()) host.send(kMsgRemove, k);
}

// An all-assignments block as a host's project holds one, written here.
struct BlockRecord {
    int32_t index;
    PluginSettings values;
    int32_t panel[5];  // x, y, width, height, open
    int32_t trackLinkOn;
};
// Builds the block independently of the module, so restoring is tested against the layout and not
// against the module's own output. Indices are written unchecked, which lets callers make blocks
// that must be refused. Padding after the signature is zero.
std::vector<uint8_t> allAssignmentsBlock(const std::vector<BlockRecord>& records, bool terminated = true) {
    std::vector<uint8_t> block(kHeader + kRecord * records.size() + 4, 0);
    memcpy(block.data(), kSignature, sizeof kSignature);
    for (size_t k = 0; k < records.size(); ++k) {
        const BlockRecord& r = records[k];
        const size_t at = kHeader + kRecord * k;
        const std::vector<int32_t> params = paramWords(r.values);
        // Word order of a record: index, route, the strip's number (100 + index here), five
        // parameters, five panel words, Track Link. The byte offsets in the tests follow from it:
        // parameters start at 12, the panel at 32, Track Link at 52.
        const int32_t words[14] = {r.index,       routeOfStrip(r.index), 100 + r.index, params[0], params[1],
                                   params[2],     params[3],             params[4],     r.panel[0], r.panel[1],
                                   r.panel[2],    r.panel[3],            r.panel[4],    r.trackLinkOn};
        for (size_t w = 0; w < 14; ++w) putWord(block, at + 4 * w, words[w]);
    }
    // The -1 stands where the next record's index would be, which is how a reader finds the end.
    // With no records the block is 36 bytes and still valid.
    if (terminated) putWord(block, block.size() - 4, -1);
    else block.resize(block.size() - 4);
    return block;
}

// Matches what the module writes for a slot whose panel was never opened: five zero panel words
// and Track Link on.
BlockRecord closedRecord(int32_t index, const PluginSettings& values = PluginSettings()) {
    return {index, values, {0, 0, 0, 0, 0}, 1};
}

class SettingsTest : public PluginTest {};

}  // namespace

// An argA of -1 asks for the whole table and 0 to 15 for one slot. The rows cover an empty table,
// a free slot between used ones, and numbers just outside and far outside the range.
TEST_F(SettingsTest, NothingInUseOrNoSuchAssignmentWritesNothing) {
    const struct {
        std::vector<int32_t> slots;
        int32_t argA;
    } cases[] = {{{}, -1}, {{}, 0}, {{0, 3}, 1}, {{0, 3}, 16}, {{0, 3}, -2}, {{0, 3}, INT32_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slots.size() << " in use, argA " << c.argA);
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        useSlots(fresh, c.slots);
        // Starts at a value the module should not leave, so the 0 expected below has to come from
        // the call.
        int32_t written = -1;
        const std::vector<uint8_t> buffer = saveSettingsBuffer(fresh, c.argA, written);
        EXPECT_EQ(written, 0);
        // A result of 0 also means the buffer is untouched: its prefilled bytes must be there to
        // the last one.
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), FxHost::kUnusedFill),
                  static_cast<ptrdiff_t>(buffer.size()));
    }
}

// The sizes are 36 + 56 * n for 1, 3 and 16 records. Free slots between used ones take no space,
// so the size depends on the number in use and not on the highest index.
TEST_F(SettingsTest, AllAssignmentsFormHoldsEverySlotInUseInAscendingOrder) {
    const struct {
        const char* name;
        std::vector<int32_t> slots;
        int32_t bytes;
    } cases[] = {
        {"all_one", {0}, 92},
        {"all_three", {0, 5, 9}, 204},
        {"all_sixteen", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 932},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        useSlots(fresh, c.slots);
        int32_t written = 0;
        const std::vector<uint8_t> b = saveSettingsBuffer(fresh, -1, written);
        ASSERT_EQ(written, c.bytes);
        EXPECT_EQ(memcmp(b.data(), kSignature, sizeof kSignature), 0);
        // The module leaves the three bytes after the signature alone, so the buffer's fill shows
        // through.
        for (size_t k = 29; k < 32; ++k) EXPECT_EQ(b[k], FxHost::kUnusedFill) << k;
        // Here n is the place in the block and i the slot. For {0, 5, 9} the second record, at
        // offset 88, must carry index 5.
        for (size_t n = 0; n < c.slots.size(); ++n) {
            const size_t at = kHeader + kRecord * n;
            const int32_t i = c.slots[n];
            SCOPED_TRACE(i);
            EXPECT_EQ(wordAt(b, at), i);
            EXPECT_EQ(wordAt(b, at + 4), routeOfStrip(i));
            EXPECT_EQ(wordAt(b, at + 8), 100 + i);
            const std::vector<int32_t> params = paramWords(valuesOf(i));
            for (size_t p = 0; p < 5; ++p) EXPECT_EQ(wordAt(b, at + 12 + 4 * p), params[p]) << p;
            for (size_t w = 8; w <= 12; ++w) EXPECT_EQ(wordAt(b, at + 4 * w), 0) << "closed panel word " << w;
            EXPECT_EQ(wordAt(b, at + 52), 1);  // Track Link on from the start
        }
        EXPECT_EQ(wordAt(b, c.bytes - 4), -1);
        // Past the reported length the buffer must still hold its fill, which catches a write
        // beyond the count.
        EXPECT_EQ(std::count(b.begin() + c.bytes, b.end(), FxHost::kUnusedFill),
                  static_cast<ptrdiff_t>(b.size()) - c.bytes);
        keepAsFuzzSeed(c.name, std::vector<uint8_t>(b.begin(), b.begin() + written));
    }
}

// Header 32, then seven words (route, strip number, five parameters) and the closing -1: 32 + 28 +
// 4 = 64. The index is left out because argA names the slot; panel words and Track Link are absent
// too.
TEST_F(SettingsTest, OneAssignmentFormIs64BytesWithoutAnIndex) {
    useSlots(host, {0, 1, 2, 3});
    int32_t written = 0;
    const std::vector<uint8_t> b = saveSettingsBuffer(host, 3, written);
    ASSERT_EQ(written, 64);
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(memcmp(b.data(), kSignature, sizeof kSignature), 0);
    for (size_t k = 29; k < 32; ++k) EXPECT_EQ(b[k], FxHost::kUnusedFill) << k;
    EXPECT_EQ(wordAt(b, 32), routeOfStrip(3));
    EXPECT_EQ(wordAt(b, 36), 103);
    const std::vector<int32_t> params = paramWords(valuesOf(3));
    for (size_t p = 0; p < 5; ++p) EXPECT_EQ(wordAt(b, 40 + 4 * p), params[p]) << p;
    EXPECT_EQ(wordAt(b, 60), -1);
    keepAsFuzzSeed("one", b);
}

// Every refused block leaves the module as it was: the block it writes
// afterwards is the block it wrote before.
TEST_F(SettingsTest, RefusedBlocksChangeNothing) {
    useSlots(host, {1, 4});
    const std::vector<uint8_t> before = saveSettings(host, -1);
    // Two records, 148 bytes. Making sure the reference block is not empty keeps the comparisons
    // below meaningful.
    ASSERT_EQ(before.size(), 36u + 2 * 56);

    std::vector<uint8_t> caseDiffers = allAssignmentsBlock({closedRecord(0)});
    caseDiffers[9] = 'l';
    std::vector<uint8_t> shortSignature = allAssignmentsBlock({closedRecord(0)});
    // Byte 27 is the last digit, so the signature ends one character early while the block keeps
    // its length.
    shortSignature[27] = 0;
    std::vector<BlockRecord> sixteen;
    for (int32_t k = 0; k < 16; ++k) sixteen.push_back(closedRecord(k));
    // Sixteen records without the closing word take 928 bytes. Four zero bytes bring the block to
    // 932, the size of a full valid one, so only the word at offset 928 tells them apart.
    std::vector<uint8_t> seventeen = allAssignmentsBlock(sixteen, false);
    seventeen.resize(seventeen.size() + 4, 0);  // a record index 0 where the terminator belongs
    std::vector<uint8_t> oneBadSignature = oneAssignmentBlock(routeOfStrip(1), 5, valuesOf(7));
    // Only the case of the first letter differs, in an otherwise valid block whose values differ
    // from those slot 1 holds.
    oneBadSignature[0] = 'c';
    const struct {
        const char* name;
        int32_t argA;
        std::vector<uint8_t> block;
    } cases[] = {
        {"signature in another case", -1, caseDiffers},
        {"signature cut short", -1, shortSignature},
        {"no signature at all", -1, std::vector<uint8_t>(932, 0)},
        {"record index 16", -1, allAssignmentsBlock({closedRecord(0), closedRecord(16)})},
        {"record index -2", -1, allAssignmentsBlock({closedRecord(-2)})},
        {"a huge record index", -1, allAssignmentsBlock({closedRecord(0x40000000)})},
        {"slot 3 twice", -1, allAssignmentsBlock({closedRecord(3), closedRecord(2), closedRecord(3)})},
        {"16 records without the terminator", -1, seventeen},
        {"one assignment without the signature", 1, oneBadSignature},
        {"one assignment for index 16", 16, oneAssignmentBlock(1, 5, valuesOf(7))},
        {"one assignment for index -2", -2, oneAssignmentBlock(1, 5, valuesOf(7))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(restoreSettings(host, c.argA, c.block));
        EXPECT_EQ(host.block().argC, 1);
        // Some blocks start with valid records before the bad one, such as index 0 followed by 16.
        // Comparing the whole table shows that the module did not apply the good part first. The
        // host is shared by the rows, so damage from one would also show in those after it.
        EXPECT_EQ(saveSettings(host, -1), before);
    }
}

// Values out of range do not cause a refusal, unlike a bad index or signature. Bypass becomes 1
// for a nonzero value such as -1 or 7. The others are clamped: semitones to 0..24, cents to
// 0..200, tempo and speed to 5000..20000.
TEST_F(SettingsTest, ValuesOutsideTheirRangesAreRepaired) {
    const struct {
        PluginSettings given, restored;
    } cases[] = {
        {{-1, 99, -5, 0, 99999}, {1, 24, 0, 5000, 20000}},
        {{7, -1, 201, 20001, 4999}, {1, 0, 200, 20000, 5000}},
        {{0, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX}, {0, 0, 200, 5000, 20000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given.bypass << " " << c.given.semitones << " " << c.given.tempo);
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        ASSERT_TRUE(restoreSettings(fresh, -1, allAssignmentsBlock({closedRecord(2, c.given)})));
        PluginSettings saved;
        // Reading the slot back through message 11 shows what the module really stored, not what
        // it was given.
        ASSERT_TRUE(settingsOfBlock(saveSettings(fresh, 2), saved));
        EXPECT_EQ(paramWords(saved), paramWords(c.restored));
        // The one-assignment form takes the same repair.
        ASSERT_TRUE(restoreSettings(fresh, 2, oneAssignmentBlock(routeOfStrip(2), 5, c.given)));
        ASSERT_TRUE(settingsOfBlock(saveSettings(fresh, 2), saved));
        EXPECT_EQ(paramWords(saved), paramWords(c.restored));
    }
}

// A full restore replaces the whole table; the one-assignment form never
// brings a slot into use or takes one out.
TEST_F(SettingsTest, FullRestoreReplacesTheTableAndOneAssignmentLeavesUseAlone) {
    useSlots(host, {0, 1, 2});
    // Slots 0 to 2 are missing from this block and must be gone afterwards, leaving just 4 and 11.
    ASSERT_TRUE(restoreSettings(host, -1, allAssignmentsBlock({closedRecord(4, valuesOf(4)), closedRecord(11)})));
    const std::vector<uint8_t> after = saveSettings(host, -1);
    ASSERT_EQ(after.size(), 36u + 2 * 56);
    EXPECT_EQ(wordAt(after, 32), 4);
    EXPECT_EQ(wordAt(after, 32 + 56), 11);

    // Slot 7 is free. The restore still reports success, yet the slot has nothing to save and the
    // whole table reads the same as before.
    ASSERT_TRUE(restoreSettings(host, 7, oneAssignmentBlock(99, 8, valuesOf(7))));
    EXPECT_TRUE(saveSettings(host, 7).empty());
    EXPECT_EQ(saveSettings(host, -1), after);

    // A block without records is accepted and empties the table, after which the next assignment
    // gets index 0.
    ASSERT_TRUE(restoreSettings(host, -1, allAssignmentsBlock({})));
    EXPECT_TRUE(saveSettings(host, -1).empty());
    host.send(kMsgAssign, 1, 1);
    EXPECT_EQ(host.block().resultIndex, 0);
}

TEST_F(SettingsTest, RestoredEnginesPlayTheRestoredValues) {
    // Tempo 150 on slot 1 and speed 80 on slot 0, from one project block.
    ASSERT_TRUE(restoreSettings(host, -1,
                                allAssignmentsBlock({closedRecord(0, pitchTempoSpeed(12, 100, 10000, 8000)),
                                                     closedRecord(1, pitchTempoSpeed(12, 100, 15000, 10000))})));
    const std::vector<int32_t> tone = stereoSine(88200, 440.0);
    const struct {
        int32_t slot;
        double ratio;
    } cases[] = {{0, 1.25}, {1, 1.0 / 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        host.block().runMode = 1;
        host.send(kMsgStartProcessing, c.slot);
        std::vector<int32_t> out = feed(host, c.slot, tone, 4096);
        // The engine still holds frames when the input ends. Only with this tail added does the
        // length reach the full 88200 * 1.25 = 110250 frames for slot 0 and 88200 / 1.5 = 58800
        // for slot 1.
        const std::vector<int32_t> tail = stopAndDrain(host, c.slot);
        out.insert(out.end(), tail.begin(), tail.end());
        EXPECT_NEAR(out.size() / 2.0, 88200 * c.ratio, 2.0);
    }
}

// The project as a host saves and reloads it, through a freshly loaded module.
TEST(PanelSettings, RoundTripReopensThePanelWhereItWasOnTheHighestAssignment) {
    // Only the saved bytes and the window rectangle pass from the first host to the second. The
    // inner scope ends the first host before the second loads, so the panel found later belongs to
    // the second.
    std::vector<uint8_t> saved;
    RECT where = {};
    {
        FxHost first;
        ASSERT_TRUE(first.load());
        first.init();
        useSlots(first, {0, 2, 6});
        first.send(kMsgOpenPanel, 2, routeOfStrip(2));
        HWND panel = findPanelWindow();
        ASSERT_NE(panel, nullptr);
        // Only the position changes; with SWP_NOSIZE the two zeros for the size are ignored.
        SetWindowPos(panel, nullptr, 123, 77, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(panel, &where);
        saved = saveSettings(first, -1);
        ASSERT_EQ(saved.size(), 36u + 3 * 56);
        // There is one panel for the whole module, so the three records carry the same geometry
        // and open flag, although it was opened for slot 2 alone.
        for (size_t n = 0; n < 3; ++n) {
            const size_t at = kHeader + kRecord * n;
            EXPECT_EQ(wordAt(saved, at + 32), 123);
            EXPECT_EQ(wordAt(saved, at + 36), 77);
            EXPECT_EQ(wordAt(saved, at + 40), where.right - where.left);
            EXPECT_EQ(wordAt(saved, at + 44), where.bottom - where.top);
            EXPECT_EQ(wordAt(saved, at + 48), 1);
        }
    }
    FxHost second;
    ASSERT_TRUE(second.load());
    second.init();
    std::vector<uint8_t> project = saved;
    for (size_t k = 29; k < 32; ++k) project[k] = static_cast<uint8_t>(0x11 * k);  // never read
    ASSERT_TRUE(restoreSettings(second, -1, project));
    HWND panel = findPanelWindow();
    ASSERT_NE(panel, nullptr);
    RECT rect;
    GetWindowRect(panel, &rect);
    EXPECT_EQ(memcmp(&rect, &where, sizeof rect), 0);
    // The panel was open on slot 2 when saved, but the restored one shows slot 6, the highest in
    // use.
    EXPECT_EQ(GetWindowLongA(panel, 0), 6);
    const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(second.block().hostFont));
    EXPECT_EQ(firstDifference(captureWindow(panel), expectedPanel(second.module(), font, {valuesOf(6), false, "In 08"})), "");
    // Compared with the saved bytes, not with the project: the three altered padding bytes must
    // not come back.
    EXPECT_EQ(saveSettings(second, -1), saved);  // both buffers start as kUnusedFill
}

namespace {
// A freshly loaded module restores one record of an open panel with this
// geometry: the panel's window rectangle.
RECT restoredPanelRect(FxHost& fresh, int32_t x, int32_t y, int32_t width, int32_t height) {
    // EXPECT is used throughout because gtest's ASSERT macros need a void function. Without a
    // panel the rectangle stays zero. The caller owns the host, so the panel is still open when
    // the caller checks it.
    RECT rect = {};
    EXPECT_TRUE(fresh.load());
    fresh.init();
    EXPECT_TRUE(restoreSettings(fresh, -1, allAssignmentsBlock({{0, PluginSettings(), {x, y, width, height, 1}, 1}})));
    HWND panel = findPanelWindow();
    EXPECT_NE(panel, nullptr);
    if (!panel) return rect;
    GetWindowRect(panel, &rect);
    EXPECT_TRUE(IsWindowVisible(panel));
    return rect;
}
}  // namespace

// Geometry off every monitor (saved with a monitor that is gone) opens as a
// first opening would; geometry partly on a monitor stays as saved.
TEST(PanelSettings, RestoredGeometryOffEveryMonitorOpensAsTheFirstTime) {
    // On a screen 1920 wide the first opening is at x = (1920 - 302) / 2 = 809. In the last row a
    // strip 40 wide and 184 - 50 = 134 high is still visible, which is enough to keep the saved
    // place.
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const struct {
        const char* name;
        int32_t x, y;
        int32_t openX, openY;
    } cases[] = {
        {"right of the screen", sw + 500, 100, (sw - 302) / 2, 80},
        {"above the screen", 100, -1000, (sw - 302) / 2, 80},
        {"partly on it", sw - 40, -50, sw - 40, -50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxHost fresh;
        const RECT rect = restoredPanelRect(fresh, c.x, c.y, 302, 184);
        EXPECT_EQ(rect.left, c.openX);
        EXPECT_EQ(rect.top, c.openY);
    }
}

// Any restored geometry but width 0 gives only the position: the panel opens
// at its own size, 302 x 184, where the user can reach it. Width 0 (no saved
// place) and a place on no monitor open it as the first time; message 11 then
// writes the rectangle it really has.
TEST(PanelSettings, RestoredGeometryGivesOnlyThePositionAndThePanelKeepsItsOwnSize) {
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int32_t firstX = (sw - 302) / 2, firstY = 80;
    const struct {
        const char* name;
        // The large numbers probe 32-bit sums: 100 + 2147483547 is exactly the largest int32_t,
        // while 120 + 2147483547 and 2147483637 + 302 go past it. A wrapped right or bottom edge
        // must not decide where the panel opens.
        int32_t x, y, width, height;
        int32_t openX, openY;
    } cases[] = {
        {"width -5", 100, 120, -5, 184, 100, 120},
        {"width 0: no saved place", 100, 120, 0, 184, firstX, firstY},
        {"width 1, height 1", 100, 120, 1, 1, 100, 120},
        {"width and height 2147483547", 100, 120, 2147483547, 2147483547, 100, 120},
        {"x 2147483637 with width 302", 2147483637, 120, 302, 184, firstX, firstY},
        {"y 2147483637 with height 184", 100, 2147483637, 302, 184, firstX, firstY},
        {"a rectangle on no monitor", -5000, -3000, 302, 184, firstX, firstY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FxHost fresh;
        const RECT rect = restoredPanelRect(fresh, c.x, c.y, c.width, c.height);
        EXPECT_EQ(rect.left, c.openX);
        EXPECT_EQ(rect.top, c.openY);
        EXPECT_EQ(rect.right - rect.left, 302);
        EXPECT_EQ(rect.bottom - rect.top, 184);
        // MONITOR_DEFAULTTONULL returns null when no monitor touches the rectangle, instead of the
        // nearest one.
        EXPECT_NE(MonitorFromRect(&rect, MONITOR_DEFAULTTONULL), nullptr);
        const std::vector<uint8_t> saved = saveSettings(fresh, -1);
        ASSERT_EQ(saved.size(), 36u + 56);
        // The four geometry words must describe the actual window, so a record restored with width
        // 1 and height 1 is saved again as 302 and 184.
        EXPECT_EQ(std::vector<int32_t>({wordAt(saved, kHeader + 32), wordAt(saved, kHeader + 36),
                                        wordAt(saved, kHeader + 40), wordAt(saved, kHeader + 44)}),
                  std::vector<int32_t>({c.openX, c.openY, 302, 184}));
    }
}
