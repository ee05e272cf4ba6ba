// The Windows registry under HKEY_LOCAL_MACHINE, 32-bit view: Win32 API and the standard library only.
#include "platform/win/Registry_win.h"

#include <windows.h>

#include <vector>

namespace vellora::win {

namespace {

// Reads, writes and deletes registry values and keys, and reads a program file's version numbers.
// Each registry function opens its own handle through openKey, which drops one leading backslash
// because the API wants a path relative to the root key, and a KeyCloser releases that handle on
// every exit, thrown errors included. The functions share no state, so they can be called in any
// order. A key that cannot be opened ends the call quietly with false, zero, an empty string or
// nothing done, while a value of the wrong type throws.
std::wstring relativePath(const std::wstring &key)
{
    return (!key.empty() && key[0] == L'\\') ? key.substr(1) : key;
}

// Opens the key in the 32-bit view, as the program has always seen it on 64-bit Windows.
HKEY openKey(const std::wstring &key, bool create, REGSAM access)
{
    HKEY handle = nullptr;
    const std::wstring path = relativePath(key);
    LONG rc;
    if (create) {
        rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                             access | KEY_WOW64_32KEY, nullptr, &handle, nullptr);
    } else {
        rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access | KEY_WOW64_32KEY, &handle);
    }
    return rc == ERROR_SUCCESS ? handle : nullptr;
}

// Owns the handle for one scope. It must not be copied, since each copy would close the same
// handle again.
struct KeyCloser
{
    HKEY handle;
    ~KeyCloser()
    {
        if (handle)
            RegCloseKey(handle);
    }
};

std::string narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    // The first call only measures. With an explicit length no terminator is counted, so the
    // string gets exactly the bytes of the text.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

[[noreturn]] void typeError(const std::wstring &name)
{
    throw RegistryTypeError("Invalid data type for '" + narrow(name) + "'");
}

} // namespace

bool registryValueExists(const std::wstring &key, const std::wstring &name)
{
    // Opening with creation means that merely asking about a value leaves the key behind when it
    // was absent.
    KeyCloser k{openKey(key, true, KEY_READ)};
    if (!k.handle)
        return false;
    return RegQueryValueExW(k.handle, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::wstring registryReadString(const std::wstring &key, const std::wstring &name)
{
    KeyCloser k{openKey(key, false, KEY_READ)};
    if (!k.handle)
        return {};
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(k.handle, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        typeError(name);
    // The size is in bytes, and stored strings need not end in a null. The extra zeroed element
    // guarantees one: 10 bytes give 5 + 1 elements.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(k.handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(buffer.data()), &size)
        != ERROR_SUCCESS)
        return {};
    return std::wstring(buffer.data());
}

std::int32_t registryReadInteger(const std::wstring &key, const std::wstring &name)
{
    KeyCloser k{openKey(key, false, KEY_READ)};
    if (!k.handle)
        return 0;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LONG rc = RegQueryValueExW(k.handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    // A missing key has already given 0, but a missing value throws here, as does data longer than
    // four bytes, for which the query itself fails.
    if (rc != ERROR_SUCCESS || type != REG_DWORD)
        typeError(name);
    return static_cast<std::int32_t>(value);
}

void registryWriteString(const std::wstring &key, const std::wstring &name, const std::wstring &text)
{
    KeyCloser k{openKey(key, true, KEY_WRITE)};
    if (!k.handle)
        return;
    // The byte count includes the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    RegSetValueExW(k.handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void registryWriteInteger(const std::wstring &key, const std::wstring &name, std::int32_t number)
{
    KeyCloser k{openKey(key, true, KEY_WRITE)};
    if (!k.handle)
        return;
    const DWORD value = static_cast<DWORD>(number);
    RegSetValueExW(k.handle, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
}

void registryDeleteKey(const std::wstring &key)
{
    // Opened with creation like every store operation; then emptied and removed, in the 32-bit view.
    {
        KeyCloser k{openKey(key, true, KEY_READ | KEY_WRITE | DELETE)};
        if (!k.handle)
            return;
        // A null subkey empties the opened key itself. This has to come first, because
        // RegDeleteKeyExW refuses a key that still has subkeys.
        RegDeleteTreeW(k.handle, nullptr);
    }
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, relativePath(key).c_str(), KEY_WOW64_32KEY, 0);
}

std::wstring fileVersion(const std::wstring &path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND || GetLastError() == ERROR_RESOURCE_DATA_NOT_FOUND ? L"" : L"-1";
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()))
        return L"-1";
    // Points into data, so the buffer must outlive every use of it.
    VS_FIXEDFILEINFO *info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&info), &length) || !info)
        return L"";
    return std::to_wstring(HIWORD(info->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionMS)) + L"."
           + std::to_wstring(HIWORD(info->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(info->dwFileVersionLS));
}

} // namespace vellora::win
