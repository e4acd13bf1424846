// The start of the Java runtime on the extracted archive, and the wait for
// its end. Paths are UTF-8 here and wide at every system call.
#include "launcher.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string.h>
#include <wchar.h>

#include "utf16.h"

void runJar(const char *path, bool interactive) {
    // Room for the longest path GetTempFileNameW gives, in quotes, and " silent".
    const int capacity = MAX_PATH + 32;
    wchar_t parameters[capacity];
    wchar_t widePath[capacity];
    // Back to UTF-16 from the UTF-8 the extraction gave: docs/kept-on-purpose.md.
    if (!lumaset::utf16::toWide(path, widePath, capacity)) throw "Unable to execute Java Runtime";
    // The runtime splits its parameters at blanks (temp folders under
    // "Documents and Settings"); the path always goes in quotes, which no
    // path can hold, so that none is ever split.
    // Gives -1, or the capacity without a terminator, when the text does not fit.
    // The tuner reads "silent" as its mode: kept exactly: docs/kept-on-purpose.md.
    int length = _snwprintf(parameters, capacity, interactive ? L"-jar \"%ls\"" : L"-jar \"%ls\" silent", widePath);
    if (length < 0 || length >= capacity) throw "Unable to execute Java Runtime";

    // UTF-8 of a path of MAX_PATH - 1 UTF-16 units.
    char runtime[MAX_PATH * 3];
    findJavaw(runtime, sizeof runtime);
    wchar_t wideRuntime[MAX_PATH];
    if (runtime[0] == '\0' || !lumaset::utf16::toWide(runtime, wideRuntime, MAX_PATH))
        throw "Unable to execute Java Runtime";
    // The runtime starts in its own bin folder, never in the user's current
    // one (often Downloads), from which a runtime of that age loads libraries.
    wchar_t binFolder[MAX_PATH];
    wcscpy(binFolder, wideRuntime);
    wchar_t *lastSeparator = wcsrchr(binFolder, L'\\');
    if (lastSeparator == NULL) throw "Unable to execute Java Runtime";
    lastSeparator[lastSeparator == binFolder + 2 && binFolder[1] == L':' ? 1 : 0] = L'\0';

    SHELLEXECUTEINFOW start;
    memset(&start, 0, sizeof start);
    start.cbSize = sizeof start;
    // No box of the shell's own: the launcher's message is the one the user sees.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    start.hwnd = NULL;
    start.lpVerb = L"open";
    start.lpFile = wideRuntime;
    start.lpParameters = parameters;
    start.lpDirectory = binFolder;
    start.nShow = SW_SHOW;
    start.hInstApp = 0;
    // The shell may call into COM on this thread. The thread leaves its
    // apartment again before the wait below: a single-threaded apartment
    // must not block without pumping messages.
    const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const BOOL started = ShellExecuteExW(&start);
    if (SUCCEEDED(com)) CoUninitialize();
    if (!started) throw "Unable to execute Java Runtime";
    // A start through the shell may hand back no process; then there is nothing to wait on.
    if (start.hProcess != NULL) {
        WaitForSingleObject(start.hProcess, INFINITE);
        CloseHandle(start.hProcess);
    }
}
