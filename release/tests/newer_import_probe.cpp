// An image that imports a function of Windows 10 by name, as a careless
// call would: scripts/check-minimum-windows must refuse it.
#include <windows.h>

extern "C" __declspec(dllimport) UINT WINAPI GetDpiForWindow(HWND window);

int main() { return static_cast<int>(GetDpiForWindow(GetDesktopWindow())); }
