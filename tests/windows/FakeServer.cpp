// A stand-in for a game server: its window, alone or inside a console, logging the commands it receives.
#include <cstdio>
#include <string>
#include <windows.h>

namespace {

std::wstring logPath;

void appendToLog(int command)
{
    // Opened, written and closed per command, so the log is complete whenever the process ends.
    FILE *log = _wfopen(logPath.c_str(), L"ab");
    if (!log)
        return;
    std::fprintf(log, "%d\n", command);
    std::fclose(log);
}

LRESULT CALLBACK serverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        appendToLog(LOWORD(wParam));
        return 0;
    }
    if (message == WM_CLOSE) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// FakeServer.exe --log FILE --ready FILE --title TITLE [--class NAME] [--console TITLE]
// Runs until its top window is sent WM_CLOSE, or for two minutes at most.
int wmain(int argc, wchar_t **argv)
{
    std::wstring readyPath, title, windowClass = L"TfrmMain", consoleTitle;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring name = argv[i];
        const std::wstring value = argv[i + 1];
        if (name == L"--log")
            logPath = value;
        else if (name == L"--ready")
            readyPath = value;
        else if (name == L"--title")
            title = value;
        else if (name == L"--class")
            windowClass = value;
        else if (name == L"--console")
            consoleTitle = value;
    }
    if (logPath.empty() || readyPath.empty())
        return 2;

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW serverClass{};
    serverClass.lpfnWndProc = serverProc;
    serverClass.hInstance = instance;
    serverClass.lpszClassName = windowClass.c_str();
    RegisterClassW(&serverClass);
    WNDCLASSW consoleClass{};
    consoleClass.lpfnWndProc = serverProc;
    consoleClass.hInstance = instance;
    consoleClass.lpszClassName = L"TfrmConsole";
    RegisterClassW(&consoleClass);

    HWND console = nullptr;
    if (!consoleTitle.empty()) {
        console = CreateWindowExW(0, L"TfrmConsole", consoleTitle.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 400,
                                  300, nullptr, nullptr, instance, nullptr);
        if (!console)
            return 3;
    }
    const DWORD style = console ? WS_CHILD : WS_OVERLAPPEDWINDOW;
    HWND server = CreateWindowExW(0, windowClass.c_str(), title.c_str(), style, 0, 0, 300, 200, console,
                                  nullptr, instance, nullptr);
    if (!server)
        return 4;
    // An empty log tells the test that nothing arrived; the ready file that the windows exist.
    if (FILE *log = _wfopen(logPath.c_str(), L"wb"))
        std::fclose(log);
    if (FILE *ready = _wfopen(readyPath.c_str(), L"wb"))
        std::fclose(ready);

    SetTimer(nullptr, 0, 120000, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr)
            break;
        DispatchMessageW(&message);
    }
    return 0;
}
