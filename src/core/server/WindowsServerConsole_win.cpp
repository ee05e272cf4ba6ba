// The server console on Windows: window messages through the Win32 search.
#include "server/WindowsServerConsole_win.h"

#include "platform/win/ServerWindow_win.h"

namespace vellora {

bool WindowsServerConsole::sendCommand(const ServerWindowTitles &titles, const QString &serverProgram,
                                       int command)
{
    win::ServerWindowSearch search;
    search.searchPattern = titles.searchPattern.toStdWString();
    search.consoleTitle = titles.consoleTitle.toStdWString();
    search.serverProgram = serverProgram.toStdWString();
    return win::postServerCommand(search, command);
}

} // namespace vellora
