#pragma once
// Host automation: panel edits out to the host, messages 100 to 105 in.
#include <cstdint>

// After a panel edit of parameter `param` of `assignment` (already in
// liveParams and applied): stored for the project, or sent to the host as an
// automation event while it records. The edit names its assignment: the panel
// may show another one by then.
void reportParamEdit(int32_t assignment, int32_t param, int32_t value, int32_t lowest, int32_t highest);

// Host messages 100 to 105; they read their arguments from the block.
void loadStoredParams();
void setLiveParam();
void redrawChangedParams();
void applyChangedParams();
void applyLiveParam();
void redrawParam();
