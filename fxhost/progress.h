#pragma once
// A long render's one line on the console, redrawn in place: how much of the
// input is done and how many times real time it runs. Nothing at all when
// the stream is not a console (a file, a pipe, a job of a folder's render).
#include <cstdint>
#include <cstdio>

class ProgressLine {
public:
    // `totalFrames` -1 when the input's length is unknown.
    ProgressLine(FILE* stream, int64_t totalFrames, int32_t sampleRate);
    void update(int64_t framesDone);
    // Clears the line, leaving the console as it was for what follows.
    void finish();

private:
    void draw(int64_t framesDone);
    FILE* stream_;
    bool shown_;
    bool drawn_ = false;
    int64_t total_;
    double rate_;
    double start_;
    double nextDraw_;
};
