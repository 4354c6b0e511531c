// The module's artwork and cursor as the built DLL carries them.
#include <cstring>

#include "blackbox/blackbox.h"

namespace {
const void* resourceData(HMODULE module, LPCSTR name, LPCSTR type, DWORD* size = nullptr) {
    HRSRC found = FindResourceA(module, name, type);
    if (!found) return nullptr;
    if (size) *size = SizeofResource(module, found);
    return LockResource(LoadResource(module, found));
}

#pragma pack(push, 2)
struct CursorGroupEntry {  // RT_GROUP_CURSOR directory entry
    WORD width, height, planes, bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)
}  // namespace

TEST(Resources, BitmapsAre24BitAtTheirLayoutSizes) {
    HMODULE module = LoadLibraryExA(FxHost::defaultPluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const struct {
        const char* name;
        LONG width, height;
    } cases[] = {{"PlugIn_Main_Bit", 302, 184},
                 {"PlugIn_Bypass_Btn_Bit", 52, 28},
                 {"PlugIn_Options_Btn_Bit", 52, 28},
                 {"PlugIn_Tracklink_Btn_Bit", 67, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto* header = static_cast<const BITMAPINFOHEADER*>(resourceData(module, c.name, RT_BITMAP));
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->biWidth, c.width);
        EXPECT_EQ(header->biHeight, c.height);  // bottom-up
        EXPECT_EQ(header->biBitCount, 24);
        EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
    }
    FreeLibrary(module);
}

// 32 x 32, one bit per pixel, hot spot (15, 15) on the arrow's shaft.
TEST(Resources, DragCursorIsMonochrome32x32WithItsHotSpotOnTheArrow) {
    HMODULE module = LoadLibraryExA(FxHost::defaultPluginPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const auto* group = static_cast<const WORD*>(resourceData(module, "Plus_Minus_Cursor", RT_GROUP_CURSOR));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group[2], 1);  // one image
    CursorGroupEntry entry;
    memcpy(&entry, group + 3, sizeof entry);
    EXPECT_EQ(entry.width, 32);
    EXPECT_EQ(entry.height, 64);  // image and mask
    EXPECT_EQ(entry.bitCount, 1);
    const auto* image = static_cast<const BYTE*>(resourceData(module, MAKEINTRESOURCEA(entry.id), RT_CURSOR));
    ASSERT_NE(image, nullptr);
    WORD hotSpot[2];
    memcpy(hotSpot, image, sizeof hotSpot);
    EXPECT_EQ(hotSpot[0], 15);
    EXPECT_EQ(hotSpot[1], 15);
    BITMAPINFOHEADER header;
    memcpy(&header, image + 4, sizeof header);
    EXPECT_EQ(header.biWidth, 32);
    EXPECT_EQ(header.biHeight, 64);
    EXPECT_EQ(header.biBitCount, 1);
    // The AND mask follows the two-colour palette and the 32 rows of colour;
    // rows are bottom-up, 4 bytes each. The hot spot is opaque.
    const BYTE* andMask = image + 4 + header.biSize + 2 * 4 + 32 * 4;
    const int row = 31 - 15;
    EXPECT_EQ(andMask[row * 4 + 15 / 8] & (0x80 >> (15 % 8)), 0);
    FreeLibrary(module);
}
