// Entry routine of zelquant.dll. The library has nothing to set up or tear
// down: every reason (process and thread attach and detach) succeeds.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
