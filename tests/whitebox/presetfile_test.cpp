// Load Presets and Save Presets through the real open and save dialogs,
// answered from a thread of their own as a user would: the bytes written,
// what a load puts in force, hostile files, long paths, where the dialogs
// open. Suites named Panel* show windows and run one at a time.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "presets/presetfile.h"
#include "presets/presetformat.h"
#include "presets/presetstore.h"
#include "tests/support/filedialogdriver.h"
#include "fxhost/menudriver.h"
#include "fxhost/settingsfile.h"
#include "whitebox/paneledit.h"

namespace {

// The text is 28 characters long, so its terminator falls at index 28 and sizeof gives 29. The
// checks below count that terminator as part of the signature.
constexpr char kSignature[] = "CALVORE LUMENWICK PRESET 001";
constexpr char kSaveTitle[] = "Save PlugIn Preset";
constexpr char kLoadTitle[] = "Load PlugIn Preset";
constexpr char kImproperFormat[] = "Improper Preset Format!";

// Copies the four bytes out because the offset need not be aligned for an int32_t. There is no
// bounds check, so offset + 4 must lie within the bytes; the tests that look deeper into a file
// assert its 48 bytes first.
int32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A preset file as the format has it, written here, independently of the module.
std::vector<uint8_t> presetImage(const char* signature, const int32_t (&values)[4], size_t length = 48) {
    // The image is built at 48 bytes or more and cut to length at the end, so the copies fit even
    // when a short file is wanted: length 20 leaves just the first 20 characters of the signature.
    // The 0x5A fill stays in bytes 29 to 31, which shows that a reader accepts a file without
    // zeros there.
    std::vector<uint8_t> bytes(length < 48 ? 48 : length, 0x5A);
    memcpy(bytes.data(), signature, strlen(signature) + 1);
    for (size_t n = 0; n < 4; ++n) memcpy(bytes.data() + 32 + 4 * n, &values[n], 4);
    bytes.resize(length);
    return bytes;
}

// The files the module writes are the fuzzer's starting inputs.
void keepAsFuzzSeed(const char* name, const std::vector<uint8_t>& bytes) {
    // Without the variable nothing is written, so an ordinary run leaves no files behind. Empty
    // bytes are passed over because that is what a failed read can hand in.
    const char* folder = getenv("CLWM_FUZZ_SEEDS");
    if (folder && *folder && !bytes.empty()) writeFileBytes(std::string(folder) + "/" + name, bytes);
}

// The dialogs report a folder without its closing backslash, while presetFolder keeps it. The last
// character is cut without a look at what it is, so the argument must end in the backslash.
std::string withoutBackslash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

// Gives each test an empty folder and points the module's remembered place at it, so that a bare
// name typed into a dialog lands there. The save and load helpers run the real command on the
// test's thread while the driver answers from its own.
class PanelPresetFileTest : public PanelEditTest {
protected:
    void SetUp() override {
        PanelEditTest::SetUp();
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        // The process id keeps test processes running side by side out of each other's files. The
        // closing backslash matters twice: presetFolder is held in that form, and the tests append
        // file names directly.
        folder = std::string(temp) + "clwm-presets-" + std::to_string(GetCurrentProcessId()) + "\\";
        // Taken before a dialog has run, since a confirmed one moves the current directory.
        // emptyFolder and TearDown both come back to it before removing anything.
        GetCurrentDirectoryA(sizeof startDirectory, startDirectory);
        emptyFolder();
        // Set after the base class's SetUp, so these values stand whatever that did. With an empty
        // name the first dialog proposes nothing, which the first save test checks.
        strcpy(presetFolder, folder.c_str());
        lastPresetName[0] = '\0';
    }
    void TearDown() override {
        PanelEditTest::TearDown();
        // A confirmed dialog leaves the current directory in the file's folder, which cannot be removed.
        SetCurrentDirectoryA(startDirectory);
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not turn into an exception during teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void emptyFolder() {
        SetCurrentDirectoryA(startDirectory);
        // These are the throwing forms, unlike the one in TearDown: a leftover that cannot be
        // removed must stop the test, because it could pass for a file the command wrote.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // The command with its dialog answered; what the dialog showed.
    ShownFileDialog save(const std::string& typed, FileDialogDriver::Action action = FileDialogDriver::kConfirm,
                         int filter = -1) {
        // The driver has to exist before the command is called, because the command does not
        // return until its dialog is closed. A command that opens no dialog comes back with shown
        // false, which is not the same as the driver giving up.
        FileDialogDriver driver(kSaveTitle, action, typed, filter);
        savePresetFile(takePanelToken());
        EXPECT_FALSE(driver.finish().gaveUp) << typed;
        return driver.finish();
    }
    ShownFileDialog load(const std::string& typed, FileDialogDriver::Action action = FileDialogDriver::kConfirm) {
        FileDialogDriver driver(kLoadTitle, action, typed);
        loadPresetFile(takePanelToken());
        EXPECT_FALSE(driver.finish().gaveUp) << typed;
        return driver.finish();
    }
    // Live and stored values are given separately so that a test can make them differ and see
    // which of them a command used. The records are cleared last, after the repaint, so that what
    // they hold afterwards comes from the command under test.
    void show(int32_t a, const ParamSet& live, const ParamSet& stored) {
        showAssignmentInPanel(a);
        liveParams[a] = live;
        storedParams[a] = stored;
        repaint();
        clearEngineCalls();
        host->clearRecords();
    }
    // Uses EXPECT because ASSERT needs a function returning void. A failed read therefore goes on
    // with whatever bytes there are, and callers that index into the result should assert its size
    // first.
    std::vector<uint8_t> fileBytes(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(path, bytes)) << path;
        return bytes;
    }
    // A load must configure the engine completely: one pitch, one tempo and one rate change, in
    // that order, even for values that did not change. Other operations are let through, but every
    // recorded call has to be for the given engine.
    void expectFullConfiguration(int32_t engine, const ParamSet& p) {
        std::vector<EngineCall> changes;
        for (const EngineCall& call : engineCalls()) {
            EXPECT_EQ(call.engine, engine);
            if (call.op == EngineOp::Pitch || call.op == EngineOp::TempoChange || call.op == EngineOp::RateChange)
                changes.push_back(call);
        }
        // ASSERT rather than EXPECT, as the lines below index the three entries.
        ASSERT_EQ(changes.size(), 3u);
        EXPECT_FLOAT_EQ(changes[0].value, pitchRatio(signedSemitones(p.semitones), signedCents(p.cents)));
        EXPECT_FLOAT_EQ(changes[1].value, percentChange(p.tempo));
        EXPECT_FLOAT_EQ(changes[2].value, percentChange(p.speed));
    }
    void expectPlace(const std::string& expectedFolder, const std::string& expectedName) {
        EXPECT_EQ(std::string(presetFolder), expectedFolder);
        EXPECT_EQ(std::string(lastPresetName), expectedName);
    }
    std::string folder;
    char startDirectory[MAX_PATH] = {};
};

}  // namespace

// Live and stored values differ in every field, so a save that took the stored ones would show in
// each of the four words. The live bypass of 1 has no word in the file.
TEST_F(PanelPresetFileTest, SaveWritesTheShownAssignmentsLiveValuesInFortyEightBytes) {
    show(1, paramSet(1, 14, 150, 12000, 9000), paramSet(0, 3, 30, 6000, 7000));
    // Compared again after the save, when the remembered name has already changed, so the place
    // must not be counted among these tables.
    const ModuleTables before = ModuleTables::capture();
    const ShownFileDialog seen = save("slow.clw");

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.owner, host->window());
    // The panel has to be disabled as the dialog's owner while the dialog runs.
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_EQ(seen.folder, withoutBackslash(folder));
    EXPECT_EQ(seen.proposedName, "");
    EXPECT_EQ(seen.filters, (std::vector<std::string>{"All Files  *.*", "PlugIn Preset File  *.clw"}));
    // The index counts from 0, so 1 is the preset type, second in the list.
    EXPECT_EQ(seen.selectedFilter, 1);
    EXPECT_FALSE(seen.readOnlyBoxVisible);

