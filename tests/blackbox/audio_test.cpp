// What a listener hears: the audio path through the real DLL.
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "blackbox/blackbox.h"
#include "fxhost/rawengine.h"

namespace {
constexpr int kBlock = 4096;

// A frame is two samples, so 4096 frames give 8192 values. They span the whole 32-bit range, and
// the fixed seed repeats them on every run.
std::vector<int32_t> noise(int frames, uint32_t seed = 7) {
    std::mt19937 random(seed);
    std::vector<int32_t> samples(2 * frames);
    for (int32_t& s : samples) s = static_cast<int32_t>(random());
    return samples;
}

std::vector<int32_t> constant(int frames, int32_t value) { return std::vector<int32_t>(2 * frames, value); }

size_t framesOf(const std::vector<int32_t>& samples) { return samples.size() / 2; }
}  // namespace

// Each case breaks one condition for processing, while tempo 15000 would change the audio if it
// were processed, so an equal buffer shows that the module left it alone.
TEST_F(PluginTest, BuffersTheModuleDoesNotProcessComeBackUntouched) {
    const struct {
        const char* name;
        int32_t assignment, channels, sampleBytes, bytes;
        bool bypass;
    } cases[] = {
        {"bypassed", 0, 2, 4, kBlock * 8, true},
        {"mono", 0, 1, 4, kBlock * 8, false},
        {"16-bit", 0, 2, 2, kBlock * 8, false},
        {"negative byte count", 0, 2, 4, -8, false},
        {"assignment 16", 16, 2, 4, kBlock * 8, false},
        {"assignment -1", -1, 2, 4, kBlock * 8, false},
    };
    startWith(host, pitchTempoSpeed(12, 100, 15000));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent in every case, also with 0, so that the first case's bypass does not carry over and
        // make the others pass for the wrong reason.
        host.send(kMsgApplyLiveParam, 0, 1, 0, 0, c.bypass ? 1 : 0);
        // Fills the whole host buffer, more than the bytes handed over, so that the comparison
        // also catches a write beyond them.
        const std::vector<int32_t> input = noise(kHostBufferBytes / 8);
        std::vector<int32_t> buffer = input;
        host.block().channelCount = c.channels;
        host.block().sampleBytes = c.sampleBytes;
        EXPECT_EQ(host.process(c.assignment, buffer.data(), c.bytes), c.bytes);
        EXPECT_TRUE(buffer == input);
    }
}

TEST_F(PluginTest, AnEmptyBufferComesBackEmpty) {
    startWith(host, PluginSettings());
    // Gives the engine audio to work on first, so that the empty call is tested on a running
    // engine and not on an idle one.
    feed(host, 0, stereoSine(8 * kBlock, 300.0), kBlock);
    std::vector<int32_t> buffer(16, 99);
    EXPECT_EQ(host.process(0, buffer.data(), 0), 0);
    EXPECT_EQ(buffer[0], 99);
}

TEST_F(PluginTest, EngineFillsFirstThenTempoSetsTheFramesPerBuffer) {
    const struct {
        int32_t tempo;
        // Tempo 20000 is double speed, so 4096 frames in give 2048 out; 5000 is half speed and
        // gives 8192.
        double framesPerBuffer;
    } cases[] = {{20000, kBlock / 2.0}, {5000, kBlock * 2.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tempo);
        // A new host for each case: audio left in the engine by the case before would hide the
        // filling phase.
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        startWith(fresh, pitchTempoSpeed(12, 100, c.tempo));
        std::vector<int> perBuffer;
        feed(fresh, 0, stereoSine(60 * kBlock, 440.0), kBlock, &perBuffer);
        EXPECT_LT(perBuffer[0], kBlock);  // filling
        double sum = 0;
        // The first 20 buffers are left out, because the filling phase would pull the average
        // down. Single buffers may vary, so only the average of the rest is held to 2 percent.
        for (size_t k = 20; k < perBuffer.size(); ++k) sum += perBuffer[k];
        EXPECT_NEAR(sum / (perBuffer.size() - 20), c.framesPerBuffer, c.framesPerBuffer * 0.02);
    }
}

TEST_F(PluginTest, StopFlushesTheTailAndStartDropsIt) {
    startWith(host, pitchTempoSpeed(12, 100, 9000));
    const std::vector<int32_t> input = stereoSine(20 * kBlock, 500.0);
    const size_t out = framesOf(feed(host, 0, input, kBlock));
    const std::vector<int32_t> tail = stopAndDrain(host, 0);
    // Tempo 9000 stretches 81920 frames to 81920 / 0.9, about 91022. Only output and tail together
    // reach that number, as the engine still holds frames when the input ends.
    const double expected = 20.0 * kBlock / 0.9;
    EXPECT_GT(framesOf(tail), 1000u);
    EXPECT_NEAR(static_cast<double>(out + framesOf(tail)), expected, 2.0);

    // A flushed tail that message 2 clears never comes out.
    feed(host, 0, input, kBlock);
    host.send(kMsgStopProcessing, 0);
    host.send(kMsgStartProcessing, 0);
    std::vector<int32_t> buffer(kHostBufferBytes / 4);
    // Four bytes are less than one 8-byte frame, so this call brings no audio and could only
    // return leftover tail; 0 shows that the restart dropped it.
    EXPECT_EQ(host.process(0, buffer.data(), 4), 0);
}

