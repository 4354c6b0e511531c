/*
 * Reads raw float samples from a file or standard input, feeds them to SoundTouch's BPMDetect and
 * prints the rate found. bpmCommand checks the arguments before it opens anything, and
 * detectBeatRate then reads the stream to its end. The status is 2 for refused arguments or a file
 * that cannot be opened, and 1 when reading fails or no beat is found.
 */
#include "fxhost/bpm.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <vector>

#include <BPMDetect.h>

#include "fxhost/fxhost.h"

namespace {

// SoundTouch's command-line tool reads its input in blocks of this many
// samples, rounded down to whole frames; the same blocks give the same rate.
constexpr int kBlockSamples = 6720;

// The whole text must be a number, so 44100Hz is refused. strtol reports overflow only through
// errno, which must therefore be cleared first. `value` is overwritten even on refusal.
bool parseWhole(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value >= low && value <= high;
}

int refuse(const std::string& why) {
    fprintf(stderr, "%s: %s\nusage: fxhost bpm IN --rate HZ --channels N\n", messageName("bpm"), why.c_str());
    return 2;
}

}  // namespace

bool detectBeatRate(FILE* in, int channels, int sampleRate, float& bpm, std::string& error) {
    soundtouch::BPMDetect detector(channels, sampleRate);
    // A block must hold whole frames or the channels would shift from one block to the next: with
    // 11 channels it is 6710 samples, 610 frames.
    std::vector<float> block(kBlockSamples - kBlockSamples % channels);
    size_t got;
    // The last block may be short; the division drops an incomplete frame at its end.
    while ((got = fread(block.data(), sizeof(float), block.size(), in)) > 0)
        detector.inputSamples(block.data(), static_cast<int>(got / channels));
    // fread returns 0 both at the end and on failure; only ferror tells them apart.
    if (ferror(in)) {
        error = std::string("cannot read the samples: ") + strerror(errno);
        return false;
    }
    bpm = detector.getBpm();
    return true;
}

int bpmCommand(int argc, char** argv) {
    const char* path = nullptr;
    // 0 stands for not given, which works because both accepted ranges start above it.
    long rate = 0, channels = 0;
    for (int k = 2; k < argc; ++k) {
        const bool valued = k + 1 < argc;
        if (strcmp(argv[k], "--rate") == 0 && valued) {
            if (!parseWhole(argv[++k], 8000, 192000, rate)) return refuse("--rate takes 8000 to 192000 Hz");
        } else if (strcmp(argv[k], "--channels") == 0 && valued) {
            if (!parseWhole(argv[++k], 1, 32, channels)) return refuse("--channels takes 1 to 32");
        } else if (argv[k][0] == '-' && argv[k][1] != '\0') {
            // An option that is the last word lands here for want of a value; a lone - does not,
            // and becomes the path.
            return refuse(std::string("unknown option, or one without its value: ") + argv[k]);
        } else if (path) {
            return refuse("one file at a time");
        } else {
            path = argv[k];
        }
    }
    if (!path || rate == 0 || channels == 0) return refuse("IN, --rate and --channels are needed");
    const bool standardInput = strcmp(path, "-") == 0;
    FILE* in = standardInput ? stdin : fopen(path, "rb");
    if (!in) return refuse(std::string("cannot read ") + path);
    // In text mode the runtime would drop bytes from \r\n pairs and stop at a 0x1A byte, both of
    // which can occur inside float samples.
    if (standardInput) _setmode(_fileno(stdin), _O_BINARY);
    float bpm = 0;
    std::string error;
    const bool read = detectBeatRate(in, static_cast<int>(channels), static_cast<int>(rate), bpm, error);
    if (!standardInput) fclose(in);
    if (!read) {
        fprintf(stderr, "%s: %s: %s\n", messageName("bpm"), path, error.c_str());
        return 1;
    }
    if (bpm <= 0) {
        printf("%s: no beat found between %d and %d BPM\n", path, kLowestBeatRate, kHighestBeatRate);
        return 1;
    }
    printf("%s: %.1f BPM\n", path, bpm);
    return 0;
}