    const std::vector<uint8_t> bytes = fileBytes(folder + "slow.clw");
    ASSERT_EQ(bytes.size(), 48u);
    // The size includes the terminator, so 29 bytes are compared. Bytes 29 to 31 are not judged.
    EXPECT_EQ(memcmp(bytes.data(), kSignature, sizeof kSignature), 0);
    // The words lie in the order semitones at 32, cents at 36, tempo at 40 and speed at 44.
    EXPECT_EQ(std::vector<int32_t>({wordAt(bytes, 32), wordAt(bytes, 36), wordAt(bytes, 40), wordAt(bytes, 44)}),
              std::vector<int32_t>({14, 150, 12000, 9000}));
    keepAsFuzzSeed("saved_slow", bytes);

    expectPlace(folder, "slow.clw");
    EXPECT_TRUE(ModuleTables::capture() == before);
    EXPECT_TRUE(engineCalls().empty());
    EXPECT_TRUE(host->notifications().empty());
    EXPECT_TRUE(host->warnings().empty());
}

// The dialogs add the extension themselves, with its dot, whichever type is chosen.
TEST_F(PanelPresetFileTest, SaveAddsTheExtensionOnceToABareName) {
    struct Case {
        const char* typed;
        int filter;  // -1: the preset type as proposed, 0: All Files
        const char* written;
    };
    // "slow" gains the extension even under All Files, while "take.two" already has one of its own
    // and is kept as typed instead of becoming "take.two.clw".
    const Case cases[] = {{"slow", -1, "slow.clw"}, {"slow", 0, "slow.clw"}, {"take.two", -1, "take.two"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " filter " + std::to_string(c.filter));
        // The first two cases both write slow.clw. Without emptying, the second would raise the
        // replace question and the listing could not tell a new file from the old one.
        emptyFolder();
        ASSERT_TRUE(save(c.typed, FileDialogDriver::kConfirm, c.filter).shown);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{c.written});
        EXPECT_EQ(std::string(lastPresetName), c.written);
    }
}

