#include "presets/presetfile.h"

// Filled in with the preset-file format; until then both commands do nothing.
void loadPresetFile() {}
void savePresetFile() {}
