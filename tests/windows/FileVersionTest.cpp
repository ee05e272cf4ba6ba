// The file version reader against this program, which carries the editor's version resource and manifest.
#include "platform/win/Registry_win.h"
#include "WinTest.h"

#include <string>
#include <windows.h>

#ifndef EXPECTED_VERSION
#error "EXPECTED_VERSION must name the project's version"
#endif

int wmain(int argc, wchar_t **argv)
{
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    WIN_CHECK(vellora::win::fileVersion(self) == EXPECTED_VERSION);
    // A program without version information gives an empty text; a missing file "-1".
    if (argc > 1)
        WIN_CHECK(vellora::win::fileVersion(argv[1]).empty());
    WIN_CHECK(vellora::win::fileVersion(L"C:\\no such folder\\missing.exe") == L"-1");

    // The manifest asks for administrator rights.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    WIN_CHECK(found != nullptr);
    if (found) {
        const char *bytes = static_cast<const char *>(LockResource(LoadResource(nullptr, found)));
        const std::string manifest(bytes, SizeofResource(nullptr, found));
        WIN_CHECK(manifest.find("level=\"requireAdministrator\"") != std::string::npos);
    }
    return wintest::finish("FileVersionTest");
}