// The file carries no bypass: the assignment keeps the one its stored values hold.
TEST_F(PanelPresetFileTest, LoadPutsTheFileInForceOnAnotherAssignmentWithItsOwnBypass) {
    show(1, paramSet(1, 14, 150, 12000, 9000), paramSet(1, 14, 150, 12000, 9000));
    ASSERT_TRUE(save("slow.clw").shown);
    for (int32_t storedBypass : {0, 1}) {
        SCOPED_TRACE("stored bypass " + std::to_string(storedBypass));
        // The live bypass is the opposite of the stored one, so the bypass expected after the load
        // can have come from the stored values alone. With 0 stored, for instance, the live set
        // starts at 1 and must end at 0.
        show(0, paramSet(1 - storedBypass, 12, 100, 10000, 10000), paramSet(storedBypass, 5, 60, 8000, 15000));
        const ParamSet other = liveParams[1];
        const ShownFileDialog seen = load("slow.clw");
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.owner, host->window());
        EXPECT_EQ(seen.folder, withoutBackslash(folder));
        EXPECT_EQ(seen.proposedName, "slow.clw");
        EXPECT_EQ(seen.filters, (std::vector<std::string>{"All Files  *.*", "PlugIn Preset File  *.clw"}));
        EXPECT_EQ(seen.selectedFilter, 1);

        const ParamSet expected = paramSet(storedBypass, 14, 150, 12000, 9000);
        // A load writes both sets, so the live values no longer differ from the stored ones
        // afterwards.
        EXPECT_TRUE(storedParams[0] == expected);
        EXPECT_TRUE(liveParams[0] == expected);
        EXPECT_TRUE(liveParams[1] == other);
        expectFullConfiguration(0, expected);
        EXPECT_EQ(pictureDifference(), "");
        EXPECT_TRUE(host->notifications().empty());
        EXPECT_TRUE(host->warnings().empty());
    }
}

// Every file is judged whole before anything changes. The buffer still holds
// a valid preset from an earlier load, so a reader that looked past the bytes
// read would take it.
TEST_F(PanelPresetFileTest, HostileFilesAreRepairedOrRefusedWithTheWarning) {
    const int32_t valid[4] = {14, 150, 12000, 9000};
    // Each value lies outside its range and is pulled to the nearest end: 99 semitones to 24, -5
    // cents to 0, a tempo of 0 to 5000 and a speed of 99999 to 20000.
    const int32_t wild[4] = {99, -5, 0, 99999};
    std::vector<uint8_t> longFile = presetImage(kSignature, valid, 1000);
    // Bytes beyond the 48 are filled with something recognisable and must be ignored; a longer
    // file is still accepted.
    memset(longFile.data() + 48, 0xEE, 1000 - 48);
    std::vector<uint8_t> unterminated = presetImage(kSignature, valid);
    // Index 28 is the signature's terminator. All 28 characters still match, so a comparison that
    // stopped at the text would let this file through.
    unterminated[28] = 'X';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        ParamSet expected;  // when accepted
    };
    // The accepted cases expect bypass 1, which is the stored one set below; the preset put in the
    // buffer beforehand was made from a set with bypass 0. The 47-byte case is one byte short of a
    // whole file, and the 20-byte case ends inside the signature.
    const Case cases[] = {
        {"long.clw", longFile, true, paramSet(1, 14, 150, 12000, 9000)},
        {"wild.clw", presetImage(kSignature, wild), true, paramSet(1, 24, 0, 5000, 20000)},
        {"version.clw", presetImage("CALVORE LUMENWICK PRESET 002", valid), false, {}},
        {"lower.clw", presetImage("calvore lumenwick preset 001", valid), false, {}},
        {"unterminated.clw", unterminated, false, {}},
        {"twenty.clw", presetImage(kSignature, valid, 20), false, {}},
        {"short.clw", presetImage(kSignature, valid, 47), false, {}},
        {"empty.clw", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFileBytes(folder + c.name, c.bytes));
        show(0, paramSet(1, 3, 50, 6000, 7000), paramSet(1, 3, 50, 6000, 7000));
        // The earlier preset differs from both the shown and the expected values. It matters most
        // for the short files: 47 bytes of the new file followed by the old last byte, which is 0
        // in both 9000 and 16000, make a complete valid preset, so only the count of bytes read
        // can refuse it.
        writePresetFile(paramSet(0, 20, 180, 15000, 16000), static_cast<uint8_t*>(presetBuffer));
        strcpy(lastPresetName, "earlier.clw");
        // Taken after the buffer and name have been prepared, so that a refused file has to leave
        // exactly this state.
        const ModuleTables before = ModuleTables::capture();

        ASSERT_TRUE(load(c.name).shown);
        // The place is remembered for refused files too, as it depends on the dialog being
        // confirmed and not on what the file holds.
        expectPlace(folder, c.name);
        EXPECT_TRUE(host->notifications().empty());
        if (c.accepted) {
            EXPECT_TRUE(host->warnings().empty());
            EXPECT_TRUE(storedParams[0] == c.expected);
            EXPECT_TRUE(liveParams[0] == c.expected);
            expectFullConfiguration(0, c.expected);
        } else {
            EXPECT_EQ(host->warnings(), std::vector<std::string>{kImproperFormat});
            EXPECT_TRUE(ModuleTables::capture() == before);
            EXPECT_TRUE(engineCalls().empty());
        }
        EXPECT_EQ(pictureDifference(), "");
    }
}

