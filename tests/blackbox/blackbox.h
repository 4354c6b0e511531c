#pragma once
// Black-box fixture: the real clwm.dll, loaded and initialised by the test host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/messages.h"
#include "fxhost/fxhost.h"
#include "fxhost/render.h"

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.load()) << FxHost::defaultPluginPath();
        name = host.init();
    }

    FxHost host;
    const char* name = nullptr;
};

constexpr double kPi = 3.14159265358979323846;

// Interleaved stereo frames of a sine, both channels alike.
inline std::vector<int32_t> stereoSine(int frames, double hz, double rate = 44100.0, double amplitude = 1.0e9,
                                       int firstFrame = 0) {
    std::vector<int32_t> samples(2 * frames);
    for (int k = 0; k < frames; ++k) {
        const double t = (firstFrame + k) / rate;
        const int32_t v = static_cast<int32_t>(std::lround(amplitude * std::sin(2.0 * kPi * hz * t)));
        samples[2 * k] = samples[2 * k + 1] = v;
    }
    return samples;
}

// Feeds interleaved stereo `input` to assignment `i` in buffers of `block`
// frames inside a host buffer of 163840 bytes (or the block, if larger) and
// returns what came back; `perBuffer` receives each buffer's frame count.
inline std::vector<int32_t> feed(FxHost& host, int32_t i, const std::vector<int32_t>& input, int block,
                                 std::vector<int>* perBuffer = nullptr) {
    std::vector<int32_t> out;
    std::vector<int32_t> buffer(std::max<size_t>(kHostBufferBytes / 4, 2 * static_cast<size_t>(block)));
    for (size_t at = 0; at < input.size(); at += 2 * static_cast<size_t>(block)) {
        const size_t count = std::min(input.size() - at, 2 * static_cast<size_t>(block));
        std::copy(input.begin() + at, input.begin() + at + count, buffer.begin());
        const int32_t bytes = host.process(i, buffer.data(), static_cast<int32_t>(count * 4));
        if (perBuffer) perBuffer->push_back(bytes / 8);
        out.insert(out.end(), buffer.begin(), buffer.begin() + bytes / 4);
    }
    return out;
}

// The effect on slot 0 (route 1) with these settings, processing started.
inline void startWith(FxHost& host, const PluginSettings& settings) { startAssignment(host, 1, settings); }

// Frequency of channel 0 from its rising zero crossings over frames [from, to).
inline double measuredFrequency(const std::vector<int32_t>& samples, size_t from, size_t to, double rate) {
    size_t first = 0, last = 0, crossings = 0;
    for (size_t f = from + 1; f < to; ++f) {
        if (samples[2 * (f - 1)] < 0 && samples[2 * f] >= 0) {
            if (crossings == 0) first = f;
            last = f;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / static_cast<double>(last - first);
}
