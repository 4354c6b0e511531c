// fxhost play through the real DLL: the panel edited while the audio thread
// plays into a file at the pace of the device queue, Tempo 150 chosen from
// the value list mid-way; --loop until the panel is closed; the errors
// before anything plays. The Panel* suites hold the display.
#include <cstdio>
#include <cstring>
#include <string>

#include "blackbox/blackbox.h"
#include "fxhost/audiofile.h"
#include "fxhost/menudriver.h"
#include "fxhost/player.h"
#include "fxhost/settingsfile.h"

namespace {

// Goes to the tone generator and to options.render.sampleRate alike, and the frame counts in the
// tests are multiples of it: kRate frames are one second.
constexpr int32_t kRate = 44100;
// Client coordinates in the panel, as the mouse messages carry them; act() converts a copy to
// screen coordinates for the cursor.
constexpr POINT kTempoLeftHalf = {130, 57};
constexpr POINT kCloseButton = {262, 45};
// Zero-based position in a list that rises by one from 50: 150 - 50 = 100.
constexpr int kTempo150Item = 100;  // "50" .. "200"

// GetTempPathA ends the folder with a backslash, so the format puts no separator before the file
// name. The process id keeps concurrent test runs apart, while the same name gives the same path
// throughout one run; the errors test relies on that to delete its output by name.
std::string tempPath(const char* name) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    char path[MAX_PATH] = {};
    snprintf(path, sizeof path, "%sclwm-%lu-%s", folder, GetCurrentProcessId(), name);
    return path;
}

// Writes the samples as they lie in memory, with no header: 8 bytes a frame, two 32-bit channels.
// 4096 frames make a file of 32768 bytes.
std::string writeTone(const char* name, int frames) {
    const std::string path = tempPath(name);
    const std::vector<int32_t> samples = stereoSine(frames, 440.0, kRate);
    writeFileBytes(path, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(samples.data()),
                                              reinterpret_cast<const uint8_t*>(samples.data() + samples.size())));
    return path;
}

