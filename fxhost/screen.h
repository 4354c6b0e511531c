#pragma once
// Pixels of the panel as a user sees them, for tests and screenshots.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Top-down rows of 0x00RRGGBB pixels.
struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What the window has painted, read from its own device context (right even
// when another window covers it).
Image captureWindow(HWND window);
// What the screen shows in a rectangle of screen coordinates.
Image captureScreen(const RECT& rect);
// A DDB, as a module's bitmap resource loads.
Image imageOfBitmap(HBITMAP bitmap);
// Writes a PNG through GDI+; false when it cannot.
bool savePng(const Image& image, const std::string& path);
