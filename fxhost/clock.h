#pragma once
// The test host's one clock: seconds from the performance counter.
#include <windows.h>

inline double secondsNow() {
    static const double ticksPerSecond = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerSecond;
}

inline double millisecondsSince(double startSeconds) { return (secondsNow() - startSeconds) * 1000.0; }
