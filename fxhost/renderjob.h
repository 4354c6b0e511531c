#pragma once
// One render's IN, OUT and options, as fxhost render takes them and each
// line of fxhost render-batch, and the opening of its files: the one path
// that both take.
#include <string>

#include "fxhost/audiofile.h"
#include "fxhost/options.h"

// A render's IN, OUT and options, as render takes them and each line of a batch.
struct RenderJob {
    std::string inPath, outPath;
    bool checkOnly = false;  // render --check: the options alone
    RenderOptions options;
    OutputChoice choice;
    bool rateGiven = false, times = false;
    long length = -1;  // --input-frames
};

// argv[2..argc) as render takes them (--plugin already taken out). False
// with the message in `error`; an empty message: the usage.
bool parseRenderJob(int argc, char** argv, RenderJob& job, std::string& error);

// IN and OUT of a render: 0 when both are open, else the exit status, with
// the message given after `said` (2 for a file or an option refused, before
// OUT exists).
int openRenderFiles(RenderJob& job, FrameReader& in, FrameWriter& out, const std::string& said);
