// The server console on Windows: window messages through the Win32 search.
#pragma once

#include "server/ServerConsole.h"

namespace vellora {

class WindowsServerConsole final : public ServerConsole
{
public:
    bool canSend() const override { return true; }
    bool sendCommand(const ServerWindowTitles &titles, const QString &serverProgram, int command) override;
};

} // namespace vellora