// A full path typed into the dialog writes there; the place remembered is
// that folder, though the process's current directory stays where the dialog was.
TEST_F(PanelPresetFileTest, PathOfMoreThanTwoHundredCharactersIsSavedLoadedAndRemembered) {
    // Each round adds 41 characters and the loop stops at 190 or more, so a folder that starts
    // shorter ends between 190 and 230. With the 20 characters of the name the path has 210 to
    // 250, inside the two limits asserted below.
    std::string deep = folder;
    while (deep.size() < 190) deep += "a-folder-of-presets-for-one-long-project\\";
    std::filesystem::create_directories(deep);
    const std::string path = deep + "long-path-preset.clw";
    ASSERT_GT(path.size(), 200u);
    ASSERT_LT(path.size(), 260u);

    show(1, paramSet(0, 2, 40, 7500, 13300), paramSet(0, 2, 40, 7500, 13300));
    ASSERT_TRUE(save(path).shown);
    const std::vector<uint8_t> bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(wordAt(bytes, 44), 13300);
    expectPlace(deep, "long-path-preset.clw");

    // Assignment 0 starts from other values, so the match after the load can come from nothing but
    // the file.
    show(0, paramSet(0, 12, 100, 10000, 10000), paramSet(0, 12, 100, 10000, 10000));
    // Only the bare name is typed, so the file is found just when the dialog opens in the
    // remembered deep folder.
    const ShownFileDialog seen = load("long-path-preset.clw");
    EXPECT_EQ(seen.folder, withoutBackslash(deep));
    EXPECT_EQ(seen.proposedName, "long-path-preset.clw");
    EXPECT_TRUE(liveParams[0] == paramSet(0, 2, 40, 7500, 13300));
    EXPECT_TRUE(host->warnings().empty());
}

// A cancelled dialog moves nothing: the next one opens where the last
// confirmed one left off.
TEST_F(PanelPresetFileTest, BothDialogsOpenInTheLastFolderProposingTheLastName) {
    const std::string elsewhere = folder + "elsewhere\\";
    std::filesystem::create_directories(elsewhere);
    ASSERT_TRUE(save(elsewhere + "slow.clw").shown);
    expectPlace(elsewhere, "slow.clw");
    const ModuleTables before = ModuleTables::capture();
    // Two rounds let each dialog follow the other, load after save as well as save after load, so
    // a place kept separately for one of them would show.
    for (int round = 0; round < 2; ++round) {
        for (bool loading : {true, false}) {
            SCOPED_TRACE(std::string(loading ? "load" : "save") + " round " + std::to_string(round));
            const ShownFileDialog seen =
                loading ? load("", FileDialogDriver::kCancel) : save("", FileDialogDriver::kCancel);
            ASSERT_TRUE(seen.shown);
            EXPECT_EQ(seen.folder, withoutBackslash(elsewhere));
            EXPECT_EQ(seen.proposedName, "slow.clw");
            expectPlace(elsewhere, "slow.clw");
        }
    }
    EXPECT_TRUE(ModuleTables::capture() == before);
    EXPECT_TRUE(host->warnings().empty());
}

TEST_F(PanelPresetFileTest, SavingOverAFileReplacesItAfterTheQuestion) {
    // The old file is far longer than a preset. A save that wrote over its beginning without
    // cutting it would leave 1000 bytes instead of 48.
    ASSERT_TRUE(writeFileBytes(folder + "slow.clw", std::vector<uint8_t>(1000, 0xEE)));
    show(0, paramSet(0, 10, 90, 5000, 5000), paramSet(0, 10, 90, 5000, 5000));
    const ShownFileDialog seen = save("slow.clw");
    EXPECT_EQ(seen.prompts.size(), 1u);  // the replace question, answered Yes
    const std::vector<uint8_t> bytes = fileBytes(folder + "slow.clw");
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(wordAt(bytes, 32), 10);
    EXPECT_EQ(wordAt(bytes, 40), 5000);
}

