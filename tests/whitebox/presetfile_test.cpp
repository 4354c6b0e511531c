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
#include "fxhost/settingsfile.h"
#include "whitebox/paneledit.h"

namespace {

constexpr char kSignature[] = "CALVORE LUMENWICK PRESET 001";
constexpr char kSaveTitle[] = "Save PlugIn Preset";
constexpr char kLoadTitle[] = "Load PlugIn Preset";
constexpr char kImproperFormat[] = "Improper Preset Format!";

int32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A preset file as the format has it, written here, independently of the module.
std::vector<uint8_t> presetImage(const char* signature, const int32_t (&values)[4], size_t length = 48) {
    std::vector<uint8_t> bytes(length < 48 ? 48 : length, 0x5A);
    memcpy(bytes.data(), signature, strlen(signature) + 1);
    for (size_t n = 0; n < 4; ++n) memcpy(bytes.data() + 32 + 4 * n, &values[n], 4);
    bytes.resize(length);
    return bytes;
}

// The files the module writes are the fuzzer's starting inputs.
void keepAsFuzzSeed(const char* name, const std::vector<uint8_t>& bytes) {
    const char* folder = getenv("CLWM_FUZZ_SEEDS");
    if (folder && *folder && !bytes.empty()) writeFileBytes(std::string(folder) + "/" + name, bytes);
}

std::string withoutBackslash(const std::string& folder) { return folder.substr(0, folder.size() - 1); }

class PanelPresetFileTest : public PanelEditTest {
protected:
    void SetUp() override {
        PanelEditTest::SetUp();
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        folder = std::string(temp) + "clwm-presets-" + std::to_string(GetCurrentProcessId()) + "\\";
        GetCurrentDirectoryA(sizeof startDirectory, startDirectory);
        emptyFolder();
        strcpy(presetFolder, folder.c_str());
        lastPresetName[0] = '\0';
    }
    void TearDown() override {
        PanelEditTest::TearDown();
        // A confirmed dialog leaves the current directory in the file's folder, which cannot be removed.
        SetCurrentDirectoryA(startDirectory);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void emptyFolder() {
        SetCurrentDirectoryA(startDirectory);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // The command with its dialog answered; what the dialog showed.
    ShownFileDialog save(const std::string& typed, FileDialogDriver::Action action = FileDialogDriver::kConfirm,
                         int filter = -1) {
        FileDialogDriver driver(kSaveTitle, action, typed, filter);
        savePresetFile();
        EXPECT_FALSE(driver.finish().gaveUp) << typed;
        return driver.finish();
    }
    ShownFileDialog load(const std::string& typed, FileDialogDriver::Action action = FileDialogDriver::kConfirm) {
        FileDialogDriver driver(kLoadTitle, action, typed);
        loadPresetFile();
        EXPECT_FALSE(driver.finish().gaveUp) << typed;
        return driver.finish();
    }
    void show(int32_t a, const ParamSet& live, const ParamSet& stored) {
        showAssignmentInPanel(a);
        liveParams[a] = live;
        storedParams[a] = stored;
        repaint();
        clearEngineCalls();
        host->clearRecords();
    }
    std::vector<uint8_t> fileBytes(const std::string& path) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(path, bytes)) << path;
        return bytes;
    }
    void expectFullConfiguration(int32_t engine, const ParamSet& p) {
        std::vector<EngineCall> changes;
        for (const EngineCall& call : engineCalls()) {
            EXPECT_EQ(call.engine, engine);
            if (call.op == EngineOp::Pitch || call.op == EngineOp::TempoChange || call.op == EngineOp::RateChange)
                changes.push_back(call);
        }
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

TEST_F(PanelPresetFileTest, SaveWritesTheShownAssignmentsLiveValuesInFortyEightBytes) {
    show(1, paramSet(1, 14, 150, 12000, 9000), paramSet(0, 3, 30, 6000, 7000));
    const ModuleTables before = ModuleTables::capture();
    const ShownFileDialog seen = save("slow.clw");

    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.owner, host->window());
    EXPECT_FALSE(seen.ownerEnabled);
    EXPECT_EQ(seen.folder, withoutBackslash(folder));
    EXPECT_EQ(seen.proposedName, "");
    EXPECT_EQ(seen.filters, (std::vector<std::string>{"All Files  *.*", "PlugIn Preset File  *.clw"}));
    EXPECT_EQ(seen.selectedFilter, 1);
    EXPECT_FALSE(seen.readOnlyBoxVisible);

    const std::vector<uint8_t> bytes = fileBytes(folder + "slow.clw");
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(memcmp(bytes.data(), kSignature, sizeof kSignature), 0);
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
    const Case cases[] = {{"slow", -1, "slow.clw"}, {"slow", 0, "slow.clw"}, {"take.two", -1, "take.two"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " filter " + std::to_string(c.filter));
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
    const int32_t wild[4] = {99, -5, 0, 99999};
    std::vector<uint8_t> longFile = presetImage(kSignature, valid, 1000);
    memset(longFile.data() + 48, 0xEE, 1000 - 48);
    std::vector<uint8_t> unterminated = presetImage(kSignature, valid);
    unterminated[28] = 'X';
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
        ParamSet expected;  // when accepted
    };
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
        writePresetFile(paramSet(0, 20, 180, 15000, 16000), static_cast<uint8_t*>(presetBuffer));
        strcpy(lastPresetName, "earlier.clw");
        const ModuleTables before = ModuleTables::capture();

        ASSERT_TRUE(load(c.name).shown);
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

    show(0, paramSet(0, 12, 100, 10000, 10000), paramSet(0, 12, 100, 10000, 10000));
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
    HANDLE held = CreateFileA((folder + "held.clw").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    show(0, paramSet(0, 3, 50, 6000, 7000), paramSet(0, 3, 50, 6000, 7000));
    const ModuleTables before = ModuleTables::capture();
    for (bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "load" : "save");
        lastPresetName[0] = '\0';
        ASSERT_TRUE((loading ? load("held.clw") : save("held.clw")).shown);
        expectPlace(folder, "held.clw");
        EXPECT_TRUE(ModuleTables::capture() == before);
        EXPECT_TRUE(engineCalls().empty());
        EXPECT_TRUE(host->warnings().empty());
    }
    CloseHandle(held);
    EXPECT_EQ(fileBytes(folder + "held.clw"), original);
}

TEST_F(PanelPresetFileTest, WithoutTheBufferNeitherCommandOpensADialog) {
    void* buffer = presetBuffer;
    presetBuffer = nullptr;
    const ModuleTables before = ModuleTables::capture();
    EXPECT_FALSE(load("slow.clw", FileDialogDriver::kCancel).shown);
    EXPECT_FALSE(save("slow.clw", FileDialogDriver::kCancel).shown);
    presetBuffer = buffer;
    EXPECT_TRUE(ModuleTables::capture() == before);
    expectPlace(folder, "");
}

// The first dialog of a module's life opens in the folder beside it, where the factory presets lie.
TEST_F(PanelPresetFileTest, FirstDialogOpensInThePresetFolderBesideTheModule) {
    const std::string beside = std::string(moduleFolder) + "clwm\\";
    strcpy(presetFolder, beside.c_str());
    const ShownFileDialog seen = load("", FileDialogDriver::kCancel);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.folder, withoutBackslash(beside));
    EXPECT_EQ(seen.proposedName, "");
}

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
    const std::filesystem::path folder = std::filesystem::path(module).parent_path() / "clwm";
    std::vector<std::string> expectedNames, names;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.name + std::string(".clw");
        expectedNames.push_back(file);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readFileBytes((folder / file).string(), bytes));
        ParamSet read = paramSet(0, 0, 0, 0, 0);
        ASSERT_TRUE(readPresetFile(bytes.data(), static_cast<int32_t>(bytes.size()), read));
        EXPECT_TRUE(read == c.values);
        std::vector<uint8_t> written(kPresetFileBytes);
        writePresetFile(c.values, written.data());
        EXPECT_EQ(bytes, written);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".clw") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
}
