// The version resources of the shipped binaries, read back as Explorer and
// installers read them, against the VERSION file of the source tree.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "blackbox/blackbox.h"
#include "resources/product.h"

namespace {
// Looks next to the running test program, not in the current directory, so the tests can be
// started from anywhere. The + 1 keeps the backslash; with no backslash, npos + 1 is 0 and the
// bare name remains.
std::string besideTests(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.rfind('\\') + 1) + name;
}

std::string versionFileLine() {
    std::ifstream in(CLWM_VERSION_FILE);
    std::string line;
    // A carriage return or trailing space would break the exact string comparisons later, so the
    // loop below strips them. If the file can't be opened the line stays empty and the sscanf
    // check fails.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Holds one file's version data. Call read() first and go on only if it returns true; the pointer
// from fixed() points into data and lasts no longer than it.
struct VersionInfo {
    std::vector<char> data;

    bool read(const std::string& file) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
        if (size == 0) return false;
        data.assign(size, 0);
        return GetFileVersionInfoA(file.c_str(), 0, size, data.data()) != 0;
    }
    const VS_FIXEDFILEINFO* fixed() {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(data.data(), "\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(value);
    }
    // A string of the first language the resource names, as a version reader looks it up.
    std::string string(const char* name) {
        void* value = nullptr;
        UINT length = 0;
        // Translation is a list of language and code page pairs, four bytes each, and the first is
        // used. A failed lookup gives "?", so the caller's comparison fails with something
        // visible.
        if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4) return "?";
        const WORD* language = static_cast<const WORD*>(value);
        char path[80];
        // The pair 0409, 04b0 gives the key 040904b0.
        snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", language[0], language[1], name);
        if (!VerQueryValueA(data.data(), path, &value, &length)) return "?";
        return std::string(static_cast<const char*>(value));
    }
};
}  // namespace

TEST(VersionResource, ClwmDllAndFxhostCarryTheVersionOfTheVersionFile) {
    const std::string version = versionFileLine();
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3) << CLWM_VERSION_FILE << ": " << version;
    const struct {
        const char* file;
        DWORD fileType;
    } cases[] = {{"clwm.dll", VFT_DLL}, {"fxhost.exe", VFT_APP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        VersionInfo info;
        ASSERT_TRUE(info.read(besideTests(c.file)));
        const VS_FIXEDFILEINFO* fixed = info.fixed();
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // MAKELONG takes the low word first. Version 1.2.3 gives 0x00010002 here and 0x00030000
        // below, with the fourth number 0.
        EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
        EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
        EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
        EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, patch));
        // Only flags whose bit is set in the mask are valid, so the others are ignored.
        EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u);  // not a debug, pre-release or patched build
        EXPECT_EQ(fixed->dwFileType, c.fileType);
        EXPECT_EQ(info.string("FileVersion"), version);
        EXPECT_EQ(info.string("ProductVersion"), version);
        EXPECT_EQ(info.string("ProductName"), CLWM_PRODUCT_NAME);
        EXPECT_EQ(info.string("CompanyName"), "the clwm developers");
        EXPECT_EQ(info.string("LegalCopyright"), "Copyright (c) 2026 the clwm developers");
        EXPECT_EQ(info.string("OriginalFilename"), c.file);
        EXPECT_GT(info.string("FileDescription").size(), 10u) << info.string("FileDescription");
    }
}
