// Engine control: what reaches SoundTouch, and the settings it relies on.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <vector>

#include "host/samples.h"
#include "presets/settingsblock.h"
#include "whitebox/whitebox.h"

namespace {
int notificationsWithCode(FxHost& host, int32_t code) {
    int n = 0;
    // Each comparison adds 0 or 1, so the sum is the number of recorded notifications with this
    // code.
    for (const Notification& note : host.notifications()) n += note.code == code;
    return n;
}
}  // namespace

// The rows run in order on assignment 4, and the later pitch rows depend on what the earlier ones
// left applied. Index 12 means no semitone shift and 100 means no cents, so semitones at 0
// followed by cents at 0 gives 2^(-13/12), about 0.4719. Tempo and speed turn into a percentage of
// change: 12345 / 100 - 100 = 23.45. Reordering or removing a pitch row changes what the following
// ones must expect.
TEST_F(ModuleTest, SingleParameterArithmeticReachingTheEngine) {
    const struct {
        int32_t param, value;
        EngineOp op;
        double expected, tolerance;
    } cases[] = {
        {kParamSemitones, 12, EngineOp::Pitch, 1.0, 0.0},  // with cents at "0"
        {kParamSemitones, 24, EngineOp::Pitch, 2.0, 0.0},
        {kParamSemitones, 0, EngineOp::Pitch, 0.5, 0.0},
        {kParamCents, 0, EngineOp::Pitch, 0.4719372, 1e-7},  // semitones still at index 0
        {kParamSemitones, 18, EngineOp::Pitch, std::pow(2.0, 0.5 - 1.0 / 12.0), 1e-6},
        {kParamSemitones, 24, EngineOp::Pitch, 1.887749, 1e-6},
        {kParamCents, 200, EngineOp::Pitch, 2.118926, 1e-6},
        {kParamCents, 100, EngineOp::Pitch, 2.0, 0.0},
        {kParamTempo, 5000, EngineOp::TempoChange, -50.0, 0.0},
        {kParamTempo, 10000, EngineOp::TempoChange, 0.0, 5e-6},
        {kParamTempo, 12345, EngineOp::TempoChange, 23.45, 5e-6},
        {kParamTempo, 20000, EngineOp::TempoChange, 100.0, 1e-5},
        {kParamSpeed, 5000, EngineOp::RateChange, -50.0, 0.0},
        {kParamSpeed, 15000, EngineOp::RateChange, 50.0, 5e-6},
        {kParamSpeed, 20000, EngineOp::RateChange, 100.0, 1e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param << " = " << c.value);
        // The value is written straight into the live parameters, so nothing reaches the engine
        // until applyParams is called. Clearing the recorded calls in between leaves just this
        // row's call to check.
        paramField(liveParams[4], c.param) = c.value;
        clearEngineCalls();
        applyParams(4, c.param);
        const std::vector<EngineCall> calls = engineCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].engine, 4);
        EXPECT_EQ(calls[0].op, c.op);
        // A tolerance of 0 asks for the exact value, used where the result has to come out without
        // rounding error, such as an octave giving 2.0 or tempo 5000 giving -50.
        if (c.tolerance == 0.0)
            EXPECT_EQ(calls[0].value, c.expected);
        else
            EXPECT_NEAR(calls[0].value, c.expected, c.tolerance);
    }
    // Every single-parameter change tells the host once, after the locks.
    EXPECT_EQ(notificationsWithCode(*host, kNotifyParamChanged), 15);
}

// Applying one parameter combines it with the other's applied value, not its live one. Semitones
// at 20 would add 8 semitones, but they were never applied, so the expected pitch is 2^(50/1200)
// from the 50 cents alone and appliedSemitones stays 0.
TEST_F(ModuleTest, CentsAloneTakeTheSemitonesLastApplied) {
    liveParams[2].semitones = 20;  // stored but not applied
    liveParams[2].cents = 150;
    clearEngineCalls();
    applyParams(2, kParamCents);
    ASSERT_EQ(engineCalls().size(), 1u);
    EXPECT_EQ(engineCalls()[0].value, static_cast<float>(std::pow(2.0, 50 * (1.0 / 1200.0))));
    EXPECT_EQ(appliedSemitones[2], 0);
    EXPECT_EQ(appliedCents[2], 50);
}

