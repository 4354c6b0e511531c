// A plug-in that speaks the host protocol and does nothing: built with the
// same toolchain and runtime as clwm.dll, it shows the validator what loading
// and unloading that runtime costs by itself.
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "host/fxhostblock.h"

namespace {
const std::string kName = "Null Effect";
FxHostBlock* hostBlock;

// C++ error handling as a real plug-in has it: nothing may unwind into the host.
void checked(int32_t code) {
    if (code < 0) throw std::runtime_error("no such message");
}
}  // namespace

extern "C" char* __stdcall FxInit(FxHostBlock* block) {
    hostBlock = block;
    kName.copy(block->pluginName, kName.size());
    block->pluginName[kName.size()] = '\0';
    return block->pluginName;
}

extern "C" void __stdcall FxMainHandler(int32_t code) {
    try {
        checked(code);
    } catch (...) {
    }
}

// In place and unchanged: every frame that comes in goes back out.
extern "C" void __stdcall FxProcessBuffer(int32_t, int32_t*) {
    if (hostBlock->bufferBytes > 0) hostBlock->bufferBytes -= hostBlock->bufferBytes % 8;
}

extern "C" void __stdcall FxChangePosition() {}
