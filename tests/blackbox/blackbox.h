#pragma once
// Black-box fixture: the real clwm.dll, loaded and initialised by the test host.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/messages.h"
#include "testhost/fxhost.h"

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
