/*
 * Turns command-line words into render options and derives two figures from them: the pitch shift
 * the settings amount to and the frames to hand over per buffer. The parser walks the words once,
 * sending each value to a small checker that enforces its range. Parameters come either from
 * separate options or from one saved block, never from both. A refusal fills the error text and
 * returns false, and the options may by then be partly changed, so a caller must not use them.
 */
#include "fxhost/options.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/samples.h"
#include "fxhost/settingsfile.h"

const char kRenderOptionsHelp[] =
    "  --tempo P       tempo in percent, 50 to 200, two decimals allowed (default 100)\n"
    "  --speed P       speed in percent, 50 to 200, two decimals allowed (default 100)\n"
    "  --semitones N   pitch shift in semitones, -12 to 12 (default 0)\n"
    "  --cents N       pitch shift in cents, -100 to 100 (default 0)\n"
    "  --bypass        pass the audio through unprocessed\n"
    "  --block N       frames per host buffer, 1 to 20480 (default: 20480, or fewer so that\n"
    "                  the output of one fits 20480 frames)\n"
    "  --settings FILE a saved one-assignment settings block (64 bytes, as fxhost panel --save-settings\n"
    "                  writes it) in place of the five options above\n"
    "  --preset FILE   a preset file (48 bytes, as the panel's Save Presets writes it) in place of the\n"
    "                  five options above; it carries no bypass\n"
    "  --rate HZ       the host's sample rate, the input's own, 8000 to 192000 (default 44100)\n";

double PluginSettings::pitchShift() const {
    // Semitones are stored from 0 to 24 and cents from 0 to 200, with 12 and 100 as no change, and
    // speed in hundredths of a percent. Stored values of 14, 150 and 20000 give 2 + 0.5 + 12 =
    // 14.5; tempo has no part in pitch.
    return (semitones - 12) + (cents - 100) / 100.0 + 12.0 * std::log2(speed / 10000.0);
}

int32_t RenderOptions::framesPerBuffer() const {
    constexpr int64_t kMostFrames = kWorkFrames;
    // A size given with --block wins over both rules below, even under bypass.
    if (blockFrames > 0) return blockFrames;
    if (settings.bypass) return kMostFrames;
    // kWorkFrames / (1e8 / (tempo × speed)), in integers so that the floor is exact.
    const int64_t fitting = kMostFrames * settings.tempo * settings.speed / 100000000;
    return static_cast<int32_t>(fitting < kMostFrames ? fitting : kMostFrames);
}

