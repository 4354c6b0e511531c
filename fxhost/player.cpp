/*
 * Plays an audio input through the plug-in while its panel is open. Arguments become options, an
 * input and a sink are opened, and two threads then share the work. One thread reads frames, has
 * the plug-in process them in place and writes the result to the sink. The thread that opened the
 * panel pumps messages, logs parameter changes and redraws the status line. They meet through
 * interlocked counters, a stop flag, posted window messages and one event, which orders the stop
 * message before the draining of the tail.
 */
#include "fxhost/player.h"

#include <io.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/messages.h"
#include "fxhost/audiofile.h"
#include "fxhost/audiosink.h"
#include "fxhost/fxhost.h"
#include "fxhost/panelhost.h"
#include "fxhost/settingsfile.h"

const char kPlayerOptionsHelp[] =
    "  --loop          start the input again at its end, until the panel is closed\n"
    "  --out FILE      write what would play to FILE, in real time, not to the device: a WAV file\n"
    "                  as render writes it when its name ends in .wav, else stereo 32-bit frames\n"
    "  --bits N, --float, --channels N\n"
    "                  a WAV FILE's depth, kind and channels, as render takes them\n"
    "  --device N      the waveOut device to play on (default: the system's own choice)\n"
    "  --list-devices  print the waveOut devices with their numbers, and play nothing\n"
    "  --automation    record automation: edits on the panel come back as automation events\n";