// A file another program holds open: nothing happens and nothing is shown,
// but the place is remembered.
TEST_F(PanelPresetFileTest, FileThatCannotBeOpenedChangesNothingButThePlace) {
    const int32_t valid[4] = {14, 150, 12000, 9000};
    const std::vector<uint8_t> original = presetImage(kSignature, valid);
    ASSERT_TRUE(writeFileBytes(folder + "held.clw", original));
    // A share mode of 0 makes every further open of this file fail until the handle is closed, for
    // reading and for writing alike.
    HANDLE held = CreateFileA((folder + "held.clw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    show(0, paramSet(0, 3, 50, 6000, 7000), paramSet(0, 3, 50, 6000, 7000));
    const ModuleTables before = ModuleTables::capture();
    for (bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "load" : "save");
        // Cleared for each command, so that the name found afterwards was set by that command and
        // not by the one before.
        lastPresetName[0] = '\0';
        ASSERT_TRUE((loading ? load("held.clw") : save("held.clw")).shown);
        expectPlace(folder, "held.clw");
        EXPECT_TRUE(ModuleTables::capture() == before);
        EXPECT_TRUE(engineCalls().empty());
        EXPECT_TRUE(host->warnings().empty());
    }
    // Has to come before the file is read back, since the test's own read would be refused as
    // well.
    CloseHandle(held);
    EXPECT_EQ(fileBytes(folder + "held.clw"), original);
}

TEST_F(PanelPresetFileTest, WithoutTheBufferNeitherCommandOpensADialog) {
    // The pointer is kept and put back before the checks, so the module has its buffer again when
    // teardown begins.
    void* buffer = presetBuffer;
    presetBuffer = nullptr;
    const ModuleTables before = ModuleTables::capture();
    // The driver is told to cancel, so a dialog that did open would be closed without reading or
    // writing a file, and the test would fail on shown.
    EXPECT_FALSE(load("slow.clw", FileDialogDriver::kCancel).shown);
    EXPECT_FALSE(save("slow.clw", FileDialogDriver::kCancel).shown);
    presetBuffer = buffer;
    EXPECT_TRUE(ModuleTables::capture() == before);
    expectPlace(folder, "");
}

// The first dialog of a module's life opens in the folder beside it, where the factory presets lie.
TEST_F(PanelPresetFileTest, FirstDialogOpensInThePresetFolderBesideTheModule) {
    // SetUp has pointed presetFolder at the temporary folder, so the test puts in the folder
    // beside the module itself and checks that the dialog opens there.
    const std::string beside = std::string(moduleFolder) + "clwm\\";
    strcpy(presetFolder, beside.c_str());
    const ShownFileDialog seen = load("", FileDialogDriver::kCancel);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.folder, withoutBackslash(beside));
    EXPECT_EQ(seen.proposedName, "");
}

