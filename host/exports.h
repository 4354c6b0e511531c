/*
 * Declares the module's C entry points, with an ordinal and a matching pointer type for each so
 * that a caller can also bind them at run time.
 */
#pragma once
// The four exports, __stdcall, at ordinals 10, 20, 30 and 40 (clwm.def).
#include <cstdint>

#include "host/fxhostblock.h"

constexpr int kOrdinalFxInit = 10;
constexpr int kOrdinalFxMainHandler = 20;
constexpr int kOrdinalFxProcessBuffer = 30;
constexpr int kOrdinalFxChangePosition = 40;

using FxInitProc = char*(__stdcall*)(FxHostBlock* block);
using FxMainHandlerProc = void(__stdcall*)(int32_t code);
using FxProcessBufferProc = void(__stdcall*)(int32_t assignment, int32_t* buffer);
using FxChangePositionProc = void(__stdcall*)();

extern "C" {
char* __stdcall FxInit(FxHostBlock* block);
// Does nothing until FxInit has stored the block.
void __stdcall FxMainHandler(int32_t code);
void __stdcall FxProcessBuffer(int32_t assignment, int32_t* buffer);
void __stdcall FxChangePosition();
}
