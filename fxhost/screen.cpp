/*
 * Reads pixels from windows, the screen and bitmaps, and saves them as PNG. The capture functions
 * each obtain a device context and hand it to copyFromDC, which copies the block into a DIB
 * section whose memory can be read directly. A block without area, or a section that cannot be
 * made, gives an Image of 0 by 0.
 */
#include "fxhost/screen.h"

#include <objidl.h>  // the COM types that gdiplus.h needs and WIN32_LEAN_AND_MEAN leaves out
#include <gdiplus.h>

namespace {

BITMAPINFO topDownInfo(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes row 0 the top one; with a positive height the rows would come bottom
    // up.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Copies a block of dc at (x, y) into a 32-bit DIB section and reads it.
Image copyFromDC(HDC dc, int x, int y, int width, int height) {
    Image image;
    if (width <= 0 || height <= 0) return image;
    BITMAPINFO info = topDownInfo(width, height);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!section) return image;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, dc, x, y, SRCCOPY);
    // GDI may batch the copy, so it is flushed before the bits are read from memory.
    GdiFlush();
    image.width = width;
    image.height = height;
    const uint32_t* pixels = static_cast<const uint32_t*>(bits);
    image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
    // The top byte of a BI_RGB pixel carries no colour; with it cleared, equal colours compare
    // equal.
    for (uint32_t& p : image.pixels) p &= 0xFFFFFF;
    // A bitmap should not be deleted while selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(section);
    return image;
}

}  // namespace

Image captureWindow(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    Image image = copyFromDC(dc, 0, 0, client.right, client.bottom);
    ReleaseDC(window, dc);
    return image;
}

Image captureScreen(const RECT& rect) {
    HDC dc = GetDC(nullptr);
    Image image = copyFromDC(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ReleaseDC(nullptr, dc);
    return image;
}

Image imageOfBitmap(HBITMAP bitmap) {
    BITMAP about = {};
    if (!GetObjectA(bitmap, sizeof about, &about)) return Image();
    HDC screen = GetDC(nullptr);
    HDC source = CreateCompatibleDC(screen);
    // Windows lets a bitmap be selected into only one device context at a time, so the caller must
    // not have it selected elsewhere.
    HGDIOBJ previous = SelectObject(source, bitmap);
    Image image = copyFromDC(source, 0, 0, about.bmWidth, about.bmHeight);
    SelectObject(source, previous);
    DeleteDC(source);
    ReleaseDC(nullptr, screen);
    return image;
}

bool savePng(const Image& image, const std::string& path) {
    // The PNG encoder's class id, fixed by GDI+.
    static const CLSID kPngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    // Bitmap works on this memory without copying it and wants a non-const pointer, so the vector
    // has to outlive it.
    std::vector<uint32_t> pixels = image.pixels;
    bool saved = false;
    {
        // The enclosing block ends the Bitmap's life before GdiplusShutdown, as GDI+ requires of
        // its objects.
        Gdiplus::Bitmap bitmap(image.width, image.height, image.width * 4, PixelFormat32bppRGB,
                               reinterpret_cast<BYTE*>(pixels.data()));
        const int chars = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
        std::wstring wide(static_cast<size_t>(chars), L'\0');
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &wide[0], chars);
        saved = bitmap.Save(wide.c_str(), &kPngEncoder, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}