// The offset is the index at which the file name starts, and the path is split there: in
// "D:\Presets\slow.clw" the name starts at 11. A folder without a closing backslash gets one, so
// "C:" becomes "C:\", but an empty folder stays empty.
TEST(PresetPlace, FolderAndNameFromTheChosenPathAndItsFileOffset) {
    const std::string longName(256, 'n');
    const std::string longFolder = "C:\\" + std::string(256, 'f');
    struct Case {
        std::string path;
        int32_t offset;
        bool remembered;
        const char* folder;  // afterwards
        const char* name;
    };
    // A refused path must leave both strings as they were, never one half updated. Offset 20 lies
    // past the end of a 19-character path; the last two cases have a name of 256 characters and a
    // folder of 259.
    const Case cases[] = {
        {"D:\\Presets\\slow.clw", 11, true, "D:\\Presets\\", "slow.clw"},
        {"C:\\slow.clw", 3, true, "C:\\", "slow.clw"},
        {"C:slow.clw", 2, true, "C:\\", "slow.clw"},
        {"slow.clw", 0, true, "", "slow.clw"},
        {"D:\\Presets\\slow.clw", 20, false, "before\\", "before.clw"},
        {"D:\\Presets\\slow.clw", -1, false, "before\\", "before.clw"},
        {"C:\\" + longName, 3, false, "before\\", "before.clw"},
        {longFolder + "x", static_cast<int32_t>(longFolder.size()), false, "before\\", "before.clw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.substr(0, 40) + " at " + std::to_string(c.offset));
        strcpy(presetFolder, "before\\");
        strcpy(lastPresetName, "before.clw");
        EXPECT_EQ(rememberPresetPlace(c.path.c_str(), c.offset), c.remembered);
        EXPECT_STREQ(presetFolder, c.folder);
        EXPECT_STREQ(lastPresetName, c.name);
    }
}

// The factory presets the build puts beside the module are the writer's own
// bytes and hold what their names promise.
TEST(FactoryPresets, EachIsTheWritersOwnFileWithTheValuesItsNameSays) {
    struct Case {
        const char* name;
        ParamSet values;  // bypass 0: the file has none
    };
    // 12 semitones and 100 cents mean no shift, and 10000 is 100 percent, so 13 is one semitone up
    // and 10300 is 3 percent faster. A440 to A432 is 1200 * log2(432/440), about -31.8 cents,
    // rounded to -32 and stored as 68.
    const Case cases[] = {
        {"Practice at 75 percent tempo", paramSet(0, 12, 100, 7500, 10000)},
        {"Practice at 50 percent tempo", paramSet(0, 12, 100, 5000, 10000)},
        {"Half speed - octave down", paramSet(0, 12, 100, 10000, 5000)},
        {"Semitone up", paramSet(0, 13, 100, 10000, 10000)},
        {"Semitone down", paramSet(0, 11, 100, 10000, 10000)},
        {"Whole tone down", paramSet(0, 10, 100, 10000, 10000)},
        {"Tape speed fix - 3 percent faster", paramSet(0, 12, 100, 10000, 10300)},
        {"Tape speed fix - 3 percent slower", paramSet(0, 12, 100, 10000, 9700)},
        {"Tuning A440 to A432", paramSet(0, 12, 68, 10000, 10000)},
    };
    char module[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, module, sizeof module);
    // A null module gives the path of the running executable, so the presets are looked for beside
    // the test program.
    const std::filesystem::path folder = std::filesystem::path(module).parent_path() / "clwm";
    std::vector<std::string> expectedNames, names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.name + std::string(".clw");
        expectedNames.push_back(file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readFileBytes((folder / file).string(), bytes));
        // Starts with bypass 0, which the file cannot supply, so the comparison below covers the
        // whole set.
        ParamSet read = paramSet(0, 0, 0, 0, 0);
        ASSERT_TRUE(readPresetFile(bytes.data(), static_cast<int32_t>(bytes.size()), read));
        EXPECT_TRUE(read == c.values);
        // Comparing all the bytes also covers those between the signature and the values, which
        // reading the preset back would not show.
        std::vector<uint8_t> written(kPresetFileBytes);
        writePresetFile(c.values, written.data());
        EXPECT_EQ(bytes, written);
    }
    // The listing catches what the loop over the cases cannot, a preset in the folder that no case
    // describes. Directory order is not fixed, so both lists are sorted first.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".clw") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
}

namespace {

// This process's visible dialog titled `title` other than `besides`, or null.
HWND otherShownDialog(const char* title, HWND besides) {
    // EnumWindows passes its callback a single LPARAM, so the address of this structure carries
    // the search in and the result out.
    struct Search {
        const char* title;
        HWND besides, found;
        static BOOL CALLBACK match(HWND window, LPARAM param) {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            char text[64] = {};
            GetWindowTextA(window, text, sizeof text);
            // Windows of other processes can bear the same title, so the process is compared as
            // well. TRUE goes on to the next window.
            if (process != GetCurrentProcessId() || window == s->besides || !IsWindowVisible(window) ||
                strcmp(text, s->title) != 0)
                return TRUE;
            // Returning FALSE ends the enumeration at the first match. EnumWindows then returns
            // FALSE too, so its result says nothing and found is used instead.
            s->found = window;
            return FALSE;
        }
    } search = {title, besides, nullptr};
    EnumWindows(Search::match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// While a dialog is shown: a press on Options reaches the panel; if a menu
// opens on it, Load Presets is chosen there and the second dialog confirmed with "b.clw".
struct SecondOptionsPress {
    HWND panel;
    HostMessenger* messenger;
    bool menuShown = false;
    bool secondDialogShown = false;
    static void onShown(void* self, HWND dialog) {
        auto* s = static_cast<SecondOptionsPress*>(self);
        // Posted messages reach a window even while it is disabled, so this press gets to the
        // panel's own code, which has to refuse it.
        PostMessageA(s->panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 110));
        PostMessageA(s->panel, WM_LBUTTONUP, 0, MAKELPARAM(250, 110));
        // Queued after the press, so once the marker is seen the press has had its turn. The wait
        // also ends when a menu appears, or after 5 seconds.
        s->messenger->postMarker();
        for (int waited = 0; !s->messenger->markerSeen() && !findShownMenu() && waited < 5000; waited += 10) Sleep(10);
        // Leaves a menu a little more time to become visible after the marker, so that a slow one
        // is not taken for none.
        Sleep(100);
        s->menuShown = findShownMenu() != nullptr;
        if (!s->menuShown) return;
        MenuDriver menu(MenuDriver::kChoose, 2);  // Load Presets
        menu.finish();
        HWND second = nullptr;
        for (int waited = 0; !second && waited < 5000; waited += 10) {
            Sleep(10);
            second = otherShownDialog(kLoadTitle, dialog);
        }
        if (!second) return;
        s->secondDialogShown = true;
        Sleep(200);
        SetWindowTextA(GetDlgItem(second, 0x47c), "b.clw");
        // Confirms the second dialog as its OK button would. Posting returns at once, so the loop
        // below waits until that window is gone before the first dialog is dealt with again.
        PostMessageA(second, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(second, IDOK)));
        while (IsWindow(second)) Sleep(10);
    }
};

// Sends a host message from the dialog driver's thread; the panel's thread handles it inside the dialog's loop.
struct MessageInsideTheDialog {
    HostMessenger* messenger;
    SentMessage message;
    static void onShown(void* self, HWND) {
        auto* m = static_cast<MessageInsideTheDialog*>(self);
        // The tests rely on this message being handled before the confirmed dialog returns to the
        // command.
        m->messenger->send(m->message);
    }
};

// The two files differ in every value, so the loaded values tell which one was taken.
const int32_t kFileA[4] = {14, 150, 12000, 9000};
const int32_t kFileB[4] = {2, 40, 7500, 13300};

}  // namespace

