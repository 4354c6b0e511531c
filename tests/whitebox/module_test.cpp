// Start-up, dispatch and shutdown of the module.
#include <cstring>
#include <string>

#include "panel/panel.h"
#include "panel/tracking.h"
#include "presets/presetstore.h"
#include "whitebox/whitebox.h"

// The body sends no message before its checks, so they read the state that the fixture's set-up
// leaves behind.
TEST_F(ModuleTest, InitLeavesEverySlotFreeWithDefaultsAndEveryEngineConfigured) {
    EXPECT_EQ(usedCount, 0);
    EXPECT_EQ(trackLinkOn, 1);
    EXPECT_EQ(hostRunMode, 0);
    for (int i = 0; i < kAssignmentCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(inUse[i], 0);
        EXPECT_EQ(routeId[i], kNoRoute);
        EXPECT_EQ(hostTag[i], 4);
        // The live set is checked against fixed defaults and the stored set against the live one,
        // so both are pinned to the same values.
        EXPECT_TRUE(liveParams[i] == paramSet(0, 12, 100, 10000, 10000));
        EXPECT_TRUE(storedParams[i] == liveParams[i]);
        // Every engine that FxProcessBuffer can reach has its rate and channels.
        EXPECT_EQ(engines[i]->getSetting(SETTING_SEQUENCE_MS), kSequenceMs);
    }
    EXPECT_EQ(countCalls(EngineOp::SampleRate), kAssignmentCount);
    EXPECT_EQ(sampleRate, 44100);
    EXPECT_EQ(pluginId, host->block().pluginId);
    EXPECT_EQ(hostWindow, host->window());
    // The two bounds are 8 apart, so routes 32 to 39 are returns and outputs begin at 40.
    EXPECT_EQ(firstReturnRoute, 32u);
    EXPECT_EQ(firstOutputRoute, 40u);
    EXPECT_NE(presetBuffer, nullptr);
    EXPECT_NE(trackingThread, nullptr);
    EXPECT_NE(plusMinusCursor, nullptr);
    EXPECT_NE(mainBitmap, nullptr);
    EXPECT_EQ(mainBitmapWidth, 302);
    EXPECT_EQ(mainBitmapHeight, 184);
    EXPECT_EQ(panelWindow, nullptr);
    EXPECT_EQ(panelWidth, 0);
}

struct UnusableRateHost : ModuleTest {
    // Replaces the host's sample rate with 0 and leaves the other options at their defaults, so a
    // difference at start-up comes from the rate alone.
    FxHostOptions hostOptions() const override {
        FxHostOptions options;
        options.sampleRate = 0;
        return options;
    }
};

TEST_F(UnusableRateHost, InitKeepsAUsableRateForTheEngines) { EXPECT_EQ(sampleRate, kFallbackSampleRate); }

// The folder is cut after the last backslash and keeps it. A name without one is taken whole and
// gets a backslash added, and an empty name gives the root of C. A name that already ends in a
// backslash comes back unchanged.
TEST(ModuleFolder, FromTheModuleFileName) {
    const struct {
        const char* fileName;
        const char* folder;
    } cases[] = {
        {"D:\\Audio\\Plugins\\effect.dll", "D:\\Audio\\Plugins\\"},
        {"C:\\effect.dll", "C:\\"},
        {"effect.dll", "effect.dll\\"},
        {"", "C:\\"},
        {"\\effect.dll", "\\effect.dll\\"},  // the first character is not searched
        {"D:\\Plugins\\", "D:\\Plugins\\"},
    };
    for (const auto& c : cases) {
        char folder[kPathChars];
        EXPECT_TRUE(makeModuleFolder(c.fileName, folder, kPathChars));
        EXPECT_STREQ(folder, c.folder) << c.fileName;
    }
}