TEST_F(ModuleTest, BypassAndUnknownParametersReachNoEngineButAreStillReported) {
    // 0 is the bypass parameter; 5 and 7 lie beyond the parameters 0 to 4 that setLiveParams
    // sends.
    for (int32_t which : {0, 5, 7}) {
        SCOPED_TRACE(which);
        host->clearRecords();
        clearEngineCalls();
        applyParams(1, which);
        EXPECT_TRUE(engineCalls().empty());
        EXPECT_EQ(notificationsWithCode(*host, kNotifyParamChanged), 1);
    }
}

// Passing -1 applies the whole set at once and, unlike a single parameter, sends the host no
// notification. The applied values are offsets from the neutral indexes: 19 - 12 = 7 semitones and
// 125 - 100 = 25 cents. The records are cleared first so that only this call could fill them.
TEST_F(ModuleTest, FullConfigurationPutsThePluginSettingsInForceSilently) {
    liveParams[3] = paramSet(0, 19, 125, 7500, 12500);
    host->clearRecords();
    applyParams(3, -1);
    soundtouch::SoundTouch& engine = *engines[3];
    EXPECT_EQ(engine.getSetting(SETTING_SEQUENCE_MS), 82);
    EXPECT_EQ(engine.getSetting(SETTING_SEEKWINDOW_MS), 14);
    EXPECT_EQ(engine.getSetting(SETTING_OVERLAP_MS), 12);
    EXPECT_EQ(engine.getSetting(SETTING_USE_QUICKSEEK), 0);
    EXPECT_EQ(engine.getSetting(SETTING_USE_AA_FILTER), 1);
    EXPECT_EQ(engine.getSetting(SETTING_AA_FILTER_LENGTH), 32);
    EXPECT_EQ(appliedSemitones[3], 7);
    EXPECT_EQ(appliedCents[3], 25);
    EXPECT_TRUE(host->notifications().empty());
}

// Facts about SoundTouch 2.3.2 that the engine control is built on.
TEST(SoundTouchFacts, DefaultsAndWhatKeepsThem) {
    soundtouch::SoundTouch engine;
    EXPECT_EQ(engine.getSetting(SETTING_SEQUENCE_MS), 0);  // automatic
    EXPECT_EQ(engine.getSetting(SETTING_SEEKWINDOW_MS), 0);
    EXPECT_EQ(engine.getSetting(SETTING_OVERLAP_MS), 8);
    EXPECT_EQ(engine.getSetting(SETTING_USE_AA_FILTER), 1);
    EXPECT_EQ(engine.getSetting(SETTING_AA_FILTER_LENGTH), 64);
    EXPECT_EQ(engine.getSetting(SETTING_USE_QUICKSEEK), 0);

    // The three times are set before the sample rate and the channel count, because the point is
    // that those later calls leave them alone.
    engine.setSetting(SETTING_SEQUENCE_MS, 82);
    engine.setSetting(SETTING_SEEKWINDOW_MS, 14);
    engine.setSetting(SETTING_OVERLAP_MS, 12);
    engine.setSampleRate(48000);
    engine.setChannels(2);
    EXPECT_EQ(engine.getSetting(SETTING_SEQUENCE_MS), 82);
    EXPECT_EQ(engine.getSetting(SETTING_SEEKWINDOW_MS), 14);
    EXPECT_EQ(engine.getSetting(SETTING_OVERLAP_MS), 12);
}

namespace {
// Output of assignment `i` for `buffers` buffers of a sine, with `between`
// run before every buffer after the first.
std::vector<int32_t> playThrough(FxHost& host, int32_t i, int buffers, void (*between)(int32_t)) {
    std::vector<int32_t> out;
    host.block().runMode = 1;
    host.send(kMsgStartProcessing, i);
    for (int k = 0; k < buffers; ++k) {
        // The hook is skipped before the first buffer, so it acts on an engine that already holds
        // audio, where a lost sample would show in the output.
        if (k > 0 && between) between(i);
        std::vector<int32_t> buffer(kHostBufferBytes / 4);
        for (int f = 0; f < 2048; ++f)
            buffer[2 * f] = buffer[2 * f + 1] = static_cast<int32_t>(1e8 * std::sin(0.05 * (k * 2048 + f)));
        // The sine's phase runs on from one buffer to the next through k * 2048 + f, so the input
        // has no jump at the joins. The return value is the number of bytes put out, which may
        // differ from the bytes fed; dividing by 4 gives samples, two to a frame.
        const int32_t bytes = host.process(i, buffer.data(), 2048 * 8);
        out.insert(out.end(), buffer.begin(), buffer.begin() + bytes / 4);
    }
    return out;
}
}  // namespace

