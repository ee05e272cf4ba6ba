// The Windows registry under HKEY_LOCAL_MACHINE, 32-bit view: Win32 API and the standard library only.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vellora::win {

// Thrown when a value has another type than the one asked for, or an integer value is absent.
struct RegistryTypeError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// `key` is a path under HKEY_LOCAL_MACHINE such as L"\\SOFTWARE\\Vellora数据库编辑器4.0".
bool registryValueExists(const std::wstring &key, const std::wstring &name);
std::wstring registryReadString(const std::wstring &key, const std::wstring &name);
std::int32_t registryReadInteger(const std::wstring &key, const std::wstring &name);
void registryWriteString(const std::wstring &key, const std::wstring &name, const std::wstring &text);
void registryWriteInteger(const std::wstring &key, const std::wstring &name, std::int32_t number);
void registryDeleteKey(const std::wstring &key);

// The fixed file version of a program file as "major.minor.release.build"; "" without version
// information; "-1" when the file cannot be read.
std::wstring fileVersion(const std::wstring &path);

} // namespace vellora::win
