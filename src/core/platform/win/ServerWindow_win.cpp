// Finding a game server's window and posting it a menu command: Win32 API and the standard library only.
#include "platform/win/ServerWindow_win.h"

#include <vector>
#include <windows.h>

namespace vellora::win {

namespace {

// Picks one window by walking the children of a console or the top-level windows, then posts a
// command to it. postServerCommand calls findServerWindow, which hands an Enumeration to
// visitWindow through the callback's LPARAM; the callback records candidates there and the caller
// ranks them afterwards. Program paths are compared only after fullPath has normalised both sides.
// Comparisons that ignore case are ordinal, so they do not depend on the user's locale.
bool equalIgnoringCase(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

bool containsIgnoringCase(const std::wstring &text, const std::wstring &part)
{
    // An empty part counts as not contained, which keeps untitled windows from becoming
    // candidates. The size check also bounds the loop below.
    if (part.empty() || part.size() > text.size())
        return false;
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (CompareStringOrdinal(text.c_str() + at, int(part.size()), part.c_str(), int(part.size()), TRUE) ==
            CSTR_EQUAL)
            return true;
    }
    return false;
}

std::wstring className(HWND window)
{
    wchar_t buffer[256] = {};
    const int length = GetClassNameW(window, buffer, 256);
    return std::wstring(buffer, length > 0 ? size_t(length) : 0);
}

std::wstring windowTitle(HWND window)
{
    // Holds 255 characters and the terminator; a longer title is cut there before it is compared.
    wchar_t buffer[256] = {};
    const int length = GetWindowTextW(window, buffer, 256);
    return std::wstring(buffer, length > 0 ? size_t(length) : 0);
}

// A path as the system would spell it in full, so that D:\MirServer\\Mir200\.\M2Server.exe and
// d:\mirserver\Mir200\M2Server.exe compare equal.
std::wstring fullPath(const std::wstring &path)
{
    if (path.empty())
        return {};
    // With no buffer the call returns the length including the terminator, later the length
    // without it: for C:\a first 5, then 4. A second result above the first means the path no
    // longer fits, and the input is returned unchanged.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0)
        return path;
    std::vector<wchar_t> buffer(size + 1, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), size + 1, buffer.data(), nullptr);
    if (written == 0 || written > size)
        return path;
    return std::wstring(buffer.data(), written);
}

// Lives on the stack of findServerWindow, which is enough because the enumeration finishes before
// that function goes on.
struct Enumeration
{
    const ServerWindowSearch *search = nullptr;
    std::wstring serverProgram; // in full, empty when none was given
    HWND ownProcess = nullptr;  // a candidate of the server's own process
    HWND exactTitle = nullptr;  // a candidate titled exactly as the pattern
};

BOOL CALLBACK visitWindow(HWND window, LPARAM context)
{
    auto &state = *reinterpret_cast<Enumeration *>(context);
    if (!equalIgnoringCase(className(window), L"TfrmMain"))
        return TRUE;
    const std::wstring title = windowTitle(window);
    // The title is searched for in the pattern, not the other way round: title "Game" matches
    // pattern "game X", but "game X 2" does not.
    if (!containsIgnoringCase(state.search->searchPattern, title))
        return TRUE;
    // Keeps the first exact title and goes on, since a later window may still belong to the
    // server's own process.
    if (!state.exactTitle && equalIgnoringCase(title, state.search->searchPattern))
        state.exactTitle = window;
    if (!state.serverProgram.empty()) {
        const std::wstring program = windowProgramPath(reinterpret_cast<std::uintptr_t>(window));
        if (!program.empty() && equalIgnoringCase(fullPath(program), state.serverProgram)) {
            state.ownProcess = window;
            return FALSE; // the server of this version folder: nothing can be a better match
        }
    }
    return TRUE;
}

} // namespace

std::wstring windowProgramPath(std::uintptr_t window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &processId);
    if (processId == 0)
        return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return {};
    wchar_t buffer[MAX_PATH * 2] = {};
    // Goes in as the buffer's capacity and comes back as the number of characters written, without
    // the terminator.
    DWORD size = MAX_PATH * 2;
    const BOOL ok = QueryFullProcessImageNameW(process, 0, buffer, &size);
    CloseHandle(process);
    return ok ? std::wstring(buffer, size) : std::wstring();
}

std::uintptr_t findServerWindow(const ServerWindowSearch &search)
{
    Enumeration state;
    state.search = &search;
    state.serverProgram = fullPath(search.serverProgram);
    HWND console = search.consoleTitle.empty() ? nullptr : FindWindowW(nullptr, search.consoleTitle.c_str());
    // FindWindow ignores letter case; the console's title must be the one asked for, exactly.
    if (console && windowTitle(console) != search.consoleTitle)
        console = nullptr;
    // A console that is found confines the walk to its descendants; top-level windows are not
    // enumerated even if none of those match.
    if (console)
        EnumChildWindows(console, visitWindow, reinterpret_cast<LPARAM>(&state));
    else
        EnumWindows(visitWindow, reinterpret_cast<LPARAM>(&state));
    HWND found = state.ownProcess ? state.ownProcess : state.exactTitle;
    // This last resort checks the title alone, not the window class.
    if (!found && !search.searchPattern.empty()) {
        HWND titled = FindWindowW(nullptr, search.searchPattern.c_str());
        if (titled && windowTitle(titled) == search.searchPattern)
            found = titled;
    }
    return reinterpret_cast<std::uintptr_t>(found);
}

bool postServerCommand(const ServerWindowSearch &search, int command)
{
    const HWND window = reinterpret_cast<HWND>(findServerWindow(search));
    if (!window)
        return false;
    // WORD keeps the low 16 bits of the command, so identifiers must lie within 0 to 65535.
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(WORD(command), 0), 0) != 0;
}

} // namespace vellora::win
