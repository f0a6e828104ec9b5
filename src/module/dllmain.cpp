// SPDX-License-Identifier: MIT
// Entry routine of zelquant.dll, called by the loader for process and thread
// attach and detach. The library has nothing to set up or tear down, so every
// reason succeeds. It is the module's entry point itself: no C runtime start-up
// code is linked in.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE, DWORD, LPVOID) { return TRUE; }
