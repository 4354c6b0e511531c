#pragma once
// The panel's layout in client coordinates. Each rectangle includes its right
// column and bottom row: its size is exactly that of the face drawn into it.
#include <windows.h>

constexpr RECT closeRect = {249, 39, 276, 52};
constexpr RECT bypassRect = {228, 65, 279, 92};
constexpr RECT optionsRect = {228, 99, 279, 126};
constexpr RECT trackLinkRect = {221, 138, 287, 161};
constexpr RECT speedRect = {30, 48, 107, 66};
constexpr RECT tempoRect = {122, 48, 199, 66};
constexpr RECT semitonesRect = {30, 99, 107, 117};
constexpr RECT centsRect = {122, 99, 199, 117};

// Value fields by number, which is the parameter number (1..4).
constexpr const RECT* kValueFieldRects[5] = {nullptr, &semitonesRect, &centsRect, &tempoRect, &speedRect};

constexpr UINT kPanelTextFormat = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_WORDBREAK;  // 0x35
