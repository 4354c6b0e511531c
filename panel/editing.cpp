// Presses and wheel turns on the panel. The controls' editing builds on
// these; until it does, only the panel body reacts.
#include "panel/layout.h"
#include "panel/panel.h"

namespace {
const RECT* const kControlRects[] = {&optionsRect, &closeRect,     &bypassRect, &trackLinkRect,
                                     &semitonesRect, &centsRect, &tempoRect,  &speedRect};

bool onPanelBody() {
    for (const RECT* rect : kControlRects)
        if (pointInRect(*rect)) return false;
    return true;
}
}  // namespace

// The panel's thread, from WM_LBUTTONDOWN with mouseX and mouseY stored.
void onPanelPress() {
    if (onPanelBody()) beginPanelMove();
}

// The panel's thread, from WM_MOUSEWHEEL with wheelDelta stored.
void onPanelWheel() {}