// While a file dialog runs the panel takes no press: Options cannot open a
// second dialog over the first, whose result stays its own.
TEST_F(PanelPresetFileTest, OptionsPressedAgainWhileItsDialogRunsDoesNothing) {
    for (bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "Load Presets" : "Save Presets");
        emptyFolder();
        ASSERT_TRUE(writeFileBytes(folder + "a.clw", presetImage(kSignature, kFileA)));
        ASSERT_TRUE(writeFileBytes(folder + "b.clw", presetImage(kSignature, kFileB)));
        show(0, paramSet(0, 20, 60, 8000, 11000), paramSet(0, 20, 60, 8000, 11000));
        HostMessenger messenger(*host);
        SecondOptionsPress second = {panelWindow, &messenger};
        {
            // Both drivers are in place before the click, which sets off the menu and then the
            // dialog. The numbers 2 and 3 pick Load Presets and Save Presets from the menu.
            MenuDriver menu(MenuDriver::kChoose, loading ? 2 : 3);  // from the Options menu
            FileDialogDriver driver(loading ? kLoadTitle : kSaveTitle, FileDialogDriver::kConfirm,
                                    loading ? "a.clw" : "saved.clw", -1, SecondOptionsPress::onShown, &second);
            click(250, 110);
            menu.finish();
            // The flags in second are written on the driver's thread, so the driver is finished
            // before they are read.
            EXPECT_TRUE(driver.finish().shown);
        }
        EXPECT_FALSE(second.menuShown);
        EXPECT_FALSE(second.secondDialogShown);
        // A load through the second dialog would have left file B's 2 semitones here instead of
        // file A's 14.
        const ParamSet expected = loading ? paramSet(0, 14, 150, 12000, 9000) : paramSet(0, 20, 60, 8000, 11000);
        EXPECT_TRUE(liveParams[0] == expected);
        EXPECT_TRUE(storedParams[0] == expected);
        if (!loading) EXPECT_EQ(wordAt(fileBytes(folder + "saved.clw"), 32), 20);
        EXPECT_TRUE(host->notifications().empty());
    }
}

