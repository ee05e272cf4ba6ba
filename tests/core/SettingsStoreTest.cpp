// The .reg file behind the settings store: reading Windows exports, writing what regedit writes, recovery.
#include "common/Error.h"
#include "settings/AppSettings.h"
#include "settings/RegFile.h"
#include "settings/RegFileSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vellora;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray utf16le(const QString &text)
{
    QStringEncoder enc(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(enc.encode(text));
}

const QString kKey = QStringLiteral("\\SOFTWARE\\Vellora数据库编辑器4.0");

} // namespace

TEST(SettingsStoreTest, ValuesSurviveAWriteAndAReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    {
        RegFileSettingsStore store(path);
        store.writeString(kKey, QStringLiteral("路径"), QStringLiteral("D:\\Mir \"服\"\\"));
        store.writeString(kKey, QStringLiteral("名\"字\\"), QStringLiteral("值"));
        store.writeInteger(kKey, QStringLiteral("零"), 0);
        store.writeInteger(kKey, QStringLiteral("最大"), -1);
        store.writeInteger(kKey, QStringLiteral("最小"), INT32_MIN);
        store.writeBool(kKey, QStringLiteral("开"), true);
    }
    const QString text = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(readAll(path).startsWith("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vellora数据库编辑器4.0]\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"路径\"=\"D:\\\\Mir \\\"服\\\"\\\\\"\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"最大\"=dword:ffffffff\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"最小\"=dword:80000000\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"零\"=dword:00000000\r\n")));

    RegFileSettingsStore again(path);
    EXPECT_EQ(again.readString(kKey, QStringLiteral("路径")), QStringLiteral("D:\\Mir \"服\"\\"));
    EXPECT_EQ(again.readString(kKey, QStringLiteral("名\"字\\")), QStringLiteral("值"));
    EXPECT_EQ(again.readInteger(kKey, QStringLiteral("最大")), -1);
    EXPECT_EQ(again.readInteger(kKey, QStringLiteral("最小")), INT32_MIN);
    EXPECT_TRUE(again.readBool(kKey, QStringLiteral("开")));
    // Names and key paths ignore letter case, as the registry does.
    EXPECT_EQ(again.readInteger(kKey.toLower(), QStringLiteral("零")), 0);
}

TEST(SettingsStoreTest, ReadsAUtf16ExportFromWindows)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("win.reg"));
    // What regedit exports from 64-bit Windows: UTF-16LE, CR LF, the 32-bit view under Wow6432Node,
    // a hex value split over lines, and a key of another program.
    const QString exported = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Vellora数据库编辑器4.0]\r\n"
        "\"版本号\"=\"4.2.3.15\"\r\n"
        "\"引擎类型\"=dword:00000002\r\n"
        "\"展开\"=hex(2):25,00,50,00,41,00,\\\r\n"
        "  54,00,48,00,00,00\r\n"
        "@=\"默认\"\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"x\"=\"y\"\r\n");
    writeAll(path, utf16le(exported));

    {
        RegFileSettingsStore store(path);
        EXPECT_TRUE(store.notice().isEmpty());
        EXPECT_EQ(store.readString(kKey, QStringLiteral("版本号")), QStringLiteral("4.2.3.15"));
        EXPECT_EQ(store.readInteger(kKey, QStringLiteral("引擎类型")), 2);
        EXPECT_EQ(store.readString(kKey, QString()), QStringLiteral("默认"));
        // A value of another type is an error, as in the registry.
        EXPECT_THROW(store.readString(kKey, QStringLiteral("引擎类型")), Error);
        EXPECT_THROW(store.readInteger(kKey, QStringLiteral("版本号")), Error);
        store.writeInteger(kKey, QStringLiteral("引擎类型"), 1);
    }
    // Writing back keeps what we do not use, the hex value whole.
    const QString text = QString::fromUtf8(readAll(path));
    EXPECT_TRUE(text.contains(QStringLiteral("\"展开\"=hex(2):25,00,50,00,41,00,54,00,48,00,00,00\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]\r\n\"x\"=\"y\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"引擎类型\"=dword:00000001")));
}

TEST(SettingsStoreTest, AbsentKeysAndValuesFollowTheRegistryRules)
{
    QTemporaryDir dir;
    RegFileSettingsStore store(dir.filePath(QStringLiteral("s.reg")));
    // No key: reads give their empty results without an error.
    EXPECT_EQ(store.readString(kKey, QStringLiteral("a")), QString());
    EXPECT_EQ(store.readInteger(kKey, QStringLiteral("a")), 0);
    EXPECT_FALSE(store.readBool(kKey, QStringLiteral("a")));
    // valueExists creates the key; from then on an absent integer is an error.
    EXPECT_FALSE(store.valueExists(kKey, QStringLiteral("a")));
    EXPECT_THROW(store.readInteger(kKey, QStringLiteral("a")), Error);
    EXPECT_EQ(store.readString(kKey, QStringLiteral("a")), QString());

    store.writeInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("b"), 3);
    store.deleteKey(kKey);
    EXPECT_EQ(store.readInteger(kKey + QStringLiteral("\\Sub"), QStringLiteral("b")), 0);
}

TEST(SettingsStoreTest, AnUnreadableFileIsKeptAsideNotOverwritten)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not a reg file", QByteArray("[settings]\nwidth=3\n")},
        {"bad dword", QByteArray("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"a\"=dword:1234567890\r\n")},
        {"value before key", QByteArray("Windows Registry Editor Version 5.00\r\n\"a\"=\"b\"\r\n")},
        {"not text", QByteArray("\x00\x01\xFF\xFEzz\xC3", 7).mid(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.reg"));
        writeAll(path, c.bytes);
        RegFileSettingsStore store(path);
        ASSERT_FALSE(store.notice().isEmpty());
        const QStringList entries = QDir(dir.path()).entryList(QDir::Files);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_TRUE(entries.first().startsWith(QStringLiteral("s.reg.unreadable-")));
        EXPECT_TRUE(store.notice().contains(entries.first()));
        EXPECT_EQ(readAll(dir.filePath(entries.first())), c.bytes);
        // The store starts empty and writes a fresh file.
        store.writeInteger(kKey, QStringLiteral("a"), 1);
        EXPECT_EQ(RegFileSettingsStore(path).readInteger(kKey, QStringLiteral("a")), 1);
    }
}

TEST(SettingsStoreTest, DeletedKeysAndValuesInAnImportAreHonoured)
{
    const RegFile file = RegFile::parse(QByteArray(
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"x\"=\"1\"\r\n\"y\"=\"2\"\r\n\"y\"=-\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\r\n\"z\"=\"3\"\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\r\n"));
    ASSERT_EQ(file.keys().size(), 1);
    EXPECT_EQ(file.keys().first().values.size(), 1);
    EXPECT_EQ(file.keys().first().values.first().name, QStringLiteral("x"));
}
