/*
 * Turns a render's arguments into a RenderJob, then opens the input and output it names.
 * parseRenderJob has to succeed first, because openRenderFiles works from the paths, options,
 * output choice and rateGiven it stored. Parsing hands its error text to the caller, while opening
 * prints it to stderr and returns an exit status.
 */
#include "fxhost/renderjob.h"

#include <cstdio>
#include <cstring>

#include "fxhost/arguments.h"

bool parseRenderJob(int argc, char** argv, RenderJob& job, std::string& error) {
    job.times = takeFlag(argc, argv, "--times");
    const std::string bitsText = takeOption(argc, argv, "--bits", "");
    const std::string channelsText = takeOption(argc, argv, "--channels", "");
    const bool isFloat = takeFlag(argc, argv, "--float");
    const std::string wavName = takeOption(argc, argv, "--wav", "");
    const std::string lengthText = takeOption(argc, argv, "--input-frames", "");
    job.checkOnly = argc > 2 && strcmp(argv[2], "--check") == 0;
    const int firstOption = job.checkOnly ? 3 : 4;
    // error is left as it came, so a caller that passes it in empty gets the empty message that
    // stands for the usage.
    if (!job.checkOnly && argc < 4) return false;
    if (!job.checkOnly) job.inPath = argv[2], job.outPath = argv[3];
    const bool chosen = parseOutputChoice(bitsText, channelsText, isFloat, job.choice, error);
    if (chosen && !wavName.empty() && !job.checkOnly && !isStdStream(job.outPath))
        error = "--wav NAME is for OUT -, a WAV file on standard output";
    else if (chosen && !lengthText.empty() && !parseCount(lengthText, 0, 0x7FFFFFFF, job.length))
        error = "--input-frames takes a frame count (got '" + lengthText + "')";
    job.choice.wavName = wavName;
    // Text left in error by the checks above fails the job here, so error must be empty on entry.
    if (!error.empty() || !parseRenderOptions(argc, argv, firstOption, job.options, error)) return false;
    job.rateGiven = hasOption(argc, argv, firstOption, "--rate");
    return true;
}

int openRenderFiles(RenderJob& job, FrameReader& in, FrameWriter& out, const std::string& said) {
    std::string error, warning;
    const InputStatus opened = openInput(job.inPath, job.rateGiven, job.options, in, error, warning);
    WavFormat format;
    bool wav = false;
    int status = opened == InputStatus::Ok ? 0 : opened == InputStatus::Refused ? 2 : 1;
    // Checked before openOutput, so that an OUT naming the input is refused before it is opened
    // for writing.
    if (status == 0 && in.isSameFile(job.outPath)) {
        error = job.outPath + " is the same file as the input " + job.inPath + ": the render would replace it";
        status = 2;
    }
    if (status == 0 && !outputFormat(in, job.outPath, job.choice, job.options.sampleRate, format, wav, error))
        status = 2;
    if (status == 0 && !openOutput(out, job.outPath, job.choice, format, wav)) {
        error = out.error();
        status = 1;
    }
    if (status != 0) fprintf(stderr, "%s%s\n", said.c_str(), error.c_str());
    // Printed only once both files are open; after a failure the error stands alone.
    if (status == 0 && !warning.empty()) fprintf(stderr, "%swarning: %s\n", said.c_str(), warning.c_str());
    return status;
}
