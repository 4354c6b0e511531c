/*
 * Keeps one console line up to date during a long render. update() may be called as often as
 * wanted: it draws at most once per kRedrawSeconds, and finish() wipes whatever was drawn.
 */
#include "fxhost/progress.h"

#include <io.h>

#include "fxhost/clock.h"

namespace {
constexpr double kRedrawSeconds = 0.25;
constexpr int kLineWidth = 79;

void clockText(double seconds, char* text, size_t size) {
    const long whole = static_cast<long>(seconds);
    snprintf(text, size, "%ld:%02ld", whole / 60, whole % 60);
}
}  // namespace

ProgressLine::ProgressLine(FILE* stream, int64_t totalFrames, int32_t sampleRate)
    : stream_(stream),
      shown_(_isatty(_fileno(stream)) != 0),
      total_(totalFrames),
      rate_(sampleRate),
      start_(secondsNow()),
      nextDraw_(start_ + kRedrawSeconds) {}

void ProgressLine::update(int64_t framesDone) {
    if (!shown_) return;
    const double now = secondsNow();
    if (now < nextDraw_) return;
    nextDraw_ = now + kRedrawSeconds;
    draw(framesDone);
}

void ProgressLine::draw(int64_t framesDone) {
    const double elapsed = secondsNow() - start_;
    // rate_ is a double, so these are seconds with their fraction; clockText cuts it off: 125.9
    // becomes 2:05.
    const double done = framesDone / rate_;
    char at[16], whole[16], line[128];
    clockText(done, at, sizeof at);
    const double speed = elapsed > 0 ? done / elapsed : 0.0;
    if (total_ > 0) {
        clockText(total_ / rate_, whole, sizeof whole);
        snprintf(line, sizeof line, "rendering %3d%%  %s of %s  %.1f x real time",
                 static_cast<int>(100 * framesDone / total_), at, whole, speed);
    } else {
        snprintf(line, sizeof line, "rendering %s  %.1f x real time", at, speed);
    }
    // The padding to kLineWidth covers the rest of a longer line drawn before. On a console 80
    // columns wide it also keeps the cursor from wrapping, after which the return would start on a
    // new row.
    fprintf(stream_, "\r%-*s", kLineWidth, line);
    drawn_ = true;
    fflush(stream_);
}

void ProgressLine::finish() {
    if (!drawn_) return;
    fprintf(stream_, "\r%*s\r", kLineWidth, "");
    fflush(stream_);
}
