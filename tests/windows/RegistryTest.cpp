// The registry store under HKEY_LOCAL_MACHINE (32-bit view): writing, reading, types and deleting.
#include "platform/win/Registry_win.h"
#include "WinTest.h"

using namespace vellora::win;

int wmain()
{
    const std::wstring key = L"\\SOFTWARE\\Vellora数据库编辑器4.0_测试";
    registryDeleteKey(key);

    registryWriteString(key, L"版本路径", L"D:\\MirServer\\测试服");
    registryWriteInteger(key, L"引擎类型", 2);
    registryWriteInteger(key, L"备份时间", -7);
    WIN_CHECK(registryValueExists(key, L"版本路径"));
    WIN_CHECK(!registryValueExists(key, L"不存在"));
    WIN_CHECK(registryReadString(key, L"版本路径") == L"D:\\MirServer\\测试服");
    WIN_CHECK_EQ(registryReadInteger(key, L"引擎类型"), 2);
    WIN_CHECK_EQ(registryReadInteger(key, L"备份时间"), -7);
    WIN_CHECK(registryReadString(key, L"不存在").empty());

    // An absent integer and a value of the other type are errors, as the settings reader expects.
    bool threw = false;
    try {
        registryReadInteger(key, L"不存在");
    } catch (const RegistryTypeError &) {
        threw = true;
    }
    WIN_CHECK(threw);
    threw = false;
    try {
        registryReadString(key, L"引擎类型");
    } catch (const RegistryTypeError &) {
        threw = true;
    }
    WIN_CHECK(threw);
    threw = false;
    try {
        registryReadInteger(key, L"版本路径");
    } catch (const RegistryTypeError &) {
        threw = true;
    }
    WIN_CHECK(threw);

    // Overwriting keeps one value; deleting the key removes every value with it.
    registryWriteString(key, L"版本路径", L"E:\\Server");
    WIN_CHECK(registryReadString(key, L"版本路径") == L"E:\\Server");
    registryWriteString(key + L"\\子键", L"名字", L"值");
    registryDeleteKey(key);
    WIN_CHECK(registryReadString(key, L"版本路径").empty());
    WIN_CHECK(registryReadString(key + L"\\子键", L"名字").empty());
    WIN_CHECK_EQ(registryReadInteger(key + L"\\子键", L"名字"), 0); // the key cannot be opened
    WIN_CHECK(!registryValueExists(key, L"版本路径"));
    registryDeleteKey(key);
    return wintest::finish("RegistryTest");
}