// Returns -1 for a file that does not exist yet, which is below any positive size, so act() goes
// on waiting until the output has been created and has grown enough.
int64_t fileBytes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// EnumWindows callback: TRUE moves on to the next window, FALSE ends the search. The process check
// passes over a panel of the same class shown by another process, and the visibility check one
// that is created but not yet shown.
BOOL CALLBACK matchPanel(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char name[32] = {};
    GetClassNameA(window, name, sizeof name);
    if (process != GetCurrentProcessId() || strcmp(name, "FX_PLUGIN") != 0 || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Returns null while no panel is visible, so callers have to poll.
HWND findPanelOfProcess() {
    HWND found = nullptr;
    EnumWindows(matchPanel, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A user at the panel while the player runs on the test's thread: waits
// until `outPath` holds `afterFrames` of output (its temporary, while it is
// written), then picks Tempo 150 from
// the value list or clicks the close button.
class User {
public:
    enum Action { kChooseTempo150, kClose };
    // The thread starts in the constructor's body, after every member it reads has been
    // initialised. The wait is kept in bytes: 44100 frames become 352800.
    User(Action action, const std::string& outPath, int64_t afterFrames)
        : action_(action), writing_(temporaryPath(outPath)), afterBytes_(afterFrames * 8) {
        thread_ = CreateThread(nullptr, 0, main, this, 0, nullptr);
    }
    // Joins the thread, which uses this object through a raw pointer. The tests close the User's
    // scope before checking results, so by then the click is over.
    ~User() {
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
    }
    bool acted = false;
    bool menuShown = false;

private:
    static DWORD WINAPI main(LPVOID self) {
        static_cast<User*>(self)->act();
        return 0;
    }
    void act() {
        HWND panel = nullptr;
        // Polls every 5 ms for about 10 seconds at the least, until both conditions hold: the
        // panel is found and the output is long enough. Once found, the window handle is kept and
        // not looked up again.
        for (int waited = 0; waited < 10000 && (!panel || fileBytes(writing_) < afterBytes_); waited += 5) {
            Sleep(5);
            if (!panel) panel = findPanelOfProcess();
        }
        // The loop also ends on timeout, so both conditions are tested again; on failure nothing
        // is clicked and acted stays false.
        if (!panel || fileBytes(writing_) < afterBytes_) return;
        const POINT at = action_ == kClose ? kCloseButton : kTempoLeftHalf;
        POINT screen = at;
        ClientToScreen(panel, &screen);
        SetCursorPos(screen.x, screen.y);
        const LPARAM where = MAKELPARAM(at.x, at.y);
        if (action_ == kClose) {
            PostMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, where);
            PostMessageA(panel, WM_LBUTTONUP, 0, where);
        } else {
            // The driver is made before the click is posted, so it exists by the time the list can
            // open. Posting returns at once, leaving this thread free to wait in finish(); shown
            // is read only after that.
            MenuDriver driver(MenuDriver::kChoose, kTempo150Item);
            PostMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, where);
            driver.finish();
            menuShown = driver.shown;
        }
        acted = true;
    }
    Action action_;
    std::string writing_;
    int64_t afterBytes_;
    HANDLE thread_;
};

// An empty out leaves no output file named, which the errors test uses to send playback to a
// device.
PlayerOptions playerOptions(const std::string& in, const std::string& out) {
    PlayerOptions options;
    options.inPath = in;
    options.outPath = out;
    options.plugin = FxHost::defaultPluginPath();
    options.render.sampleRate = kRate;
    options.log = stderr;
    return options;
}

}  // namespace

// The change takes effect where the log says, to within an input buffer:
// the output before it is the input's length less the engine's latency,
// the output after it the rest of the input at tempo 150.
TEST(PanelPlayer, Tempo150FromTheValueListMidWay) {
    // 110250 frames, 2.5 seconds: enough to wait for one second of output and still have input
    // left to play at the new tempo.
    const int frames = kRate * 5 / 2;
    const std::string in = writeTone("tempo-in.raw", frames);
    const struct {
        const char* name;
        bool automation;
    } cases[] = {{"stored values, read with message 11", false}, {"while the host records automation", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = tempPath("tempo-out.raw");
        PlayerOptions options = playerOptions(in, out);
        options.recordAutomation = c.automation;
        PlayerResult result;
        std::string error;
        bool played;
        {
            User user(User::kChooseTempo150, out, kRate);
            played = playFile(options, result, error);
        }
        ASSERT_TRUE(played) << error;
        EXPECT_EQ(result.framesIn, frames);
        EXPECT_EQ(fileBytes(out), result.framesOut * 8);
        // Fatal on failure, because changes[0] below must exist.
        ASSERT_EQ(result.changes.size(), 1u);
        const ParamChange& change = result.changes[0];
        EXPECT_EQ(change.settings.tempo, 15000);
        EXPECT_EQ(change.settings.speed, 10000);
        EXPECT_EQ(change.automation, c.automation);
        // The click comes after a second of output; these bounds, frames 22050 to 66150, leave at
        // least half a second before the change and a full second after it.
        EXPECT_GE(change.inputFrame, kRate / 2);
        EXPECT_LE(change.inputFrame, frames - kRate);
        EXPECT_LE(change.outputFrame, change.inputFrame);
        EXPECT_GE(change.outputFrame, change.inputFrame - 2 * kPlayerInputFrames - 4096);
        // What the engine held at the change comes out at either tempo.
        const double after = static_cast<double>(result.framesOut - change.outputFrame);
        const double rest = static_cast<double>(frames - change.inputFrame);
        const double held = static_cast<double>(change.inputFrame - change.outputFrame);
        // The held frames may come out shortened or at full length, which gives the two bounds.
        // With a change at input 50000 and 4000 frames held, rest is 60250: the output after it
        // lies between 64250 / 1.5 = 42833 and 40167 + 4000 = 44167, widened by two input buffers
        // each way.
        EXPECT_GE(after, (rest + held) / 1.5 - 2 * kPlayerInputFrames);
        EXPECT_LE(after, rest / 1.5 + held + 2 * kPlayerInputFrames);
        DeleteFileA(out.c_str());
    }
    DeleteFileA(in.c_str());
}

// The input is 22050 frames and the close click waits for 66150 frames of output, three times its
// length, so the player must have started the input again. More than 44100 frames read confirms
// it.
TEST(PanelPlayer, LoopsUntilThePanelIsClosed) {
    const int frames = kRate / 2;
    const std::string in = writeTone("loop-in.raw", frames);
    const std::string out = tempPath("loop-out.raw");
    PlayerOptions options = playerOptions(in, out);
    options.loop = true;
    PlayerResult result;
    std::string error;
    bool played;
    {
        User user(User::kClose, out, 3 * frames);
        played = playFile(options, result, error);
    }
    ASSERT_TRUE(played) << error;
    EXPECT_GT(result.framesIn, 2 * frames);
    EXPECT_EQ(fileBytes(out), result.framesOut * 8);
    EXPECT_TRUE(result.changes.empty());
    DeleteFileA(out.c_str());
    DeleteFileA(in.c_str());
}

// Each case must fail with its own message, matched as a substring, and leave framesIn at 0.
TEST(PlayerErrors, NothingPlaysWithoutItsInputOrDevice) {
    const std::string in = writeTone("errors-in.raw", 4096);
    const std::string empty = tempPath("errors-empty.raw");
    writeFileBytes(empty, {});
    const struct {
        const char* name;
        std::string in;
        bool toFile;
        UINT device;
        const char* error;
    } cases[] = {
        {"no device of that number: use --out", in, false, 999, "--out FILE"},
        {"no input file", tempPath("missing.raw"), true, WAVE_MAPPER, "cannot read"},
        {"an empty input", empty, true, WAVE_MAPPER, "holds no frames"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerOptions options = playerOptions(c.in, c.toFile ? tempPath("errors-out.raw") : "");
        options.device = c.device;
        PlayerResult result;
        std::string error;
        EXPECT_FALSE(playFile(options, result, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(result.framesIn, 0);
    }
    // A refused run may have left no output, so the result of the deletion is ignored.
    DeleteFileA(tempPath("errors-out.raw").c_str());
    DeleteFileA(empty.c_str());
    DeleteFileA(in.c_str());
}

// Parsing starts at index 2, after the program name and "play". The last case expects in.raw to be
// refused as the input when it follows "--tempo 80"; the next test has it accepted after --loop
// and before --tempo.
TEST(PlayerErrors, OptionsRefusedBeforeAnythingOpens) {
    const struct {
        std::vector<const char*> args;
        const char* error;
    } cases[] = {
        {{"in.raw", "--block", "4096"}, "--block is not an option here"},
        {{"in.raw", "--out"}, "--out needs a value"},
        {{"in.raw", "--device", "x"}, "--device takes a device number"},
        {{"in.raw", "--device", "-1"}, "--device takes a device number"},
        {{"in.raw", "--tempo", "30"}, "from 50 to 200"},
        {{"--loop"}, "needs an input file"},
        {{"--tempo", "80", "in.raw"}, "needs an input file"},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv = {const_cast<char*>("fxhost"), const_cast<char*>("play")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        PlayerOptions options;
        std::string error;
        EXPECT_FALSE(parsePlayerOptions(static_cast<int>(argv.size()), argv.data(), 2, options, error)) << c.error;
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(PlayerErrors, OptionsTakenInAnyOrder) {
    const char* args[] = {"fxhost", "play", "--loop", "Z:/in.raw", "--tempo", "150", "--out", "Z:/out.raw",
                          "--device", "2", "--automation"};
    PlayerOptions options;
    std::string error;
    // 11 is the number of entries in args and must change with them. Tempo 150 is stored as 15000,
    // in hundredths.
    ASSERT_TRUE(parsePlayerOptions(11, const_cast<char**>(args), 2, options, error)) << error;
    EXPECT_EQ(options.inPath, "Z:/in.raw");
    EXPECT_EQ(options.outPath, "Z:/out.raw");
    EXPECT_EQ(options.render.settings.tempo, 15000);
    EXPECT_EQ(options.device, 2u);
    EXPECT_TRUE(options.loop);
    EXPECT_TRUE(options.recordAutomation);
}
