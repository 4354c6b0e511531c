// The parameter model: texts, ranges, clamping and reset.
#include <cstring>

#include "whitebox/whitebox.h"

// Checks the parameter model against literal tables: the text of a stored value, the range a value
// is forced into, and what freeing a slot resets. Stored semitones and cents are offsets from
// zero, with 12 and 100 as the neutral values, while tempo and speed are hundredths of a percent.
// The first three tests call the functions or read the text tables directly. The last needs the
// running module, because slots come into use through the assign message.
TEST(ParamTexts, TablesHoldTheSignedValuesNulPadded) {
    const struct {
        const char* entry;
        const char* text;
    } cases[] = {
        {semitoneTexts[0], "-12"}, {semitoneTexts[11], "-1"}, {semitoneTexts[12], "0"},
        {semitoneTexts[24], "12"}, {centTexts[0], "-100"},    {centTexts[99], "-1"},
        {centTexts[100], "0"},     {centTexts[101], "1"},     {centTexts[200], "100"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.entry, c.text);
        // Starting at strlen covers the terminator and the whole rest of the entry, so a leftover
        // byte behind a short text fails too.
        for (size_t k = strlen(c.text); k < kTextBytes; ++k) EXPECT_EQ(c.entry[k], '\0');
    }
    // Ties the two representations together at each index: entry 0 reads -12 and entry 24 reads
    // 12, as signedSemitones must return.
    for (int k = 0; k < 25; ++k) EXPECT_EQ(atoi(semitoneTexts[k]), signedSemitones(k));
    for (int k = 0; k < 201; ++k) EXPECT_EQ(atoi(centTexts[k]), signedCents(k));
}

TEST(ParamTexts, DisplayTextOfEachField) {
    const struct {
        int32_t param, value;
        const char* text;
    } cases[] = {
        {kParamSemitones, 0, "-12"},   {kParamSemitones, 12, "0"},     {kParamSemitones, 24, "12"},
        {kParamCents, 0, "-100"},      {kParamCents, 200, "100"},      {kParamTempo, 5000, "50.00"},
        {kParamTempo, 10000, "100.00"}, {kParamTempo, 20000, "200.00"}, {kParamSpeed, 12345, "123.45"},
        {kParamSpeed, 7550, "75.50"},
    };
    for (const auto& c : cases) {
        char text[kTextBytes];
        paramDisplayText(c.param, c.value, text);
        EXPECT_STREQ(text, c.text) << c.param << " " << c.value;
    }
}

TEST(ParamRanges, ClampKeepsEveryValueInItsRange) {
    const struct {
        int32_t param, value, clamped;
    } cases[] = {
        {kParamBypass, -1, 1},        {kParamBypass, 0, 0},          {kParamBypass, 2, 1},
        {kParamBypass, INT32_MIN, 1},
        {kParamSemitones, -5, 0},     {kParamSemitones, 24, 24},     {kParamSemitones, 25, 24},
        {kParamCents, INT32_MIN, 0},  {kParamCents, 201, 200},       {kParamTempo, 4999, 5000},
        {kParamTempo, 12345, 12345},  {kParamTempo, INT32_MAX, 20000}, {kParamSpeed, 0, 5000},
    };
    // Bypass is not clamped to the nearer end: -1 gives 1, as any nonzero input here does. The
    // other fields stop at their nearest limit, so tempo 4999 becomes 5000.
    for (const auto& c : cases) EXPECT_EQ(clampParam(c.param, c.value), c.clamped) << c.param << " " << c.value;
}

TEST_F(ModuleTest, ResetOfOneSlotCountsOnlySlotsInUse) {
    for (int k = 0; k < 3; ++k) host->send(kMsgAssign, 0, 100 + k);
    ASSERT_EQ(usedCount, 3);
    liveParams[1] = storedParams[1] = paramSet(1, 3, 4, 6000, 7000);
    snapshotParams[1] = paramSet(0, 1, 2, 5000, 5000);
    // Values a reset would not produce, so the checks below can tell that the applied values and
    // the snapshot are left alone.
    appliedSemitones[1] = -9;
    appliedCents[1] = 33;

    resetAssignments(1);
    EXPECT_EQ(usedCount, 2);
    EXPECT_EQ(inUse[1], 0);
    EXPECT_EQ(routeId[1], kNoRoute);
    EXPECT_EQ(hostTag[1], 4);
    EXPECT_TRUE(liveParams[1] == paramSet(0, 12, 100, 10000, 10000));
    EXPECT_TRUE(storedParams[1] == liveParams[1]);
    EXPECT_TRUE(snapshotParams[1] == paramSet(0, 1, 2, 5000, 5000));
    EXPECT_EQ(appliedSemitones[1], -9);
    EXPECT_EQ(appliedCents[1], 33);

    // Slot 5 was not assigned, so the count must stay at 2; lowering it here would make it
    // disagree with the inUse flags.
    resetAssignments(5);  // not in use
    EXPECT_EQ(usedCount, 2);

    // A slot of -1 means all slots, and the count returns to 0 with them.
    resetAssignments(-1);
    EXPECT_EQ(usedCount, 0);
    for (int i = 0; i < kAssignmentCount; ++i) EXPECT_EQ(inUse[i], 0);
}
