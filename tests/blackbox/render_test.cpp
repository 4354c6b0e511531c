// fxhost render: options as a user gives them, and a whole file played through.
#include <cstdio>

#include "blackbox/blackbox.h"
#include "fxhost/measure.h"
#include "fxhost/render.h"

// Exercises the render command at two levels, option parsing alone and then a whole file rendered
// through the plugin. The first test hands short argument lists to parseRenderOptions and checks
// the stored parameters, or that the list is refused. The second fills RenderOptions itself,
// writes raw 32-bit stereo samples to the temp folder, calls renderFile and reads the result back.
// Frame counts and the tone's edges are then held against the duration ratio of the settings.
TEST(RenderOptions, UserValuesBecomeTheParameterEncodings) {
    const struct {
        std::vector<const char*> args;
        bool ok;
        // Tempo and speed are hundredths of a percent, so 75.5 becomes 7550. Semitones are stored
        // plus 12 and cents plus 100, so -3 and 25 become 9 and 125. Block for tempo 75.5 and
        // speed 125.25: 20480 * 0.755 * 1.2525 = 19366.7, cut to 19366.
        int32_t tempo, speed, semitones, cents, block, rate;
    } cases[] = {
        // Without --block, a buffer's output fits 20480 frames: 20480 / duration ratio, rounded down.
        {{"--tempo", "150"}, true, 15000, 10000, 12, 100, 20480, 44100},
        {{"--tempo", "75.5", "--speed", "125.25"}, true, 7550, 12525, 12, 100, 19366, 44100},
        {{"--semitones", "-3", "--cents", "25"}, true, 10000, 10000, 9, 125, 20480, 44100},
        {{"--tempo", "50"}, true, 5000, 10000, 12, 100, 10240, 44100},
        {{"--tempo", "50", "--speed", "50"}, true, 5000, 5000, 12, 100, 5120, 44100},
        {{"--tempo", "50", "--bypass"}, true, 5000, 10000, 12, 100, 20480, 44100},
        {{"--tempo", "50", "--block", "4096"}, true, 5000, 10000, 12, 100, 4096, 44100},
        {{"--block", "20480", "--rate", "192000"}, true, 10000, 10000, 12, 100, 20480, 192000},
        {{"--tempo", "49.99"}, false},
        {{"--speed", "200.01"}, false},
        {{"--tempo", "100.125"}, false},
        {{"--semitones", "13"}, false},
        {{"--cents", "-101"}, false},
        {{"--block", "20481"}, false},
        {{"--rate", "7999"}, false},
        {{"--tempo"}, false},
        {{"--pitch", "3"}, false},
    };
    for (const auto& c : cases) {
        std::vector<char*> argv;
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        RenderOptions options;
        std::string error;
        const bool ok = parseRenderOptions(static_cast<int>(argv.size()), argv.data(), 0, options, error);
        EXPECT_EQ(ok, c.ok) << c.args[0] << " " << error;
        // Refused rows carry no expected numbers; their remaining fields are zero and must not be
        // compared.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(options.settings.tempo, c.tempo);
        EXPECT_EQ(options.settings.speed, c.speed);
        EXPECT_EQ(options.settings.semitones, c.semitones);
        EXPECT_EQ(options.settings.cents, c.cents);
        EXPECT_EQ(options.framesPerBuffer(), c.block);
        EXPECT_EQ(options.sampleRate, c.rate);
    }
}

TEST(Render, TheOutputHoldsExactlyTheProcessedInput) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string in = std::string(folder) + "clwm-render-in.raw", out = std::string(folder) + "clwm-render-out.raw";
    // Silence, a tone, silence: where the tone starts and ends shows any silence added.
    std::vector<int32_t> input(2 * 20000, 0);
    const std::vector<int32_t> tone = stereoSine(200000, 440.0, 48000.0);
    input.insert(input.end(), tone.begin(), tone.end());
    // Stereo vectors hold two values per frame, so the file has 20000 + 200000 + 20000 = 240000
    // frames.
    input.resize(input.size() + 2 * 20000, 0);
    FILE* f = fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(input.data(), 4, input.size(), f);
    fclose(f);

    const struct {
        PluginSettings settings;
        int32_t block;
    } cases[] = {{{0, 12, 100, 15000, 10000}, 4096}, {{0, 7, 150, 10000, 8000}, 1000}, {{1, 12, 100, 5000, 10000}, 512}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.settings.tempo << " " << c.settings.speed << " " << c.settings.bypass);
        RenderOptions options;
        options.settings = c.settings;
        options.blockFrames = c.block;
        options.sampleRate = 48000;
        RenderCounts counts;
        std::string error;
        ASSERT_TRUE(renderFile(FxHost::defaultPluginPath(), in, out, options, counts, error)) << error;
        std::vector<int32_t> rendered;
        ASSERT_TRUE(readFrames(out, rendered));
        // Bypass ignores tempo, so the third row keeps 240000 frames despite tempo 50. The first
        // gives 240000 / 1.5 = 160000, the second 240000 / 0.8 = 300000.
        const double ratio = c.settings.bypass ? 1.0 : c.settings.durationRatio();
        EXPECT_EQ(counts.framesIn, 240000);
        EXPECT_EQ(counts.framesOut, static_cast<int64_t>(rendered.size() / 2));
        EXPECT_NEAR(static_cast<double>(counts.framesOut), 240000 * ratio, 2.0);
        // Starting first past the end and last at 0 makes an output without a tone fail both edge
        // checks.
        size_t first = rendered.size(), last = 0;
        for (size_t k = 0; k < rendered.size() / 2; ++k) {
            if (std::abs(rendered[2 * k]) < 1000000) continue;
            first = std::min(first, k);
            last = k;
        }
        // The tone stays where the stretched input puts it, within half of the
        // engine's 82 ms sequence, by which time-stretching may move an edge.
        constexpr double kHalfSequence = 0.041 * 48000;
        // At tempo 150 the edges belong near frames 13333 and 146667, each within 1968 frames.
        EXPECT_NEAR(static_cast<double>(first), 20000 * ratio, kHalfSequence);
        EXPECT_NEAR(static_cast<double>(last), 220000 * ratio, kHalfSequence);
    }
    DeleteFileA(in.c_str());
    DeleteFileA(out.c_str());
}
