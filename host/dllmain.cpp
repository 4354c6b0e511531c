// Module entry point: the DLL only; the white-box tests set moduleInstance themselves.
#include <windows.h>

#include "host/module.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
    return TRUE;
}