namespace {

bool parseInteger(const char* text, long low, long high, int32_t& value) {
    char* end = nullptr;
    const long parsed = strtol(text, &end, 10);
    // Refuses empty text, trailing characters and values out of range. strtol answers an overflow
    // with the end of long's range, which the limits catch too. The target is written on success
    // alone.
    if (end == text || *end != '\0' || parsed < low || parsed > high) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// "150", "75.5" or "75.25" percent into hundredths, within 50.00 .. 200.00.
bool parsePercent(const char* text, int32_t& hundredths) {
    const char* p = text;
    long whole = 0;
    int digits = 0;
    // Stopping after four digits keeps the sum small. A fifth digit stays unread and fails the
    // end-of-text test below.
    for (; *p >= '0' && *p <= '9' && digits < 4; ++p, ++digits) whole = whole * 10 + (*p - '0');
    if (digits == 0) return false;
    long fraction = 0;
    int decimals = 0;
    if (*p == '.') {
        for (++p; *p >= '0' && *p <= '9' && decimals < 2; ++p, ++decimals) fraction = fraction * 10 + (*p - '0');
        if (decimals == 0) return false;
        // One decimal stands for tenths: "75.5" has fraction 5, made 50, and yields 7550, the same
        // as "75.50".
        if (decimals == 1) fraction *= 10;
    }
    if (*p != '\0') return false;
    const long value = whole * 100 + fraction;
    if (value < 5000 || value > 20000) return false;
    hundredths = static_cast<int32_t>(value);
    return true;
}

// The options that take a value; --bypass is the one flag.
const char* const kValueOptions[] = {"--tempo", "--speed",    "--semitones", "--cents",
                                     "--block", "--settings", "--preset",    "--rate"};

bool takesValue(const std::string& option) {
    for (const char* known : kValueOptions)
        if (option == known) return true;
    return false;
}

// These are the settings a saved block would replace. --block and --rate are not among them and
// may go with one.
bool isParameterOption(const std::string& option) {
    return option == "--tempo" || option == "--speed" || option == "--semitones" || option == "--cents" ||
           option == "--bypass";
}

bool readSettingsOption(const char* path, RenderOptions& options, std::string& error) {
    if (!readFileBytes(path, options.settingsBlock)) {
        error = std::string("cannot read the settings file ") + path;
        return false;
    }
    // The size is tested first, so settingsOfBlock sees only blocks of the expected length. It
    // also fills options.settings, from which the expected duration and buffer size are worked
    // out.
    if (options.settingsBlock.size() != kOneAssignmentBlockBytes ||
        !settingsOfBlock(options.settingsBlock, options.settings)) {
        error = std::string(path) + " is not a one-assignment settings block of 64 bytes";
        return false;
    }
    return true;
}

// The signature is checked here, as a settings file's is, so that a file that
// is no preset is refused as every other argument is; the plug-in judges the
// values through message 10.
bool readPresetOption(const char* path, RenderOptions& options, std::string& error) {
    std::vector<uint8_t> preset;
    if (!readFileBytes(path, preset)) {
        error = std::string("cannot read the preset file ") + path;
        return false;
    }
    // A longer file passes this test; a shorter one is refused before its signature is looked at.
    if (preset.size() < kPresetBytes) {
        error = std::string(path) + " is not a preset file: it holds " + std::to_string(preset.size()) +
                " bytes, a preset " + std::to_string(kPresetBytes);
        return false;
    }
    if (!hasPresetSignature(preset)) {
        error = std::string(path) + " is not a preset file: it does not begin with the presets' signature";
        return false;
    }
    // The preset becomes a settings block, so from here on it travels the same way as a --settings
    // file.
    options.settingsBlock = presetAsSettingsBlock(preset, options.settings);
    options.blockSource = std::string("the preset file ") + path + " (not a preset of this plug-in)";
    return true;
}

}  // namespace

bool parseRenderOptions(int argc, char** argv, int first, RenderOptions& options, std::string& error) {
    std::string parameterOption, blockOption;
    for (int k = first; k < argc; ++k) {
        const std::string option = argv[k];
        if (isParameterOption(option)) parameterOption = option;
        if (option == "--settings" || option == "--preset") {
            // Two blocks are refused even when the same option is repeated, so the later one
            // cannot quietly replace the first.
            if (!blockOption.empty()) {
                error = blockOption + " and " + option + " both give the parameters; take one";
                return false;
            }
            blockOption = option;
        }
        if (option == "--bypass") {
            options.settings.bypass = 1;
            continue;
        }
        if (!takesValue(option)) {
            // The wording depends on the stray word: a leading dash makes it an unknown option,
            // and a word right after --bypass gets a hint that the flag takes no value. Testing k
            // > first keeps argv[k - 1] within the words being parsed.
            error = option.rfind("-", 0) == 0 ? "unknown option " + option
                    : k > first && strcmp(argv[k - 1], "--bypass") == 0
                        ? "--bypass takes no value (got '" + option + "')"
                        : "unexpected argument '" + option + "'";
            return false;
        }
        if (k + 1 >= argc) {
            error = option + " needs a value";
            return false;
        }
        // Takes the next word whatever it begins with, so that "--semitones -3" works.
        const char* value = argv[++k];
        int32_t parsed = 0;
        bool ok = false;
        if (option == "--tempo") {
            ok = parsePercent(value, options.settings.tempo);
            if (!ok) error = "--tempo takes a percentage from 50 to 200 with at most two decimals";
        } else if (option == "--speed") {
            ok = parsePercent(value, options.settings.speed);
            if (!ok) error = "--speed takes a percentage from 50 to 200 with at most two decimals";
        } else if (option == "--semitones") {
            ok = parseInteger(value, -12, 12, parsed);
            // Moves -12..12 to the stored 0..24. It is also written when the parse failed, but the
            // check after the branches then returns false.
            options.settings.semitones = parsed + 12;
            if (!ok) error = "--semitones takes a whole number from -12 to 12";
        } else if (option == "--cents") {
            ok = parseInteger(value, -100, 100, parsed);
            options.settings.cents = parsed + 100;
            if (!ok) error = "--cents takes a whole number from -100 to 100";
        } else if (option == "--block") {
            ok = parseInteger(value, 1, kWorkFrames, options.blockFrames);
            if (!ok) error = "--block takes a frame count from 1 to " + std::to_string(kWorkFrames);
        } else if (option == "--settings") {
            if (!readSettingsOption(value, options, error)) return false;
            ok = true;
        } else if (option == "--preset") {
            if (!readPresetOption(value, options, error)) return false;
            ok = true;
        } else if (option == "--rate") {
            ok = parseInteger(value, kLowestHostRate, kHighestHostRate, options.sampleRate);
            if (!ok) error = "--rate takes a sample rate from 8000 to 192000 Hz";
        }
        if (!ok) {
            error += " (got '" + std::string(value) + "')";
            return false;
        }
    }
    // Tested after the loop, so the order of the words does not matter. parameterOption holds the
    // last such option seen, and the message names that one.
    if (!blockOption.empty() && !parameterOption.empty()) {
        error = blockOption + " gives the parameters; leave out " + parameterOption;
        return false;
    }
    return true;
}