TEST(ModuleFolder, PresetFolderAndHelpFileLieInClwmBesideTheModule) {
    // One call fills all three path globals from the file name, so no host or fixture is needed
    // here.
    deriveModuleFolders("D:\\Audio\\Plugins\\effect.dll");
    EXPECT_STREQ(moduleFolder, "D:\\Audio\\Plugins\\");
    EXPECT_STREQ(presetFolder, "D:\\Audio\\Plugins\\clwm\\");
    EXPECT_STREQ(helpFilePath, "D:\\Audio\\Plugins\\clwm\\clwm.hlp");
}

TEST(ModuleFolder, PathsTooLongForTheirBuffersAreLeftEmpty) {
    // A folder of 255 characters fits, the preset folder (260 with its NUL) does not.
    std::string folder = "D:\\" + std::string(251, 'a') + "\\";
    // 3 + 251 + 1 makes the 255 characters. The module folder is kept although the paths built
    // from it do not fit: a path that is too long becomes empty rather than cut short.
    deriveModuleFolders((folder + "x.dll").c_str());
    EXPECT_EQ(std::string(moduleFolder), folder);
    EXPECT_STREQ(presetFolder, "");
    EXPECT_STREQ(helpFilePath, "");

    // No backslash in 259 characters: the folder needs one more than the buffer holds.
    deriveModuleFolders(std::string(259, 'b').c_str());
    // With the module folder empty, the preset folder stays empty too. It does not become a bare
    // relative "clwm" path.
    EXPECT_STREQ(moduleFolder, "");
    EXPECT_STREQ(presetFolder, "");
}

TEST_F(ModuleTest, UnlistedCodesChangeNothing) {
    // One assignment is made first, so that a code which wrongly touched a slot or a route would
    // change the captured tables. The engine calls it causes are cleared before the loop.
    host->send(kMsgAssign, 7, 3);
    clearEngineCalls();
    for (int32_t code : {0, 4, 5, 16, 17, 18, 99, 106, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(code);
        FxHostBlock& b = host->block();
        b.argA = 0;
        // Route 3 is the one assigned above, so a handler that looked the route up would find a
        // match.
        b.argB = 3;
        b.argC = 1;
        uint8_t before[FxHost::kBlockBytes];
        memcpy(before, host->blockBytes(), sizeof before);
        const ModuleTables tables = ModuleTables::capture();
        // Called directly rather than through send, so the block holds exactly the bytes copied
        // above when the handler runs.
        host->fxMainHandler(code);
        EXPECT_EQ(memcmp(before, host->blockBytes(), sizeof before), 0);
        EXPECT_TRUE(tables == ModuleTables::capture());
    }
    EXPECT_TRUE(engineCalls().empty());
    EXPECT_TRUE(host->notifications().empty());
}

TEST_F(ModuleTest, ClosePanelMessageWithThePanelClosedChangesNothing) {
    host->send(kMsgAssign, 7, 3);
    const ModuleTables tables = ModuleTables::capture();
    clearEngineCalls();
    host->send(kMsgClosePanel);
    EXPECT_TRUE(tables == ModuleTables::capture());
    EXPECT_TRUE(engineCalls().empty());
    EXPECT_EQ(panelWindow, nullptr);
}

TEST_F(ModuleTest, ShutdownReturnsOnlyAfterTheTrackingThreadHasEnded) {
    HANDLE thread = nullptr;
    // Shutdown sets trackingThread to null, so the test needs a handle of its own to examine the
    // thread afterwards. SYNCHRONIZE permits the wait and THREAD_QUERY_INFORMATION the exit code.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), trackingThread, GetCurrentProcess(), &thread, SYNCHRONIZE |
                                THREAD_QUERY_INFORMATION, FALSE, 0));
    host->shutdown();
    // A timeout of 0 does not wait: it succeeds only if the thread had already ended when shutdown
    // returned.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    // Starting from STILL_ACTIVE makes a failed query fail the check below instead of passing as
    // 0.
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeThread(thread, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    CloseHandle(thread);
    EXPECT_EQ(trackingThread, nullptr);
    EXPECT_EQ(presetBuffer, nullptr);
    EXPECT_EQ(mainBitmap, nullptr);
    EXPECT_EQ(plusMinusCursor, nullptr);
}