TEST_F(PluginTest, PitchMovesTheFrequencyAndKeepsTheDuration) {
    const struct {
        int32_t semitones, cents;
        double shift;  // in semitones
    } cases[] = {{19, 125, 7.25}, {7, 100, -5.0}, {12, 50, -0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        startWith(fresh, pitchTempoSpeed(c.semitones, c.cents));
        const std::vector<int32_t> input = stereoSine(40 * kBlock, 441.0);
        std::vector<int32_t> out = feed(fresh, 0, input, kBlock);
        const std::vector<int32_t> tail = stopAndDrain(fresh, 0);
        out.insert(out.end(), tail.begin(), tail.end());
        EXPECT_NEAR(static_cast<double>(framesOf(out)), framesOf(input), 2.0);
        // Twelve semitones double the frequency: a shift of -5 gives 441 * 2^(-5/12), about 330.4
        // Hz. The 0.3 percent allowed below is about 5 cents, so a cents setting that had no
        // effect would fail.
        const double expected = 441.0 * std::pow(2.0, c.shift / 12.0);
        EXPECT_NEAR(measuredFrequency(out, 20000, framesOf(out) - 20000, 44100.0), expected, expected * 0.003);
    }
}

// As a float, INT32_MAX already rounds up to 2147483648, one past the range, so full-scale input
// needs the clamp on its way back to integers.
TEST_F(PluginTest, SamplesBeyondTheIntegerRangeSaturate) {
    startWith(host, pitchTempoSpeed(12, 100, 13000, 11000));
    for (int32_t level : {INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(level);
        const std::vector<int32_t> out = feed(host, 0, constant(30 * kBlock, level), kBlock);
        size_t atLimit = 0;
        // Skips the first 8192 frames: both levels run through the same host, so early output of
        // the second pass may still come from the first level, with the opposite sign.
        for (size_t k = 2 * 8192; k < out.size(); ++k) {
            ASSERT_EQ(out[k] > 0, level > 0) << k;  // a wrapped sample would flip its sign
            atLimit += out[k] == level;
        }
        // Matching signs alone would also pass for output that stayed below the limit; at least
        // one sample must have reached it.
        EXPECT_GT(atLimit, 0u);
    }
}

// The plug-in's output is the raw engine's, truncated toward zero, bit for
// bit: at the block a render uses and at buffers that split into pieces
// unevenly, one frame, a whole host buffer and more than one, at the corners
// of tempo and speed, also with 16 assignments fed in turn as a host feeds
// its tracks. The rows over a host buffer run where its output is largest.
TEST(Fidelity, OutputIsTheRawEnginesTruncatedTowardZero) {
    const struct {
        PluginSettings settings;
        int32_t block;  // 0: as a render chooses
        int assignments;
        int32_t inputFrames;
    } rows[] = {
        {pitchTempoSpeed(9, 100, 9000, 12500), 4096, 1, 16 * 4096},
        {pitchTempoSpeed(9, 100, 9000, 12500), 4096, 16, 16 * 4096},
        {pitchTempoSpeed(15, 150, 5000, 5000), 0, 1, 80000},
        {pitchTempoSpeed(15, 150, 5000, 20000), 0, 1, 80000},
        {pitchTempoSpeed(6, 40, 20000, 5000), 0, 1, 80000},
        {pitchTempoSpeed(6, 40, 20000, 20000), 0, 1, 160000},
        {pitchTempoSpeed(12, 100, 5000, 5000), 1, 1, 20000},
        {pitchTempoSpeed(20, 100, 20000, 20000), 1, 1, 20000},
        {pitchTempoSpeed(3, 100, 5000, 20000), 4097, 1, 60000},
        {pitchTempoSpeed(21, 100, 20000, 5000), 4097, 1, 60000},
        {pitchTempoSpeed(12, 100, 5000, 5000), 20480, 1, 5 * 20480},
        {pitchTempoSpeed(18, 100, 20000, 20000), 20480, 1, 8 * 20480},
        {pitchTempoSpeed(12, 100, 5000, 5000), 30000, 1, 5 * 30000},
        {pitchTempoSpeed(2, 100, 5000, 5000), 30000, 16, 3 * 30000},
    };
    // Each row on its own: an ASSERT ends the row, not the table.
    for (const auto& row : rows) [&] {
        const PluginSettings& s = row.settings;
        RenderOptions render;
        render.settings = s;
        const int32_t block = row.block ? row.block : render.framesPerBuffer();
        SCOPED_TRACE(testing::Message() << "tempo " << s.tempo << ", speed " << s.speed << ", semitones "
                                        << s.semitones - 12 << ", block " << block << ", assignments "
                                        << row.assignments);
        FxHost host;
        ASSERT_TRUE(host.load());
        host.init();
        std::vector<std::unique_ptr<RawEngine>> raw;
        for (int a = 0; a < row.assignments; ++a) {
            ASSERT_EQ(startAssignment(host, 1 + a, s), a);
            raw.push_back(std::make_unique<RawEngine>());
            raw.back()->start(44100, s);
        }
        const std::vector<int32_t> input = stereoSine(row.inputFrames, 330.0, 44100.0, 1000.0);
        const size_t room = 2 * static_cast<size_t>(std::max(block, kWorkFrames));
        std::vector<int32_t> buffer(room), rawBuffer(room);
        size_t compared = 0, negativeFractions = 0;
        for (size_t at = 0; at + 2 * block <= input.size(); at += 2 * block) {
            for (int a = 0; a < row.assignments; ++a) {
                std::copy(input.begin() + at, input.begin() + at + 2 * block, buffer.begin());
                std::copy(input.begin() + at, input.begin() + at + 2 * block, rawBuffer.begin());
                const int32_t frames = host.process(a, buffer.data(), block * 8) / 8;
                ASSERT_EQ(frames, raw[a]->process(rawBuffer.data(), block)) << "at frame " << at / 2;
                for (int32_t k = 0; k < 2 * frames; ++k) {
                    const float x = raw[a]->lastOutput()[k];
                    ASSERT_EQ(buffer[k], static_cast<int32_t>(std::trunc(x))) << "at frame " << at / 2 << ", " << k;
                    negativeFractions += x < 0 && x != std::trunc(x);
                }
                compared += frames;
            }
        }
        // All but the engine's latency, up to what the host buffers can take back.
        const double buffers = row.inputFrames / block;
        const double wanted = std::min(block * s.durationRatio(), static_cast<double>(room / 2));
        EXPECT_GT(compared, buffers * wanted * row.assignments / 4);
        EXPECT_GT(negativeFractions, 100u);  // -2.7 became -2, not -3
    }();
}

// The two frames allowed cover the whole run, not each buffer. With blocks of 1000 there are 1500
// calls, so losing a single frame per call would fail.
TEST_F(PluginTest, FramesOutMatchFramesInTimesTheDurationRatio) {
    const struct {
        int32_t tempo, speed, block;
    } cases[] = {
        {15000, 8000, 4096},   // ratio 1 / 1.2
        {7000, 10000, 1000},
        {10000, 10000, 50000},  // more than a work buffer at once: fed in pieces
        {20000, 5000, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " " << c.speed << " " << c.block);
        FxHost fresh;
        ASSERT_TRUE(fresh.load());
        fresh.init();
        startWith(fresh, pitchTempoSpeed(12, 100, c.tempo, c.speed));
        const int frames = 1500000;
        std::vector<int> perBuffer;
        std::vector<int32_t> out = feed(fresh, 0, stereoSine(frames, 220.0), c.block, &perBuffer);
        for (int n : perBuffer) EXPECT_LE(n, std::max(c.block, kHostBufferBytes / 8));
        const std::vector<int32_t> tail = stopAndDrain(fresh, 0);
        // Tempo and speed multiply: 7000 and 10000 give 1 / 0.7, so 1500000 frames become about
        // 2142857, while 20000 and 5000 cancel out to a ratio of 1.
        const double ratio = 1.0 / ((c.tempo / 10000.0) * (c.speed / 10000.0));
        EXPECT_NEAR(static_cast<double>(framesOf(out) + framesOf(tail)), frames * ratio, 2.0);
    }
}

// A buffer takes back what the engine has ready, up to 20480 frames (the host
// buffer always holds that many) or, for a larger buffer, as many as it brought.
// Within that limit output keeps pace with input, the engine holding back no
// more than its latency; beyond it (a host breaking its buffer rule) every
// buffer takes back the whole limit.
TEST(HostBuffer, TakesBackUpTo20480FramesOrAsManyAsItBrought) {
    const struct {
        int32_t tempo, speed, block;
    } cases[] = {
        {5000, 5000, 4096},     // 16384 frames wanted per buffer
        {10000, 12500, 30000},  // 24000: more than 20480, fewer than the buffer brought
        {10000, 10000, 50000},  // 50000
        {5000, 5000, 30000},    // 120000, 30000 taken
    };
    constexpr double kLatency = 16384;  // frames out the engine may hold back, at duration ratio 4 too
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempo << " " << c.speed << " " << c.block);
        FxHost host;
        ASSERT_TRUE(host.load());
        host.init();
        const PluginSettings s = pitchTempoSpeed(12, 100, c.tempo, c.speed);
        startWith(host, s);
        const int buffers = 24;
        std::vector<int> perBuffer;
        feed(host, 0, stereoSine(buffers * c.block, 220.0), c.block, &perBuffer);
        const int limit = std::max(c.block, kHostBufferBytes / 8);
        double out = 0;
        for (int n : perBuffer) {
            EXPECT_LE(n, limit);
            out += n;
        }
        const double wanted = std::min(c.block * s.durationRatio(), static_cast<double>(limit));
        // For the first case 24 buffers of 16384 make 393216 frames. The allowance is for the sum,
        // so a steady shortfall of 700 frames per buffer adds up to 16800 and fails.
        EXPECT_NEAR(out, buffers * wanted, kLatency);
    }
}