// Three assignments with the same settings get the same input on separate engines, so any
// difference between their outputs comes from the hook. The least size keeps two nearly empty
// outputs from passing as equal: 24 buffers at a length ratio of 1e8 / (9000 * 12500), about 0.89,
// give at most some 87000 samples, and 40960 are asked for.
TEST_F(ModuleTest, FullConfigurationOfAPlayingEngineLosesNoSamples) {
    for (int32_t i : {0, 1, 2}) liveParams[i] = paramSet(0, 14, 100, 9000, 12500);  // the rate transposer at work
    const std::vector<int32_t> steady = playThrough(*host, 0, 24, nullptr);
    const std::vector<int32_t> reconfigured = playThrough(*host, 1, 24, [](int32_t i) { applyParams(i, -1); });
    EXPECT_GT(steady.size(), 20u * 2048u);
    EXPECT_TRUE(reconfigured == steady);

    // Rewriting the anti-alias switch, as a configuration that always set it would, drops samples.
    const std::vector<int32_t> switched = playThrough(
        *host, 2, 24, [](int32_t i) { engines[i]->setSetting(SETTING_USE_AA_FILTER, 1); });
    EXPECT_FALSE(switched == steady);
}

namespace {
// Shared by the test and its helper thread. The event is manual-reset and starts unsignalled; the
// test sees it set once the thread owns the mutex.
struct MutexHolder {
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    volatile LONG released = 0;
};

// Holds "MYMUTEX" for a while, as the audio path does around its engine calls.
DWORD WINAPI holdEngineMutex(LPVOID param) {
    auto* holder = static_cast<MutexHolder*>(param);
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, "MYMUTEX");
    WaitForSingleObject(mutex, INFINITE);
    SetEvent(holder->held);
    Sleep(150);
    // Set while the mutex is still held: whoever gets the mutex next must then find 1. Setting it
    // after ReleaseMutex would let the waiting message return first and fail the test at random.
    holder->released = 1;
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
}  // namespace

// The message is sent only after the other thread reports that it owns the mutex. If the send
// returns with released still 0, the configuration went ahead without waiting.
TEST_F(ModuleTest, FullConfigurationWaitsForTheAudioPathsMutex) {
    MutexHolder holder;
    HANDLE thread = CreateThread(nullptr, 0, holdEngineMutex, &holder, 0, nullptr);
    WaitForSingleObject(holder.held, INFINITE);
    host->send(kMsgReapply, 0);
    EXPECT_EQ(holder.released, 1);
    // The holder lives on this function's stack and the thread writes to it, so the thread must
    // have ended before the test returns and before the event is closed.
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(holder.held);
}

// Under Wine each hold of "MYMUTEX" is a round trip to the server: a buffer
// that fits workBuffer takes one, for its put and take-back together; a larger
// one at most one per piece in and out, the last piece in sharing the first out.
TEST_F(ModuleTest, AudioPathHoldsTheMutexOncePerBufferThatFits) {
    // A frame is 8 bytes, two 32-bit samples, so 4 bytes hold no whole frame and the 5 extra bytes
    // in one row are a partial one. Tempo 5000 doubles the length: 50000 frames in make about
    // 100000 out, which is why that row needs several pieces and is given a range instead of an
    // exact count.
    const struct {
        int32_t bypass, tempo, frames, bytes, fewest, most;
    } cases[] = {
        {0, 10000, 0, 0, 0, 0},           // nothing fed or drained
        {0, 10000, 0, 4, 1, 1},           // less than a frame: a take-back only
        {0, 10000, 4096, 4096 * 8, 1, 1},
        {0, 5000, 20480, 20480 * 8, 1, 1},
        {0, 20000, 20480, 20480 * 8 + 5, 1, 1},
        {0, 5000, 50000, 50000 * 8, 3, 5},
        {1, 10000, 4096, 4096 * 8, 0, 0},  // bypassed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bypass << " " << c.tempo << " " << c.bytes);
        liveParams[0] = paramSet(c.bypass, 12, 100, c.tempo, 10000);
        applyParams(0, -1);
        // Sized for the larger of the row's input, with one more frame for a partial one at its
        // end, and a full host buffer; the factor 2 is for the two channels.
        std::vector<int32_t> buffer(2 * std::max(c.frames + 1, kHostBufferBytes / 8), 1 << 20);
        // Twice: the second buffer meets an engine that already holds output.
        for (int k = 0; k < 2; ++k) {
            // The count of holds is compared as a difference, so those made by applyParams or by
            // earlier rows don't matter.
            const uint32_t before = engineMutexHolds;
            host->process(0, buffer.data(), c.bytes);
            EXPECT_GE(engineMutexHolds - before, static_cast<uint32_t>(c.fewest));
            EXPECT_LE(engineMutexHolds - before, static_cast<uint32_t>(c.most));
        }
    }
}

