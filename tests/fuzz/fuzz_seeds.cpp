// Writes small real inputs for the fuzz targets with the module's own writers,
// so the fuzzer starts past the signature:  fuzz_seeds DIR  makes DIR/<target>/.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fxhost/wavfile.h"
#include "presets/presetformat.h"
#include "presets/settingsblock.h"

namespace {

void writeSeed(const std::filesystem::path& dir, const char* name, const uint8_t* bytes, int32_t length) {
    std::filesystem::create_directories(dir);
    const std::string path = (dir / name).string();
    FILE* file = fopen(path.c_str(), "wb");
    if (!file || fwrite(bytes, 1, length, file) != static_cast<size_t>(length) || fclose(file) != 0) {
        fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        exit(1);
    }
}

// Every field away from its default, so the seeds reach each word of a record.
SettingsRecord sampleRecord(int32_t assignment) {
    SettingsRecord r;
    r.assignment = assignment;
    r.routeId = 0x100u + assignment;
    r.hostTag = assignment % 5;
    r.params = {assignment % 2, assignment, 10 * assignment, 5000 + 900 * assignment, 20000 - 900 * assignment};
    r.panel = {10 * assignment, 20, 300, 200, assignment % 2, 1};
    return r;
}

void settingsSeeds(const std::filesystem::path& dir) {
    std::vector<uint8_t> block(kAllAssignmentsMaxBytes);
    for (int32_t count : {0, 3, kAssignmentCount}) {
        AllAssignments settings;
        settings.count = count;
        // Three records out of order: the reader takes them as they come.
        for (int32_t k = 0; k < count; ++k) settings.records[k] = sampleRecord(count == 3 ? 14 - 5 * k : k);
        const std::string name = "all_" + std::to_string(count);
        writeSeed(dir, name.c_str(), block.data(), writeAllAssignments(settings, block.data()));
    }
    OneAssignment one{0x2a, 2, {1, 3, 150, 7500, 12500}};
    writeSeed(dir, "one", block.data(), writeOneAssignment(one, block.data()));
}

// The ends of every range, a middle, and a file with more after its 48 bytes.
void presetSeeds(const std::filesystem::path& dir) {
    std::vector<uint8_t> file(1000, 0x5A);
    const ParamSet cases[] = {{0, 0, 0, 5000, 5000}, {0, 24, 200, 20000, 20000}, {0, 14, 150, 12000, 9000}};
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        const std::string name = "preset_" + std::to_string(k);
        writeSeed(dir, name.c_str(), file.data(), writePresetFile(cases[k], file.data()));
    }
    writeSeed(dir, "preset_long", file.data(), static_cast<int32_t>(file.size()));
}

// RF64 as a writer makes it past 4 GiB, on a small file: the reserved JUNK
// chunk become ds64 with the 64-bit sizes, the 32-bit ones all ones.
std::vector<uint8_t> asRf64(std::vector<uint8_t> file, size_t header, uint64_t dataBytes, uint64_t frames) {
    auto put = [&](size_t at, uint64_t value, int bytes) {
        for (int k = 0; k < bytes; ++k) file[at + k] = static_cast<uint8_t>(value >> (8 * k));
    };
    memcpy(file.data(), "RF64", 4);
    put(4, 0xFFFFFFFF, 4);
    memcpy(file.data() + 12, "ds64", 4);
    put(20, file.size() - 8, 8);
    put(28, dataBytes, 8);
    put(36, frames, 8);
    put(header - 4, 0xFFFFFFFF, 4);
    return file;
}

// The writer's own files at each depth, kind and channel count, plain and
// with the JUNK chunk reserved for RF64, and as RF64; and headers it does not
// write: extensible and float, and a LIST chunk of odd size before the data.
void wavSeeds(const std::filesystem::path& dir) {
    const int32_t stereo[] = {0, -1, 0x7FFFFFFF, INT32_MIN, 0x12345678, -0x12345678};
    for (int32_t channels : {1, 2}) {
        for (int32_t bits : {16, 24, 32, 0}) {
            WavFormat format;
            format.channels = channels;
            format.bits = bits == 0 ? 32 : bits;
            format.encoding = bits == 0 ? WavEncoding::Float : WavEncoding::Pcm;
            const size_t bytes = 3 * static_cast<size_t>(format.blockAlign());
            for (bool reserve64 : {false, true}) {
                std::vector<uint8_t> file(kWavMaxHeaderBytes + bytes);
                const size_t header = writeWavHeader(format, bytes, reserve64, file.data());
                encodeFrames(stereo, 3, format, file.data() + header);
                file.resize(header + bytes);
                const std::string name = (bits == 0 ? "float" : "pcm" + std::to_string(bits)) + "_" +
                                         std::to_string(channels) + (reserve64 ? "_junk" : "");
                writeSeed(dir, name.c_str(), file.data(), static_cast<int32_t>(file.size()));
                if (!reserve64) continue;
                const std::vector<uint8_t> rf64 = asRf64(file, header, bytes, 3);
                writeSeed(dir, (name + "_rf64").c_str(), rf64.data(), static_cast<int32_t>(rf64.size()));
            }
        }
    }
    const uint8_t extensible[] = {
        'R', 'I', 'F', 'F', 86, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,
        0xFE, 0xFF, 2, 0, 0x44, 0xAC, 0, 0, 0x98, 0x09, 0x04, 0, 6, 0, 24, 0, 22, 0, 24, 0, 3, 0, 0, 0,
        1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,
        'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0, 'd', 'a', 't', 'a', 12, 0, 0, 0,
        1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    writeSeed(dir, "extensible24", extensible, sizeof extensible);
    std::vector<uint8_t> floats(extensible, extensible + sizeof extensible);
    floats[20] = 3;  // a plain float header: tag 3, 32 bits, block align 8
    floats[21] = 0;
    floats[32] = 8;
    floats[34] = 32;
    writeSeed(dir, "float32", floats.data(), static_cast<int32_t>(floats.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    settingsSeeds(root / "settings_fuzz");
    presetSeeds(root / "presets_fuzz");
    wavSeeds(root / "wav_fuzz");
    return 0;
}
