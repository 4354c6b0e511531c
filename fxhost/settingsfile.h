#pragma once
// The settings blocks a host keeps in its project, from the host's side:
// messages 10 and 11 through buffers of the sizes the contract names, and
// files that hold one block (a host project in miniature).
#include <cstdint>
#include <string>
#include <vector>

#include "fxhost/options.h"

class FxHost;

constexpr size_t kAllAssignmentsBlockBytes = 932;
constexpr size_t kOneAssignmentBlockBytes = 64;
constexpr size_t kPresetBytes = 48;  // a preset file: the block's header and four parameter words

// The one-assignment form as a host's project would hold it, written here,
// independently of the module.
std::vector<uint8_t> oneAssignmentBlock(uint32_t route, int32_t hostTag, const PluginSettings& settings);

// A preset file's four parameters as a one-assignment block with bypass 0,
// under the file's own 32-byte header, so that message 10 judges its
// signature; `settings` receives the values as they stand in the file. The
// file holds at least kPresetBytes.
std::vector<uint8_t> presetAsSettingsBlock(const std::vector<uint8_t>& preset, PluginSettings& settings);

// Whether the bytes begin with the signature, its NUL included, that settings
// blocks and preset files share.
bool hasPresetSignature(const std::vector<uint8_t>& bytes);

// The parameters that a one-assignment block holds, as they stand in it;
// false without the signature.
bool settingsOfBlock(const std::vector<uint8_t>& block, PluginSettings& settings);

// Message 11 into a buffer of the contract's size for argA, filled with
// FxHost::kUnusedFill beforehand; returns what argB says was written.
std::vector<uint8_t> saveSettings(FxHost& host, int32_t argA);
// As above, and the whole buffer, so that a test sees every byte it touched.
std::vector<uint8_t> saveSettingsBuffer(FxHost& host, int32_t argA, int32_t& written);
// Message 10 with the block at the start of a buffer of the contract's size;
// true when argC says it was accepted.
bool restoreSettings(FxHost& host, int32_t argA, const std::vector<uint8_t>& block);

bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