// 2147483520 is the largest float below 2^31, so it must pass unchanged, while 2147483648 is one
// past INT32_MAX and must saturate. NaN becomes 0. The inputs repeat the table, so output k
// belongs to row k modulo the table's size: k = 25 is row 1 of 12, -2.7 to -2.
TEST(SampleConversion, TruncatesTowardZeroAndSaturates) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in;
        int32_t out;
    } cases[] = {
        {2.7f, 2},
        {-2.7f, -2},
        {0.5f, 0},
        {-0.0f, 0},
        {2147483520.0f, 2147483520},
        {2147483648.0f, INT32_MAX},
        {3.0e9f, INT32_MAX},
        {inf, INT32_MAX},
        {-2147483648.0f, INT32_MIN},
        {-3.0e9f, INT32_MIN},
        {-inf, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // Long enough for the vectorised body and the scalar tail alike.
    constexpr int kCopies = 7;
    std::vector<float> in;
    for (int copy = 0; copy < kCopies; ++copy)
        for (const auto& c : cases) in.push_back(c.in);
    std::vector<int32_t> out(in.size());
    floatsToSamples(in.data(), out.data(), static_cast<int32_t>(in.size()));
    for (size_t k = 0; k < in.size(); ++k) EXPECT_EQ(out[k], cases[k % std::size(cases)].out) << in[k];

    // Samples keep their integer scale and are not brought to -1..1. 16777217 is 2^24 + 1, the
    // first integer a float can't hold; it rounds to 16777216, and INT32_MAX rounds up to
    // 2147483648.
    const int32_t ints[] = {0, 1, -1, 16777217, INT32_MAX, INT32_MIN};
    float floats[std::size(ints)];
    samplesToFloats(ints, floats, static_cast<int32_t>(std::size(ints)));
    for (size_t k = 0; k < std::size(ints); ++k) EXPECT_EQ(floats[k], static_cast<float>(ints[k]));
}

// The audio path calls no allocator from the first buffer after an assignment
// is made. SoundTouch allocates through operator new[]: this executable's own
// operators count the calls made while a buffer is processed.
namespace {
// The operators below serve the whole executable, test framework included, so they count only
// while this flag is set. newCalls takes in releases as well as allocations; lastNewBytes follows
// allocations alone.
volatile bool countingNew = false;
volatile long newCalls = 0;
volatile size_t lastNewBytes = 0;

void* counted(size_t bytes) {
    if (countingNew) ++newCalls, lastNewBytes = bytes;
    // malloc may return null for 0 bytes, but operator new must return a usable pointer or throw,
    // so at least 1 byte is requested.
    if (void* p = std::malloc(bytes ? bytes : 1)) return p;
    throw std::bad_alloc();
}
void uncounted(void* p) {
    // A release goes into the allocator just as an allocation does, so it counts too. Deleting
    // null does no such work and is left out.
    if (countingNew && p) ++newCalls;
    std::free(p);
}
}  // namespace

// Memory from these operators comes from malloc and must go back through free, so the plain, array
// and sized forms are replaced together. Replacing only some could pair one allocator's memory
// with another's release.
void* operator new(size_t bytes) { return counted(bytes); }
void* operator new[](size_t bytes) { return counted(bytes); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

namespace {
// The buffers the host contract allows at these settings: frames x ratio <= kWorkFrames.
int32_t allowedFrames(const ParamSet& p, int32_t wanted) {
    // The ratio is output frames per input frame: 1 at tempo and speed 10000, 4 with both at 5000,
    // 0.25 with both at 20000. Semitones and cents don't enter, since a pitch change keeps the
    // length.
    return framesFittingWork(1e8 / (static_cast<double>(p.tempo) * p.speed), wanted);
}

struct Allocations {
    // Adds up allocations and releases over the buffers counted in this record; 0 is the result
    // the tests want.
    long calls = 0;
    int firstBuffer = 0;  // counted from 1
    // Size of the latest counted allocation when that first buffer ended, for the failure message
    // only.
    size_t bytes = 0;
    int buffers = 0;
};

// Processes one buffer of at most kHostBufferBytes / 8 frames with the counter on. The static
// buffer is allocated and filled before counting starts, so the test's own work stays out of the
// result. The phase moves by 977 frames per buffer, so successive buffers differ.
void processCounted(FxHost& host, int32_t i, int32_t frames, Allocations& seen) {
    static std::vector<int32_t> buffer(kHostBufferBytes / 4);
    for (int32_t f = 0; f < frames; ++f)
        buffer[2 * f] = buffer[2 * f + 1] = static_cast<int32_t>(3e8 * std::sin(0.031 * (seen.buffers * 977 + f)));
    ++seen.buffers;
    const long before = newCalls;
    countingNew = true;
    host.process(i, buffer.data(), frames * 8);
    countingNew = false;
    // Must come before the addition below: seen.calls still being 0 is what marks this as the
    // first buffer with an allocator call.
    if (newCalls != before && !seen.calls) seen.firstBuffer = seen.buffers, seen.bytes = lastNewBytes;
    seen.calls += newCalls - before;
}

// The first eight sets pair both ends of pitch with both ends of tempo and of speed, then comes
// the neutral set, then two with semitones and cents pulling opposite ways. playAround picks sets
// 1 and 4 by index, so new sets belong at the end.
const ParamSet kEndsOfEveryParameter[] = {
    paramSet(0, 0, 0, 5000, 5000),     paramSet(0, 0, 0, 20000, 5000),     paramSet(0, 0, 0, 5000, 20000),
    paramSet(0, 0, 0, 20000, 20000),   paramSet(0, 24, 200, 5000, 5000),   paramSet(0, 24, 200, 20000, 5000),
    paramSet(0, 24, 200, 5000, 20000), paramSet(0, 24, 200, 20000, 20000), paramSet(0, 12, 100, 10000, 10000),
    paramSet(0, 0, 200, 5000, 20000),  paramSet(0, 24, 0, 20000, 5000),
};

// Each parameter through message 104, as automation and the host send them.
void setLiveParams(FxHost& host, int32_t i, const ParamSet& p) {
    // The position in this array is the parameter number sent, so the order must stay bypass,
    // semitones, cents, tempo, speed.
    const int32_t values[] = {p.bypass, p.semitones, p.cents, p.tempo, p.speed};
    for (int32_t n = 0; n < 5; ++n) host.send(kMsgApplyLiveParam, i, i + 1, n, 0, values[n]);
}

// The module loaded anew on engines whose buffers have never grown, the host playing.
void restartOnFreshEngines(std::unique_ptr<FxHost>& host, const FxHostOptions& options) {
    // The old host is destroyed before the engines are remade; assigning the new host directly
    // would construct it while the old one still existed. The new host starts with its own block,
    // so runMode has to be set again.
    host.reset();
    remakeEngines();
    host = std::make_unique<FxHost>(options);
    host->attach(FxInit, FxMainHandler, FxProcessBuffer, FxChangePosition);
    host->init();
    host->block().runMode = 1;
}

void expectNoAllocatorCall(const Allocations& seen) {
    EXPECT_EQ(seen.calls, 0) << "first in buffer " << seen.firstBuffer << " of " << seen.buffers << ", " << seen.bytes
                             << " bytes";
}

// Messages are sent outside the counted stretch, so an allocation made while handling a rate or
// parameter change is allowed; one put off until the next buffer is caught. Small buffers come
// before large ones, so the large ones meet engines that have seen only small input since the
// change.
void endsAt(FxHost& host, int32_t rate, Allocations& seen) {
    host.send(kMsgSampleRate, rate);
    for (const ParamSet& p : kEndsOfEveryParameter) {
        setLiveParams(host, 0, p);
        for (int k = 0; k < 10; ++k) processCounted(host, 0, allowedFrames(p, 4096), seen);
        for (int k = 0; k < 6; ++k) processCounted(host, 0, allowedFrames(p, 20480), seen);
    }
}
}  // namespace

TEST_F(ModuleTest, AudioPathCallsNoAllocatorAfterAnAssignmentIsMade) {
    const struct {
        const char* what;
        int slots;
        void (*play)(FxHost& host, Allocations& seen);
    } rows[] = {
        {"the first buffers of 4096 frames", 1,
         [](FxHost& host, Allocations& seen) {
             for (int k = 0; k < 8; ++k) processCounted(host, 0, 4096, seen);
         }},
        {"each size from 1 to 20480 frames, up then down", 1,
         [](FxHost& host, Allocations& seen) {
             const int32_t sizes[] = {1, 7, 64, 511, 1000, 2048, 4095, 4096, 4097, 8191, 12345, 16384, 20479, 20480};
             for (int32_t frames : sizes) processCounted(host, 0, frames, seen);
             // Starts again at the last entry, so 20480 frames are fed twice in a row before the
             // sizes fall.
             for (int k = 13; k >= 0; --k) processCounted(host, 0, sizes[k], seen);
         }},
        {"the ends of every parameter at 44100 Hz", 1, [](FxHost& host, Allocations& seen) { endsAt(host, 44100, seen); }},
        {"the ends of every parameter at 192000 Hz", 1, [](FxHost& host, Allocations& seen) { endsAt(host, 192000, seen); }},
        {"the ends of every parameter at 8000 Hz, then 192000 Hz", 1,
         [](FxHost& host, Allocations& seen) {
             endsAt(host, 8000, seen);
             endsAt(host, 192000, seen);
         }},
        {"16 assignments in turn, a setting and a rate changing between buffers", 16,
         [](FxHost& host, Allocations& seen) {
             const int32_t rates[] = {44100, 192000, 8000, 96000};
             const int count = static_cast<int>(sizeof kEndsOfEveryParameter / sizeof kEndsOfEveryParameter[0]);
             for (int round = 0; round < 24; ++round) {
                 // Rounds 0, 6, 12 and 18 send the four rates in turn; 24 rounds use each for six.
                 if (round % 6 == 0) host.send(kMsgSampleRate, rates[round / 6]);
                 for (int32_t i = 0; i < kAssignmentCount; ++i) {
                     // The steps 7 and 3 give neighbouring assignments different sets: in round 1,
                     // assignment 2 takes (7 + 6) % 11 = 2. Only a quarter of the assignments
                     // receive their set in a given round.
                     const ParamSet& p = kEndsOfEveryParameter[(round * 7 + i * 3) % count];
                     if ((round + i) % 4 == 0) setLiveParams(host, i, p);
                     // The size comes from the live parameters, not from p, because p is in force
                     // only if it was just sent.
                     processCounted(host, i, allowedFrames(liveParams[i], 4096), seen);
                 }
             }
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Engines keep buffers that have grown, so without fresh ones an earlier row could hide an
        // allocation in a later one.
        restartOnFreshEngines(host, hostOptions());
        for (int32_t i = 0; i < row.slots; ++i) host->send(kMsgAssign, 3, i + 1);
        for (int32_t i = 0; i < row.slots; ++i) host->send(kMsgStartProcessing, i);
        Allocations seen;
        row.play(*host, seen);
        expectNoAllocatorCall(seen);
    }
}

namespace {
struct SentMessage {
    // Code 0 stands for no further message; the flow test checks it before sending.
    int32_t code, argA;
};
// 8 semitones and 50 cents up, tempo down 40 percent, speed up 80 percent: every value but bypass
// is away from neutral, so a restored engine has real work from its first buffer.
const ParamSet kRestored = paramSet(0, 20, 150, 6000, 18000);

// Message 10 with `block` at dataPtr.
void restore(FxHost& host, int32_t argA, std::vector<uint8_t>& block) {
    // The block carries the address in 32 bits, and the vector must stay alive until the send
    // returns. The assertion below leaves only this function, so a caller goes on even after it
    // fails.
    host.block().dataPtr = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block.data()));
    host.send(kMsgRestoreSettings, argA);
    ASSERT_EQ(host.block().argC, 0);
}

// Writes records for slots 0 to slots - 1 with routes from 200 up and an empty panel place. The
// argument -1 marks a block for all assignments; restoreOne passes 0, the slot, since its block
// holds no assignment index.
void restoreAll(FxHost& host, int32_t slots) {
    AllAssignments settings = {};
    for (int32_t i = 0; i < slots; ++i) settings.records[settings.count++] = {i, 200u + i, 3, kRestored, {}};
    std::vector<uint8_t> block(kAllAssignmentsMaxBytes);
    writeAllAssignments(settings, block.data());
    restore(host, -1, block);
}

void restoreOne(FxHost& host) {
    std::vector<uint8_t> block(kOneAssignmentBytes);
    writeOneAssignment({200u, 3, kRestored}, block.data());
    restore(host, 0, block);
}

// Buffers of several sizes and settings, at both ends of the usual rates.
void playAround(FxHost& host, Allocations& seen) {
    const int32_t sizes[] = {1, 512, 4096, 4097, 20480};
    for (int32_t rate : {44100, 192000}) {
        host.send(kMsgSampleRate, rate);
        // Two rates, three sets and five sizes make 30 counted buffers, the larger sizes cut where
        // the set lengthens the audio.
        for (const ParamSet& p : {kRestored, kEndsOfEveryParameter[1], kEndsOfEveryParameter[4]}) {
            setLiveParams(host, 0, p);
            for (int32_t frames : sizes) processCounted(host, 0, allowedFrames(p, frames), seen);
        }
    }
}
}  // namespace

// Every way a host brings an assignment to play, with no message 8 among
// most of them: a saved project opened, the repair of a slot the host
// thought taken; and a rate or the host's audio setting changed after each.
TEST_F(ModuleTest, EveryHostFlowToPlayingCallsNoAllocator) {
    const struct {
        const char* what;
        void (*make)(FxHost& host);
    } flows[] = {
        {"message 8", [](FxHost& host) { host.send(kMsgAssign, 3, 200); }},
        {"message 10, all assignments", [](FxHost& host) { restoreAll(host, 1); }},
        {"message 10, one assignment", [](FxHost& host) { restoreOne(host); }},
        {"the repair (message 6 on a free slot)", [](FxHost& host) { host.send(kMsgOpenPanel, 0, 200, 0, 3); }},
        {"message 10 over a project already playing",
         [](FxHost& host) {
             host.send(kMsgAssign, 3, 200);
             host.send(kMsgStartProcessing, 0);
             // A separate record: the buffers played before the restore only bring the engine into
             // use and don't count toward the result.
             Allocations before;
             for (int k = 0; k < 4; ++k) processCounted(host, 0, 4096, before);
             restoreAll(host, 4);
         }},
    };
    for (const auto& flow : flows) {
        // Each flow runs once with nothing after it and once with each message. playAround sends
        // 44100 before its first buffer, so these runs test what the message leaves behind in the
        // engines, not playing at that rate.
        const SentMessage after[] = {{0, 0}, {kMsgSampleRate, 96000}, {kMsgSampleRate, 8000}, {kMsgAudioSetting, 5}};
        for (const SentMessage& then : after) {
            SCOPED_TRACE(testing::Message() << flow.what << (then.code ? ", then message " : "")
                                            << (then.code ? std::to_string(then.code) + " with " +
                                                                std::to_string(then.argA)
                                                          : std::string()));
            restartOnFreshEngines(host, hostOptions());
            flow.make(*host);
            if (then.code) host->send(then.code, then.argA);
            host->send(kMsgStartProcessing, 0);
            Allocations seen;
            playAround(*host, seen);
            expectNoAllocatorCall(seen);
            // The repair flow opens a panel through message 6, so it is closed before the next run
            // destroys this host.
            host->send(kMsgClosePanel);
        }
    }
}
