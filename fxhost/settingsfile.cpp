/*
 * Builds and reads settings blocks and exchanges them with the module. A block is a 32-byte header
 * with the signature, then 32-bit words at fixed offsets. Saving and restoring put a buffer's
 * address in the host's shared block, send the message and read the answer from argB or argC.
 * Presets are rearranged into the same form, and two helpers move whole files to and from byte
 * vectors.
 */
#include "fxhost/settingsfile.h"

#include <cstdio>
#include <cstring>

#include "host/messages.h"
#include "fxhost/fxhost.h"
#include "fxhost/widepath.h"

namespace {
constexpr char kSignature[] = "CALVORE LUMENWICK PRESET 001";

void putWord(std::vector<uint8_t>& bytes, size_t offset, int32_t value) {
    memcpy(bytes.data() + offset, &value, sizeof value);
}

int32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

size_t bufferBytesFor(int32_t argA) { return argA == -1 ? kAllAssignmentsBlockBytes : kOneAssignmentBlockBytes; }

uint32_t addressOf(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
}  // namespace

std::vector<uint8_t> oneAssignmentBlock(uint32_t route, int32_t hostTag, const PluginSettings& s) {
    std::vector<uint8_t> block(kOneAssignmentBlockBytes, 0);
    // The 28 characters and their NUL fill bytes 0 to 28; bytes 29 to 31 of the header stay zero.
    memcpy(block.data(), kSignature, sizeof kSignature);
    putWord(block, 32, static_cast<int32_t>(route));
    putWord(block, 36, hostTag);
    const auto values = s.values();
    for (size_t n = 0; n < values.size(); ++n) putWord(block, 40 + 4 * n, values[n]);
    putWord(block, 60, -1);
    return block;
}

std::vector<uint8_t> presetAsSettingsBlock(const std::vector<uint8_t>& preset, PluginSettings& s) {
    // A preset has no route, tag or bypass word, so its words at 32 to 44 land 12 bytes further
    // on, at 44 to 56.
    s = {0, wordAt(preset, 32), wordAt(preset, 36), wordAt(preset, 40), wordAt(preset, 44)};
    std::vector<uint8_t> block = oneAssignmentBlock(0, 0, s);
    memcpy(block.data(), preset.data(), 32);
    return block;
}

bool hasPresetSignature(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= sizeof kSignature && memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool settingsOfBlock(const std::vector<uint8_t>& block, PluginSettings& s) {
    // The size is tested first, so that neither memcmp nor the word reads below pass the end.
    if (block.size() < kOneAssignmentBlockBytes || memcmp(block.data(), kSignature, sizeof kSignature) != 0)
        return false;
    s = {wordAt(block, 40), wordAt(block, 44), wordAt(block, 48), wordAt(block, 52), wordAt(block, 56)};
    return true;
}

std::vector<uint8_t> saveSettingsBuffer(FxHost& host, int32_t argA, int32_t& written) {
    std::vector<uint8_t> buffer(bufferBytesFor(argA), FxHost::kUnusedFill);
    host.block().dataPtr = addressOf(buffer.data());
    host.block().argB = -12345;  // a value the module must overwrite
    host.send(kMsgSaveSettings, argA, host.block().argB);
    written = host.block().argB;
    return buffer;
}

std::vector<uint8_t> saveSettings(FxHost& host, int32_t argA) {
    int32_t written = 0;
    std::vector<uint8_t> buffer = saveSettingsBuffer(host, argA, written);
    // A count that is zero, negative or above the buffer's size gives an empty result, and so does
    // a -12345 still standing in argB.
    buffer.resize(written > 0 && static_cast<size_t>(written) <= buffer.size() ? static_cast<size_t>(written) : 0);
    return buffer;
}

bool restoreSettings(FxHost& host, int32_t argA, const std::vector<uint8_t>& block) {
    std::vector<uint8_t> buffer(bufferBytesFor(argA), 0);
    // A short block is padded with zeros and a long one cut: 64 bytes given for argA -1 leave 868
    // zeros.
    memcpy(buffer.data(), block.data(), block.size() < buffer.size() ? block.size() : buffer.size());
    host.block().dataPtr = addressOf(buffer.data());
    // Not zero, so that an argC left unanswered reads as a refusal.
    host.block().argC = -12345;
    host.send(kMsgRestoreSettings, argA, 0, host.block().argC);
    return host.block().argC == 0;
}

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    FILE* f = openFile(path, "rb");
    if (!f) return false;
    bytes.clear();
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = openFile(path, "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is evaluated first, so the file is closed even after a short write, and a failure to
    // write out buffered bytes counts too.
    return fclose(f) == 0 && ok;
}
