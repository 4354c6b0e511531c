#pragma once

#include <cstdint>

// Calls `function` with the stack pointer at `misalign` (0..15) bytes past a
// 16-byte boundary before the call, as a 32-bit host may, and returns what it
// returned. `argumentBytesPopped` receives how many bytes of its arguments the
// callee popped: 4 * argc for __stdcall, 0 for __cdecl (the caller cleans up
// either way).
extern "C" uint32_t callWithMisalignedStack(const void* function, uint32_t misalign, uint32_t argc,
                                            const uint32_t* argv, uint32_t* argumentBytesPopped);