// The host's messages handled inside the dialog's loop: a message that ends
// the panel's time on the assignment (a close, a re-target, a freed slot)
// leaves the dialog's result nothing to load or save; one that does not
// leaves the command on the assignment it was chosen for.
TEST_F(PanelPresetFileTest, HostMessagesInsideTheDialogLeaveTheCommandOnItsAssignment) {
    const ParamSet of0 = paramSet(1, 20, 60, 8000, 11000);
    const ParamSet of1 = paramSet(0, 3, 40, 6000, 17000);
    const ParamSet loaded = paramSet(1, 14, 150, 12000, 9000);  // file A with assignment 0's own bypass
    const ParamSet defaults = paramSet(0, 12, 100, 10000, 10000);
    // The command acts just in the last two cases, where the panel stays on assignment 0. Removing
    // assignment 1, which the panel is not showing, still closes the panel and so ends the
    // command.
    const struct {
        const char* name;
        SentMessage message;
        bool acted;       // loaded into, or saved from, assignment 0
        bool shows1;      // the panel shows assignment 1 afterwards
        bool panelOpen;
    } cases[] = {
        {"message 9 on the assignment", {kMsgRemove, 0, 0, 0}, false, false, false},
        {"message 9 on another assignment", {kMsgRemove, 1, 0, 0}, false, false, false},
        {"message 7", {kMsgClosePanel, 0, 0, 0}, false, false, false},
        {"message 15 for strip 1", {kMsgSelectTrack, routeOfStrip(1), 0, 0}, false, true, true},
        {"message 6 on assignment 1", {kMsgOpenPanel, 1, routeOfStrip(1), 0}, false, true, true},
        {"message 15 for the strip shown", {kMsgSelectTrack, routeOfStrip(0), 0, 0}, true, false, true},
        {"message 6 on the assignment shown", {kMsgOpenPanel, 0, routeOfStrip(0), 0}, true, false, true},
    };
    HostMessenger messenger(*host);
    for (const auto& c : cases) {
        for (bool loading : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (loading ? ", Load" : ", Save"));
            emptyFolder();
            ASSERT_TRUE(writeFileBytes(folder + "a.clw", presetImage(kSignature, kFileA)));
            // An earlier message 9 may have freed either slot. Both are brought back into use,
            // each on its own strip, so every case starts from the same assignments.
            if (!inUse[0]) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(0));
            if (!inUse[1]) host->send(kMsgAssign, kPanelHostTag, routeOfStrip(1));
            // Brings the panel back to assignment 0 after a case that closed it or moved it to
            // assignment 1.
            host->send(kMsgOpenPanel, 0, routeOfStrip(0), 0);
            // Set before show(), which fills in assignment 0 alone and then clears the engine
            // calls and host records.
            liveParams[1] = storedParams[1] = of1;
            show(0, of0, of0);
            MessageInsideTheDialog inside = {&messenger, c.message};
            FileDialogDriver driver(loading ? kLoadTitle : kSaveTitle, FileDialogDriver::kConfirm,
                                    loading ? "a.clw" : "saved.clw", -1, MessageInsideTheDialog::onShown, &inside);
            loading ? loadPresetFile(takePanelToken()) : savePresetFile(takePanelToken());
            ASSERT_TRUE(driver.finish().shown);

            const bool removed0 = c.message.code == kMsgRemove && c.message.argA == 0;
            // Removal comes first and resets the slot to the defaults. Otherwise a load that acted
            // gives file A's values, and everything else, such as message 7 or any save, leaves
            // the set as it was.
            const ParamSet expected0 = removed0 ? defaults : loading && c.acted ? loaded : of0;
            EXPECT_TRUE(liveParams[0] == expected0);
            EXPECT_TRUE(storedParams[0] == expected0);
            // A load that was dropped must make no engine call at all, not even part of a
            // configuration. Saves are not checked for engine calls here.
            if (loading && c.acted)
                expectFullConfiguration(0, loaded);
            else if (loading)
                EXPECT_TRUE(engineCalls().empty());
            if (!loading) EXPECT_EQ(std::filesystem::exists(folder + "saved.clw"), c.acted);
            // 11000 is the speed of assignment 0; saving the other assignment would have written
            // 17000.
            if (!loading && c.acted) EXPECT_EQ(wordAt(fileBytes(folder + "saved.clw"), 44), 11000);
            // Slot 1 is left out when the message removed it, since its values are then no longer
            // those set above.
            if (c.message.code != kMsgRemove || c.message.argA != 1) EXPECT_TRUE(liveParams[1] == of1);
            EXPECT_EQ(panelWindow != nullptr, c.panelOpen);
            if (c.shows1) {
                EXPECT_TRUE(panelShows(1));
                const HFONT font = reinterpret_cast<HFONT>(static_cast<uintptr_t>(host->block().hostFont));
                // Compares the whole painted panel with one drawn from assignment 1's values, so a
                // remnant of assignment 0 or of the loaded file would show.
                EXPECT_EQ(firstDifference(captureWindow(panelWindow),
                                          expectedPanel(GetModuleHandleA(nullptr), font, {shownSettings(of1), false, "In 03"})),
                          "");
            }
            // The place follows the confirmed dialog even when its result is dropped.
            expectPlace(folder, loading ? "a.clw" : "saved.clw");
        }
    }
}

// Message 1 inside the dialog: the module is shut down when the dialog
// returns, and the command does nothing more.
TEST_F(PanelPresetFileTest, ShutdownInsideTheDialogEndsTheCommand) {
    ASSERT_TRUE(writeFileBytes(folder + "a.clw", presetImage(kSignature, kFileA)));
    show(0, paramSet(0, 20, 60, 8000, 11000), paramSet(0, 20, 60, 8000, 11000));
    HostMessenger messenger(*host);
    MessageInsideTheDialog inside = {&messenger, {kMsgShutdown, 0, 0, 0}};
    FileDialogDriver driver(kLoadTitle, FileDialogDriver::kConfirm, "a.clw", -1, MessageInsideTheDialog::onShown,
                            &inside);
    loadPresetFile(takePanelToken());
    ASSERT_TRUE(driver.finish().shown);
    // The buffer and the panel being gone prove that the shutdown ran inside the dialog, so the
    // command came back to a module with nothing left to load into.
    EXPECT_EQ(presetBuffer, nullptr);
    EXPECT_EQ(panelWindow, nullptr);
    EXPECT_TRUE(liveParams[0] == paramSet(0, 20, 60, 8000, 11000));
    EXPECT_TRUE(engineCalls().empty());
}
