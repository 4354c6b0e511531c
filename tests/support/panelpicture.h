#pragma once
// What the panel must show for a set of values, drawn independently of the
// plug-in from its own bitmap resources and the host's font.
#include <windows.h>

#include <string>

#include "fxhost/options.h"
#include "fxhost/screen.h"

struct PanelPicture {
    PluginSettings values;      // bypass lights the Bypass face; the four fields show the rest
    bool trackLinkOff = false;  // the red Track Link face
    // The Track Link field's label: strip 0 (route 1), where most tests show the panel.
    std::string trackLabel = "In 02";
};

// The panel's picture from the bitmaps of `module`, texts in `font`.
Image expectedPanel(HMODULE module, HFONT font, const PanelPicture& picture);

// "" when the images are equal, else where and how they first differ.
std::string firstDifference(const Image& actual, const Image& expected);
