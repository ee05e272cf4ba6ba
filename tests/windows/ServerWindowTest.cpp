// The server-window search and the reload commands, against fake server windows in other processes.
#include "platform/win/ServerWindow_win.h"
#include "WinTest.h"

#include <fstream>
#include <vector>
#include <windows.h>

using vellora::win::ServerWindowSearch;

namespace {

std::wstring ownFolder()
{
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring text = path;
    return text.substr(0, text.find_last_of(L"\\/"));
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A fake server process and the files it writes.
struct FakeServer
{
    PROCESS_INFORMATION process{};
    std::wstring log;
    bool started = false;

    // Starts `program` with the window options and waits until its windows exist.
    FakeServer(const std::wstring &program, const std::wstring &work, const std::wstring &name,
               const std::wstring &title, const std::wstring &console = {})
    {
        log = work + L"\\" + name + L".log";
        const std::wstring ready = work + L"\\" + name + L".ready";
        DeleteFileW(ready.c_str());
        std::wstring command = L"\"" + program + L"\" --log \"" + log + L"\" --ready \"" + ready +
                               L"\" --title \"" + title + L"\"";
        if (!console.empty())
            command += L" --console \"" + console + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::vector<wchar_t> line(command.begin(), command.end());
        line.push_back(L'\0');
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process))
            return;
        for (int i = 0; i < 600 && !exists(ready); ++i) {
            if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
                return;
        }
        started = exists(ready);
    }

    // Closes the fake's top window; messages posted before the close are handled before it ends.
    std::vector<int> closeAndReadLog()
    {
        if (started) {
            EnumWindows(
                [](HWND window, LPARAM id) -> BOOL {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(window, &owner);
                    if (owner == DWORD(id))
                        PostMessageW(window, WM_CLOSE, 0, 0);
                    return TRUE;
                },
                LPARAM(process.dwProcessId));
            if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 1);
        }
        std::vector<int> commands;
        std::ifstream in(log.c_str());
        int command = 0;
        while (in >> command)
            commands.push_back(command);
        return commands;
    }

    ~FakeServer()
    {
        if (process.hProcess) {
            if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
    }
};

const std::wstring kGeeConsole = L"GeeM2引擎控制台-测试服 [D:\\MirServer\\]";
const std::wstring kGomConsole = L"GameOfMir引擎控制台 测试服 [D:\\MirServer\\]";
const std::wstring kGeePattern = L"测试服 [无限版]";
const std::wstring kGomPattern = L"测试服 [商业版]";
const int kCommands[3] = {4, 6, 5}; // items, monsters, skills

// Both editions tried in order, as the editor does; true when one of them was posted.
bool reload(const std::wstring &serverProgram, int command)
{
    const ServerWindowSearch gee{kGeePattern, kGeeConsole, serverProgram};
    const ServerWindowSearch gom{kGomPattern, kGomConsole, serverProgram};
    return vellora::win::postServerCommand(gee, command) || vellora::win::postServerCommand(gom, command);
}

} // namespace

int wmain()
{
    const std::wstring folder = ownFolder();
    const std::wstring fake = folder + L"\\FakeServer.exe";
    // A version folder whose server program is a copy of the fake, so that its process image is
    // VERSION\Mir200\M2Server.exe as a real server's is.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring work =
        std::wstring(temp) + L"vellora-reload-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring version = work + L"\\MirServer";
    CreateDirectoryW(work.c_str(), nullptr);
    CreateDirectoryW(version.c_str(), nullptr);
    CreateDirectoryW((version + L"\\Mir200").c_str(), nullptr);
    const std::wstring server = version + L"\\Mir200\\M2Server.exe";
    WIN_CHECK(CopyFileW(fake.c_str(), server.c_str(), FALSE) != 0);

    { // The server embedded in a GEE console: every table's command reaches the embedded window.
        FakeServer embedded(server, work, L"embedded", kGeePattern, kGeeConsole);
        WIN_CHECK(embedded.started);
        WIN_CHECK(vellora::win::findServerWindow({kGeePattern, kGeeConsole, server}) != 0);
        for (int command : kCommands)
            WIN_CHECK(reload(server, command));
        WIN_CHECK_EQ(embedded.closeAndReadLog(), (std::vector<int>{4, 6, 5}));
    }
    { // A GOM server window on its own: the GEE try finds nothing, the GOM try the top-level window.
        FakeServer alone(server, work, L"toplevel", kGomPattern);
        WIN_CHECK(alone.started);
        WIN_CHECK(vellora::win::findServerWindow({kGeePattern, kGeeConsole, server}) == 0);
        for (int command : kCommands)
            WIN_CHECK(reload(server, command));
        WIN_CHECK_EQ(alone.closeAndReadLog(), (std::vector<int>{4, 6, 5}));
    }
    { // Another program's window whose title is only part of the pattern receives nothing.
        FakeServer foreign(fake, work, L"foreign", L"测试服");
        WIN_CHECK(foreign.started);
        for (int command : kCommands)
            WIN_CHECK(!reload(server, command));
        WIN_CHECK(foreign.closeAndReadLog().empty());
    }
    { // Two windows with the server's title: the one of this version folder's server process wins.
        FakeServer other(fake, work, L"other", kGeePattern);
        FakeServer own(server, work, L"own", kGeePattern);
        WIN_CHECK(other.started && own.started);
        WIN_CHECK(vellora::win::windowProgramPath(
                      vellora::win::findServerWindow({kGeePattern, kGeeConsole, server}))
                      .size() > 0);
        WIN_CHECK(reload(server, 4));
        WIN_CHECK_EQ(own.closeAndReadLog(), (std::vector<int>{4}));
        WIN_CHECK(other.closeAndReadLog().empty());
    }
    { // Nothing running: nothing is found.
        WIN_CHECK(!reload(server, 4));
    }
    DeleteFileW(server.c_str());
    return wintest::finish("ServerWindowTest");
}
