#pragma once
// The Options button (the panel's thread): its menu, About and Help.
#include <windows.h>

void showOptionsMenu();
// Bands from the top of rect, the colour falling by max(r, g, b) / 64 per band.
void fillGradient(HDC dc, const RECT& rect, LONG limit, int red, int green, int blue);
#ifdef CLWM_TEST_HOOKS
HWND aboutWindowHandle();  // test hook: the About window while it is shown
#endif
LRESULT CALLBACK aboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
