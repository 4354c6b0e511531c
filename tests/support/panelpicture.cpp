/*
 * Draws a reference image of the panel with GDI and compares images pixel by pixel.
 * expectedPanel() layers the background, the lit button faces and the texts on a 32-bit memory
 * bitmap, then copies its pixels into an Image. Positions come from the panel's layout, while the
 * field texts are computed here from the settings. firstDifference() turns the first mismatch into
 * a message.
 */
#include "tests/support/panelpicture.h"

#include <cstdio>

#include "panel/layout.h"

namespace {

void copyBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    BITMAP about = {};
    GetObjectA(bitmap, sizeof about, &about);
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(source, bitmap);
    BitBlt(dc, x, y, about.bmWidth, about.bmHeight, source, 0, 0, SRCCOPY);
    // A bitmap still selected into a DC cannot be deleted, and the caller deletes this one later.
    SelectObject(source, previous);
    DeleteDC(source);
}

// Field texts as a user reads them, from the values themselves.
std::string fieldText(int field, const PluginSettings& v) {
    char text[32];
    switch (field) {
    // Settings are stored with offsets or in hundredths: semitones 14 reads "2", cents 150 reads
    // "50" and tempo 12000 reads "120.00".
    case 1: snprintf(text, sizeof text, "%d", v.semitones - 12); break;
    case 2: snprintf(text, sizeof text, "%d", v.cents - 100); break;
    case 3: snprintf(text, sizeof text, "%.2f", v.tempo / 100.0); break;
    default: snprintf(text, sizeof text, "%.2f", v.speed / 100.0); break;
    }
    return text;
}

}  // namespace

Image expectedPanel(HMODULE module, HFONT font, const PanelPicture& picture) {
    HBITMAP main = LoadBitmapA(module, "PlugIn_Main_Bit");
    HBITMAP bypass = LoadBitmapA(module, "PlugIn_Bypass_Btn_Bit");
    HBITMAP trackLink = LoadBitmapA(module, "PlugIn_Tracklink_Btn_Bit");
    BITMAP about = {};
    GetObjectA(main, sizeof about, &about);

    BITMAPINFO info = {};
    // The negative height puts the top row first in memory, and 32-bit pixels need no row padding,
    // so the bits can be copied as one run.
    info.bmiHeader = {sizeof info.bmiHeader, about.bmWidth, -about.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP canvas = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ previousCanvas = SelectObject(dc, canvas);

    copyBitmap(dc, main, 0, 0);
    if (picture.values.bypass) copyBitmap(dc, bypass, bypassRect.left, bypassRect.top);
    if (picture.trackLinkOff) copyBitmap(dc, trackLink, trackLinkRect.left, trackLinkRect.top);
    HGDIOBJ previousFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT label = trackLinkRect;
    // DrawTextA leaves out the right and bottom edges. Adding one brings them in: edges 10 and 29
    // centre over 20 pixels, not 19. The copy keeps the shared layout unchanged.
    ++label.right;
    ++label.bottom;
    DrawTextA(dc, picture.trackLabel.c_str(), -1, &label, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    for (int field = 1; field <= 4; ++field) {
        RECT rect = *kValueFieldRects[field];
        ++rect.right;
        ++rect.bottom;
        DrawTextA(dc, fieldText(field, picture.values).c_str(), -1, &rect,
                  DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_WORDBREAK);
    }
    // GDI may batch drawing calls, so they must be finished before the bits are read directly.
    GdiFlush();
    Image image;
    image.width = about.bmWidth;
    image.height = about.bmHeight;
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height);
    // The top byte carries no colour and GDI does not define it, so it is cleared to keep it out
    // of the comparison.
    for (uint32_t& p : image.pixels) p &= 0xFFFFFF;

    // The canvas must be deselected before it can be deleted. The font belongs to the caller and
    // is only deselected.
    SelectObject(dc, previousFont);
    SelectObject(dc, previousCanvas);
    DeleteDC(dc);
    DeleteObject(canvas);
    ReleaseDC(nullptr, screen);
    DeleteObject(main);
    DeleteObject(bypass);
    DeleteObject(trackLink);
    return image;
}

std::string firstDifference(const Image& actual, const Image& expected) {
    char text[128];
    // Sizes are compared first, so the scan below can use the same coordinates in both images.
    if (actual.width != expected.width || actual.height != expected.height) {
        snprintf(text, sizeof text, "size %d x %d, expected %d x %d", actual.width, actual.height, expected.width,
                 expected.height);
        return text;
    }
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.at(x, y) == expected.at(x, y)) continue;
            snprintf(text, sizeof text, "pixel (%d, %d) is %06X, expected %06X", x, y, actual.at(x, y),
                     expected.at(x, y));
            return text;
        }
    }
    return "";
}
