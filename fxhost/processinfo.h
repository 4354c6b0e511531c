#pragma once
// What a process holds, for tests that load and unload a plug-in repeatedly.

// Kernel handles the calling process holds, or -1 when the system does not say.
int processHandleCount();
// Those of them whose object is named `name` (as "MYMUTEX"), in any namespace.
int processHandlesNamed(const char* name);