namespace {
constexpr int32_t kAssignment = 0;
constexpr char kPlayerClass[] = "FxHostPlayer";
// Upper bound on one wait in run(), so a closed panel is noticed and the status line redrawn about
// ten times a second even when no message arrives.
constexpr DWORD kStatusTurnMs = 100;
// Columns that are padded or blanked. The line stays below 80 columns, so on a console of that
// width it does not wrap and a carriage return still reaches its start.
constexpr int kStatusWidth = 79;

// Posted to the player's window: the host reads the module only after the
// send that notified it has returned.
enum PlayerMessage : UINT {
    kParamsChanged = WM_APP + 1,  // after code 23
    kAutomationEdit,              // after code 100: wParam parameter, lParam value
    kInputEnded,                  // from the audio thread: send message 3
};

// The running player's stop_, or null when there is none. A console control handler gets no
// context argument, so the address has to be global.
volatile LONG* consoleStop = nullptr;

// A 64-bit counter of the audio thread, read whole on a 32-bit machine.
int64_t load(volatile LONGLONG& counter) { return InterlockedCompareExchange64(&counter, 0, 0); }

// Windows calls this on a thread of its own, so it does no more than set the flag. Returning TRUE
// for Ctrl+C keeps the default handler from ending the process, which leaves time to drain the
// tail and finish the sink.
BOOL WINAPI onConsoleControl(DWORD) {
    if (consoleStop) InterlockedExchange(consoleStop, 1);
    return TRUE;
}

// Removes the first argument equal to `name` and closes the gap, so that later parsers see
// neither. `argc` shrinks with the array.
bool takeFlag(int& argc, char** argv, int first, const char* name) {
    for (int k = first; k < argc; ++k) {
        if (strcmp(argv[k], name) != 0) continue;
        for (int j = k; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        return true;
    }
    return false;
}

// "NAME VALUE"; false with a message when the value is missing.
bool takeValue(int& argc, char** argv, int first, const char* name, std::string& value, std::string& error) {
    for (int k = first; k < argc; ++k) {
        if (strcmp(argv[k], name) != 0) continue;
        // The name was the last argument, so there is nothing to take.
        if (k + 1 >= argc) {
            error = std::string(name) + " needs a value";
            return false;
        }
        value = argv[k + 1];
        // Name and value both go: with "--out a.wav in.wav" from k on, "in.wav" moves to k and the
        // count drops by 2.
        for (int j = k; j + 2 < argc; ++j) argv[j] = argv[j + 2];
        argc -= 2;
        return true;
    }
    // An absent option is no error, and `value` keeps what the caller put there, which is how the
    // default plug-in path survives.
    return true;
}

// Maps a parameter number to its field, in the order of PluginSettings::values(). The index is not
// checked here, so `param` must be 0 to 4; onNotification lets no other number through.
int32_t& fieldOf(PluginSettings& s, int32_t param) {
    int32_t* fields[] = {&s.bypass, &s.semitones, &s.cents, &s.tempo, &s.speed};
    return *fields[param];
}

// Turns encodings into user values: tempo 9550 prints as 95.50, semitones 15 as +3 and cents 100
// as +0.
std::string describe(const PluginSettings& s) {
    char text[96];
    snprintf(text, sizeof text, "tempo %.2f speed %.2f semitones %+d cents %+d%s", s.tempo / 100.0, s.speed / 100.0,
             s.semitones - 12, s.cents - 100, s.bypass ? " bypassed" : "");
    return text;
}

// Minutes, seconds and tenths, cut off rather than rounded: 754.38 s gives 7543 tenths, so 12
// minutes, 754 % 60 = 34 seconds and 3 tenths, "12:34.3".
std::string clockText(double seconds) {
    char text[16];
    const int tenths = static_cast<int>(seconds * 10.0);
    snprintf(text, sizeof text, "%02d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

// One play, from start() to run() to destruction. The options, reader and result are held by
// reference and must outlive it. Between start() and the end of the audio thread, `in_` is read on
// that thread alone.
class Player {
public:
    Player(const PlayerOptions& options, FrameReader& in, PlayerResult& result)
        : options_(options), result_(result), in_(in) {}
    ~Player();
    bool start(std::string& error);
    void run();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static void onNotification(void* self, const Notification& notification);
    static DWORD WINAPI audioMain(LPVOID self);
    void playAudio();
    void onParamsChanged();
    void onAutomationEdit(int32_t param, int32_t value);
    void onInputEnded();
    void logChange(bool automation);
    void drawStatus(bool last);

    const PlayerOptions& options_;
    PlayerResult& result_;
    std::unique_ptr<FxHost> host_;
    std::unique_ptr<AudioSink> sink_;
    FrameReader& in_;
    int64_t inputFrames_ = 0;
    HWND window_ = nullptr;
    HWND panel_ = nullptr;
    HANDLE audio_ = nullptr;
    // Manual-reset event, set after message 3 has been sent. The audio thread does not drain the
    // tail before it.
    HANDLE stopSent_ = nullptr;
    bool statusLine_ = false;
    // The values last seen, for the log and the status line. Used on the host's thread only.
    PluginSettings shown_;

    // Written by the audio thread, read by the host's thread.
    volatile LONG stop_ = 0;
    volatile LONGLONG framesIn_ = 0;
    volatile LONGLONG framesOut_ = 0;
    std::string sinkError_;  // read once the audio thread has ended
    // The positions when the last code 23 or 100 arrived.
    int64_t changeIn_ = 0, changeOut_ = 0;
};

// The thread has to end first, because it uses the window, the event, the sink and the host.
// Setting stop_ ends its feeding loop, and setting the event releases it if it waits for a message
// 3 that nobody will pump any more. After a start() that failed early the handles are null and are
// skipped.
Player::~Player() {
    if (audio_) {
        InterlockedExchange(&stop_, 1);
        SetEvent(stopSent_);
        WaitForSingleObject(audio_, INFINITE);
        CloseHandle(audio_);
    }
    if (stopSent_) CloseHandle(stopSent_);
    if (window_) DestroyWindow(window_);
    consoleStop = nullptr;
}

bool Player::start(std::string& error) {
    inputFrames_ = in_.frames();
    // Besides refusing an empty input, this keeps drawStatus from dividing by zero under --loop.
    if (inputFrames_ <= 0) {
        error = options_.inPath + " holds no frames";
        return false;
    }
    const int32_t rate = options_.render.sampleRate;
    sink_ = options_.outPath.empty() ? openDeviceSink(options_.device, rate, error)
                                     : openFileSink(options_.outPath, options_.output, in_, rate, error);
    if (!sink_) return false;

    FxHostOptions hostOptions;
    hostOptions.sampleRate = rate;
    host_.reset(new FxHost(hostOptions));
    if (!host_->load(options_.plugin)) {
        error = "cannot load " + options_.plugin + " or resolve its exports by ordinal";
        return false;
    }
    host_->init();
    // Set before the panel opens, so recording is already on at the user's first edit.
    host_->block().automationOn = options_.recordAutomation ? 1 : 0;
    host_->setNotificationHandler(onNotification, this);

    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kPlayerClass;
    RegisterClassA(&wc);  // fails harmlessly for a second player of a process
    // A message-only window: never visible, it just gives the other thread and the notification
    // handler somewhere to post.
    window_ = CreateWindowExA(0, kPlayerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    // Messages sent during creation arrive before this pointer is set, and windowProc passes them
    // to the default handler.
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    const bool accepted = options_.render.settingsBlock.empty()
                              ? openPanelAsHost(*host_, kAssignment, options_.render.settings)
                              : openPanelAsHost(*host_, kAssignment, options_.render.settingsBlock);
    if (!accepted) {
        error = "the plug-in refused the settings block";
        return false;
    }
    panel_ = findPanelWindow();
    if (!panel_) {
        error = "the plug-in opened no panel";
        return false;
    }
    // Read back from the module rather than copied from the options, so the display starts from
    // what the plug-in holds.
    settingsOfBlock(saveSettings(*host_, kAssignment), shown_);
    host_->block().runMode = 1;
    host_->send(kMsgStartProcessing, kAssignment);

    // Redrawing in place makes sense on a console only; with a redirected stdout or another log,
    // just the change lines are written.
    statusLine_ = options_.log == stdout && _isatty(_fileno(stdout));
    consoleStop = &stop_;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    stopSent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Started last, since the thread uses the host, the sink, the window and the event.
    audio_ = CreateThread(nullptr, 0, audioMain, this, 0, nullptr);
    return true;
}

// Host's thread: pumps the panel's messages and redraws the status line
// until the audio thread has played everything out.
void Player::run() {
    for (;;) {
        // Wakes for the end of the audio thread, for any message or after the timeout.
        const DWORD woke = MsgWaitForMultipleObjects(1, &audio_, FALSE, kStatusTurnMs, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Tested after the pump, so changes posted before the thread ended still reach the log.
        if (woke == WAIT_OBJECT_0) break;
        // Closing the panel asks for a stop but does not leave the loop: the audio thread still
        // needs kInputEnded dispatched here before it can finish.
        if (!stop_ && !IsWindow(panel_)) InterlockedExchange(&stop_, 1);
        drawStatus(false);
    }
    drawStatus(true);
    if (IsWindow(panel_)) host_->send(kMsgClosePanel);
    result_.framesIn = load(framesIn_);
    result_.framesOut = load(framesOut_);
    result_.error = sinkError_;  // the audio thread has ended
    host_->setNotificationHandler(nullptr, nullptr);
    host_->shutdown();
}

DWORD WINAPI Player::audioMain(LPVOID self) {
    static_cast<Player*>(self)->playAudio();
    return 0;
}

// Audio thread: feeds the plug-in kPlayerInputFrames at a time, as fast as
// the sink takes the output; at the end of the input (or when asked to
// stop) has the host's thread send message 3, then drains the tail.
void Player::playAudio() {
    // Input and output share this buffer, so it has the size of a whole host buffer. At tempo 5000
    // and speed 10000 the duration ratio is 1e8 / 5e7 = 2, and 2048 frames in become about 4096
    // out.
    std::vector<int32_t> buffer(kHostBufferBytes / sizeof(int32_t));
    bool written = true;
    while (written && !stop_) {
        size_t frames = in_.read(buffer.data(), kPlayerInputFrames);
        // The second read follows a successful rewind; if it yields nothing either, the play ends
        // instead of spinning.
        if (frames == 0 && options_.loop && in_.rewind()) frames = in_.read(buffer.data(), kPlayerInputFrames);
        if (frames == 0) break;
        const int32_t bytes = host_->process(kAssignment, buffer.data(), static_cast<int32_t>(frames) * kFrameBytes);
        InterlockedExchangeAdd64(&framesIn_, static_cast<LONGLONG>(frames));
        written = sink_->write(buffer.data(), bytes / kFrameBytes, stop_);
        // Added after the write returns, so while a write blocks the output position does not yet
        // include its frames.
        InterlockedExchangeAdd64(&framesOut_, bytes / kFrameBytes);
    }
    // Taken before the tail, so closing the panel while the tail plays does not count as an
    // interrupted play.
    const bool stopped = stop_ != 0;
    PostMessageA(window_, kInputEnded, 0, 0);
    // Message 3 has to go out on the host's thread, so this one waits until onInputEnded has sent
    // it.
    WaitForSingleObject(stopSent_, INFINITE);
    // 4 bytes are less than one stereo 32-bit frame, so these calls bring no new input and fetch
    // what the plug-in still holds, until less than a frame comes back. After a failed write the
    // tail is skipped.
    for (int32_t bytes; written && (bytes = host_->process(kAssignment, buffer.data(), 4)) >= kFrameBytes;) {
        // The sink gets a flag that stays 0 because stop_ may already be set, and the tail is to
        // be written even then.
        volatile LONG never = 0;
        written = sink_->write(buffer.data(), bytes / kFrameBytes, never);
        InterlockedExchangeAdd64(&framesOut_, bytes / kFrameBytes);
    }
    // A file that could not be written whole is the play's failure; its
    // temporary is gone with the handle, and an older FILE stays.
    if (!sink_->finish(!stopped) || !sink_->error().empty()) sinkError_ = sink_->error();
}

LRESULT CALLBACK Player::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* player = reinterpret_cast<Player*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!player) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case kParamsChanged: player->onParamsChanged(); return 0;
    case kAutomationEdit:
        player->onAutomationEdit(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
        return 0;
    case kInputEnded: player->onInputEnded(); return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Host's thread, inside the plug-in's send: notes where the audio stands
// and leaves reading the module for after the send.
void Player::onNotification(void* self, const Notification& notification) {
    auto* player = static_cast<Player*>(self);
    if (notification.code != kNotifyParamChanged && notification.code != kNotifyAutomationEvent) return;
    // Noted now rather than when the posted message is handled, since audio moves on in between.
    player->changeIn_ = load(player->framesIn_);
    player->changeOut_ = load(player->framesOut_);
    if (notification.code == kNotifyParamChanged) {
        PostMessageA(player->window_, kParamsChanged, 0, 0);
    } else if (notification.event.param >= 0 && notification.event.param <= 4) {
        // The event's values travel inside the message, so nothing has to outlive this call. The
        // range check above protects the index in fieldOf.
        PostMessageA(player->window_, kAutomationEdit, static_cast<WPARAM>(notification.event.param),
                     static_cast<LPARAM>(notification.event.value));
    }
}

// While the host records, the panel's edits leave the stored values (what
// message 11 writes) alone: they arrive as automation events instead.
void Player::onParamsChanged() {
    if (host_->block().automationOn) return;
    PluginSettings now;
    // Decoded into a local first, so a block that cannot be read leaves shown_ as it was and logs
    // nothing.
    if (!settingsOfBlock(saveSettings(*host_, kAssignment), now)) return;
    shown_ = now;
    logChange(false);
}

// Automation edits do not reach the stored block, so shown_ is carried forward one field at a
// time.
void Player::onAutomationEdit(int32_t param, int32_t value) {
    fieldOf(shown_, param) = value;
    logChange(true);
}

void Player::onInputEnded() {
    host_->send(kMsgStopProcessing, kAssignment);
    // Must follow the send: the event lets the audio thread begin draining, which relies on
    // processing having been stopped.
    SetEvent(stopSent_);
}

void Player::logChange(bool automation) {
    ParamChange change;
    change.inputFrame = changeIn_;
    change.outputFrame = changeOut_;
    change.settings = shown_;
    change.automation = automation;
    result_.changes.push_back(change);
    // Blanks the status line so the change line does not print over its remains; the next
    // drawStatus puts it back below.
    if (statusLine_) fprintf(options_.log, "\r%*s\r", kStatusWidth, "");
    fprintf(options_.log, "at input frame %lld, output frame %lld: %s%s\n", static_cast<long long>(changeIn_),
            static_cast<long long>(changeOut_), describe(shown_).c_str(), automation ? " (automation event)" : "");
    fflush(options_.log);
}

void Player::drawStatus(bool last) {
    if (!statusLine_) return;
    const double rate = options_.render.sampleRate;
    // Under --loop the count wraps with the input. Otherwise the divisor is one larger, so a
    // finished play of 44100 frames shows 44100 % 44101, the full second, and not 0.
    const int64_t position = load(framesIn_) % (inputFrames_ + (options_.loop ? 0 : 1));
    char line[160];
    snprintf(line, sizeof line, "%s / %s  %s  buffers %ld/%d", clockText(position / rate).c_str(),
             clockText(inputFrames_ / rate).c_str(), describe(shown_).c_str(), static_cast<long>(sink_->fill()),
             kPlayerQueueBuffers);
    // Padding to the full width covers what a longer earlier line left behind. The last call adds
    // the newline that later output needs.
    fprintf(stdout, "\r%-*s%s", kStatusWidth, line, last ? "\n" : "");
    fflush(stdout);
}
}  // namespace

bool parsePlayerOptions(int argc, char** argv, int first, PlayerOptions& options, std::string& error) {
    // Works on a copy of the pointers, because taking options out reorders the array and the
    // caller's argv should stay intact.
    std::vector<char*> args(argv, argv + argc);
    int count = argc;
    options.listDevices = takeFlag(count, args.data(), first, "--list-devices");
    if (options.listDevices) return true;
    options.loop = takeFlag(count, args.data(), first, "--loop");
    options.recordAutomation = takeFlag(count, args.data(), first, "--automation");
    std::string device, bits, channels;
    options.plugin = FxHost::defaultPluginPath();
    const bool isFloat = takeFlag(count, args.data(), first, "--float");
    if (!takeValue(count, args.data(), first, "--out", options.outPath, error) ||
        !takeValue(count, args.data(), first, "--bits", bits, error) ||
        !takeValue(count, args.data(), first, "--channels", channels, error) ||
        !takeValue(count, args.data(), first, "--device", device, error) ||
        !takeValue(count, args.data(), first, "--plugin", options.plugin, error) ||
        !parseOutputChoice(bits, channels, isFloat, options.output, error))
        return false;
    if (!device.empty()) {
        char* end = nullptr;
        const unsigned long id = strtoul(device.c_str(), &end, 10);
        // strtoul stops at the first non-digit, so "2x" is caught by `end`. It also accepts a
        // minus sign and wraps, so "-1" is refused by its first character.
        if (*end != '\0' || device[0] == '-' || id > 0xFFFF) {
            error = "--device takes a device number from 0 (got '" + device + "')";
            return false;
        }
        options.device = static_cast<UINT>(id);
    }
    // Refused here because parseRenderOptions, which gets the remaining arguments, would accept
    // it.
    for (int k = first; k < count; ++k) {
        if (strcmp(args[k], "--block") == 0) {
            error = "play feeds the plug-in 2048 frames at a time, safe at any tempo and speed; --block is not an "
                    "option here";
            return false;
        }
    }
    // The player's own options are gone by now, so "--loop in.wav --rate 48000" has become "in.wav
    // --rate 48000": the file must come first and the render options after it.
    if (count <= first || strncmp(args[first], "--", 2) == 0) {
        error = "play needs an input file";
        return false;
    }
    options.inPath = args[first];
    return parseRenderOptions(count, args.data(), first + 1, options.render, error);
}

void listDevices(FILE* out) {
    const std::vector<std::string> names = waveOutDeviceNames();
    if (names.empty()) {
        fprintf(out, "no audio device: Wine found no sound server or driver to play on; write what would play to a "
                     "file with --out FILE instead\n");
        return;
    }
    fprintf(out, "audio devices (waveOut); --device N plays on number N, without it the system chooses:\n");
    // The position in the list is the number that --device takes.
    for (size_t k = 0; k < names.size(); ++k) fprintf(out, "%4u  %s\n", static_cast<unsigned>(k), names[k].c_str());
}

bool playFile(const PlayerOptions& options, PlayerResult& result, std::string& error) {
    // A copy, so what openInput settles in the render options reaches the player while the
    // caller's options stay unchanged.
    PlayerOptions opened = options;
    FrameReader input;
    std::string warning;
    if (openInput(options.inPath, false, opened.render, input, error, warning) != InputStatus::Ok) return false;
    return playFile(opened, input, result, error);
}

bool playFile(const PlayerOptions& options, FrameReader& input, PlayerResult& result, std::string& error) {
    Player player(options, input, result);
    if (!player.start(error)) return false;
    player.run();
    // A play whose output could not be written also returns false, though `result` then still
    // holds the frame counts and changes.
    error = result.error;
    return error.empty();
}
