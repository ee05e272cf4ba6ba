// The .reg file behind the settings store: reading Windows exports, writing what regedit writes, recovery,
// several writers on one file, large files, and paths that are no file.
#include "common/Error.h"
#include "settings/AppSettings.h"
#include "settings/RegFile.h"
#include "settings/RegFileSettingsStore.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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
    EXPECT_EQ(file.keys().first().values().size(), 1);
    EXPECT_EQ(file.keys().first().values().first().name, QStringLiteral("x"));
}

TEST(SettingsStoreTest, TwoStoresOnOneFileKeepEachOthersValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    // The editor and the command line, say: each read the file when it started.
    RegFileSettingsStore editor(path);
    RegFileSettingsStore other(path);
    editor.writeInteger(kKey, QStringLiteral("主界面高度"), 800);
    other.writeString(kKey, QStringLiteral("版本路径"), QStringLiteral("E:\\Mir"));
    editor.writeInteger(kKey, QStringLiteral("主界面宽度"), 1200);
    other.deleteKey(kKey + QStringLiteral("\\Sub"));
    editor.writeInteger(kKey, QStringLiteral("主界面高度"), 810);

    // Each sees what the other wrote, and the file holds all of it.
    EXPECT_EQ(other.readInteger(kKey, QStringLiteral("主界面宽度")), 1200);
    EXPECT_EQ(editor.readString(kKey, QStringLiteral("版本路径")), QStringLiteral("E:\\Mir"));
    RegFileSettingsStore fresh(path);
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("主界面高度")), 810);
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("主界面宽度")), 1200);
    EXPECT_EQ(fresh.readString(kKey, QStringLiteral("版本路径")), QStringLiteral("E:\\Mir"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock"))); // the lock is let go after each write
}

TEST(SettingsStoreTest, WritersAtTheSameTimeLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    constexpr int kWrites = 40;
    const auto writer = [&](const QString &prefix) {
        RegFileSettingsStore store(path);
        for (int i = 0; i < kWrites; ++i)
            store.writeInteger(kKey, prefix + QString::number(i), i);
    };
    std::thread first(writer, QStringLiteral("a"));
    std::thread second(writer, QStringLiteral("b"));
    first.join();
    second.join();

    RegFileSettingsStore store(path);
    int found = 0;
    for (int i = 0; i < kWrites; ++i) {
        for (const QString prefix : {QStringLiteral("a"), QStringLiteral("b")}) {
            if (store.valueExists(kKey, prefix + QString::number(i)) &&
                store.readInteger(kKey, prefix + QString::number(i)) == i)
                ++found;
        }
    }
    EXPECT_EQ(found, 2 * kWrites);
}

TEST(SettingsStoreTest, AFileBrokenWhileOpenIsKeptAsideByTheNextWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    RegFileSettingsStore store(path);
    store.writeInteger(kKey, QStringLiteral("a"), 1);
    writeAll(path, "not a reg file");
    // A read keeps the values it had; the write after keeps the broken file beside and writes anew.
    EXPECT_EQ(store.readInteger(kKey, QStringLiteral("a")), 1);
    store.writeInteger(kKey, QStringLiteral("b"), 2);
    const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("s.reg.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readAll(dir.filePath(aside.first())), QByteArray("not a reg file"));
    RegFileSettingsStore fresh(path);
    EXPECT_EQ(fresh.readInteger(kKey, QStringLiteral("b")), 2);
    EXPECT_FALSE(fresh.valueExists(kKey, QStringLiteral("a")));
}

// A pipe or a device in place of the settings file would block the read or never end: refused before
// anything opens it. Each attempt runs on its own thread, so that a hang fails the test instead of
// stopping it; a blocked open of the pipe is then released by opening its other end.
TEST(SettingsStoreTest, OnlyARegularFileIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.reg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.reg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString paths[] = {fifo, folder, QStringLiteral("/dev/null")};
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        for (const bool asStore : {true, false}) {
            auto attempt = std::async(std::launch::async, [path, asStore]() -> QString {
                try {
                    if (asStore)
                        RegFileSettingsStore store(path);
                    else
                        readRegFile(path);
                } catch (const Error &e) {
                    return e.text();
                }
                return QStringLiteral("no error");
            });
            if (attempt.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
                ADD_FAILURE() << "reading blocked";
                const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0)
                    ::close(writer);
            }
            const QString text = attempt.get();
            EXPECT_TRUE(text.contains(QStringLiteral("不是普通文件"))) << text.toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(path)); // refused, not moved aside
    }
}

// Every key and value is found by hash: a file of tens of thousands of keys, or of values in one key,
// loads in a moment (before, each line searched every key read so far).
TEST(SettingsStoreTest, ALargeExportLoads)
{
    constexpr int kCount = 40000;
    QByteArray manyKeys = "Windows Registry Editor Version 5.00\r\n\r\n";
    QByteArray manyValues = manyKeys + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Big]\r\n";
    for (int i = 0; i < kCount; ++i) {
        manyKeys += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Key" + QByteArray::number(i) +
                    "]\r\n\"v\"=dword:" + QByteArray::number(i, 16).rightJustified(8, '0') + "\r\n\r\n";
        manyValues += "\"Value" + QByteArray::number(i) + "\"=\"" + QByteArray::number(i) + "\"\r\n";
    }
    QTemporaryDir dir;
    const QString keysPath = dir.filePath(QStringLiteral("keys.reg"));
    writeAll(keysPath, manyKeys);
    RegFileSettingsStore store(keysPath);
    EXPECT_TRUE(store.notice().isEmpty());
    for (const int i : {0, 12345, kCount - 1})
        EXPECT_EQ(store.readInteger(QStringLiteral("\\SOFTWARE\\vendor\\KEY%1").arg(i), QStringLiteral("V")),
                  i);
    store.writeInteger(QStringLiteral("\\SOFTWARE\\Vendor\\Key7"), QStringLiteral("v"), -7);
    EXPECT_EQ(RegFileSettingsStore(keysPath).readInteger(QStringLiteral("\\SOFTWARE\\Vendor\\Key7"),
                                                         QStringLiteral("v")),
              -7);

    const RegFile file = RegFile::parse(manyValues);
    ASSERT_EQ(file.keys().size(), 1);
    EXPECT_EQ(file.keys().first().values().size(), kCount);
    EXPECT_EQ(file.keys().first().findValue(QStringLiteral("value39999"))->text, QStringLiteral("39999"));
}
