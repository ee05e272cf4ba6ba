// Finding a game server's window and posting it a menu command: Win32 API and the standard library only.
#pragma once

#include <cstdint>
#include <string>

namespace vellora::win {

// One edition's search: the server window's title pattern (game name, a space and the edition mark),
// the title of the console that embeds the server window, and the program file the server runs from
// (the version folder's Mir200\M2Server.exe).
struct ServerWindowSearch
{
    std::wstring searchPattern;
    std::wstring consoleTitle;
    std::wstring serverProgram;
};

// The window that should receive the command, 0 when none. Inside the console titled exactly
// consoleTitle when there is one, else among the top-level windows, a candidate is a window of class
// "TfrmMain" whose non-empty title occurs (ignoring case) in searchPattern. Of the candidates the
// window of the server's own process (its image is serverProgram) is taken first, then one titled
// exactly searchPattern; failing both, a top-level window titled exactly searchPattern. A window whose
// title is merely part of the pattern receives nothing: it may belong to any other program.
std::uintptr_t findServerWindow(const ServerWindowSearch &search);

// Posts WM_COMMAND with the command identifier `command` (high word 0, no control) to the window
// findServerWindow gives; false when there is none or posting failed. The server is not waited for.
bool postServerCommand(const ServerWindowSearch &search, int command);

// The full path of the program file a window's process runs; empty when it cannot be read.
std::wstring windowProgramPath(std::uintptr_t window);

} // namespace vellora::win
