// Finding a server folder's database from Config.ini and the fixed places, as folders copied from
// Windows have them: GBK Config.ini, Windows paths, names in other letter case.
#include "server/ConfigIni.h"
#include "server/DatabaseLocator.h"
#include "server/ServerPaths.h"
#include "settings/RegFileSettingsStore.h"
#include "text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vellora;

namespace {

// Each case builds its own instance, so files left by an earlier case can't satisfy a later one.
// QTemporaryDir deletes the directory when the object goes out of scope.
struct Server
{
    QTemporaryDir dir;
    QString root() const { return dir.path(); }

    // The default content is one byte, not a database. The cases that expect a find therefore pass
    // only if the locator goes by the file's name and place and does not open it as a database.
    void file(const QString &relative, const QByteArray &bytes = QByteArray("x"))
    {
        const QString path = dir.filePath(relative);
        // QFile::open creates the file but not the directories above it, so a path such as
        // Mud2/DB/HeroDB.mdb needs its parents made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    // The body follows directly after the section header, so it starts with a key and ends its
    // lines with CRLF itself. Encoding to ANSI bytes matters for the Chinese game name in the
    // caption test.
    void config(const QString &body) { file(QStringLiteral("Config.ini"), encodeAnsi(QStringLiteral("[GameConf]\r\n") + body)); }
    // An empty relative path gives the version directory itself, which the cases with a database
    // directly in the root rely on.
    QString folder(const QString &relative) const { return withTrailingSeparator(dir.filePath(relative)); }
};

// The two names are what a search falls back on when Config.ini gives a flag but no path:
// UseAccessDB=1 alone finds HeroDB.mdb in the root.
AppSettings defaults(int mode = 0)
{
    AppSettings s;
    s.connectionMode = mode;
    s.accessDbName = QStringLiteral("HeroDB.mdb");
    s.sqliteDbName = QStringLiteral("GeeM2.db");
    return s;
}

} // namespace

TEST(DatabaseLocatorTest, ConfigIniNamesTheDatabase)
{
    struct Case
    {
        const char *name;
        QString config;
        QStringList files;
        // When false, the loop stops after checking the return value, so mode, folder and fileName
        // can stay empty.
        bool found;
        int mode;
        QString folder;   // relative to the version directory
        QString fileName; // the stored database name afterwards
    };
    const Case cases[] = {
        {"access as written on Windows",
         QStringLiteral("UseAccessDB=1\r\nAccessFileName=D:\\MirServer\\Mud2\\DB\\HeroDB.mdb\r\n"),
         {QStringLiteral("Mud2/DB/HeroDB.mdb")}, true, 1, QStringLiteral("Mud2/DB"), QStringLiteral("HeroDB.mdb")},
        {"sqlite in other letter case",
         QStringLiteral("UseSqliteDB=1\r\nSqliteDBName=D:\\MirServer\\Mud2\\DB\\GeeM2.db\r\n"),
         {QStringLiteral("mud2/db/GEEM2.DB")}, true, 2, QStringLiteral("mud2/db"), QStringLiteral("GEEM2.DB")},
        {"game directory prefix dropped",
         QStringLiteral("GameDirectory=E:\\Servers\\Mir1\\\r\nUseSqliteDB=1\r\nSqliteDBName=e:\\servers\\mir1\\Data\\my.db\r\n"),
         {QStringLiteral("Data/my.db")}, true, 2, QStringLiteral("Data"), QStringLiteral("my.db")},
        {"relative path inside the version directory",
         QStringLiteral("UseSqliteDB=1\r\nSqliteDBName=DB\\x.db\r\n"), {QStringLiteral("DB/x.db")}, true, 2,
         QStringLiteral("DB"), QStringLiteral("x.db")},
        {"access default name", QStringLiteral("UseAccessDB=1\r\n"), {QStringLiteral("HeroDB.mdb")}, true, 1,
         QString(), QStringLiteral("HeroDB.mdb")},
        {"both flags: only access counts",
         QStringLiteral("UseAccessDB=1\r\nAccessFileName=D:\\M\\Mud2\\DB\\Hero.mdb\r\nUseSqliteDB=1\r\nSqliteDBName=D:\\M\\Mud2\\DB\\GeeM2.db\r\n"),
         {QStringLiteral("Mud2/DB/GeeM2.db")}, false, 0, {}, {}},
        {"missing file", QStringLiteral("UseSqliteDB=1\r\nSqliteDBName=D:\\M\\Mud2\\DB\\none.db\r\n"), {}, false, 0, {}, {}},
        {"flag that is no number", QStringLiteral("UseAccessDB=yes\r\n"), {QStringLiteral("HeroDB.mdb")}, false, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        server.config(c.config);
        for (const QString &f : c.files)
            server.file(f);
        // The settings file lives in a directory of its own, so that it never appears among the
        // server's files being searched.
        QTemporaryDir settingsDir;
        RegFileSettingsStore store(settingsDir.filePath(QStringLiteral("s.reg")));
        // Starting from mode 0 makes a switch visible, since the cases that find a database expect
        // 1 or 2.
        AppSettings settings = defaults(0);
        DatabaseLocation found;
        ASSERT_EQ(detectFromConfig(server.root(), settings, &store, found), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(found.connectionMode, c.mode);
        EXPECT_EQ(settings.connectionMode, c.mode);
        // canonicalPath gives an empty string for a path that doesn't exist, so on a file system
        // that minds letter case a folder reported as Mud2/DB fails when the disk has mud2/db. It
        // also drops the trailing separator, which is why that is checked apart.
        EXPECT_EQ(QDir(found.dbFolder).canonicalPath(), QDir(server.folder(c.folder)).canonicalPath());
        EXPECT_TRUE(found.dbFolder.endsWith(QDir::separator()));
        const QString stored = store.readString(keys::mainKey, c.mode == 1 ? keys::accessDbName : keys::sqliteDbName);
        EXPECT_EQ(stored, c.fileName);
    }
}

TEST(DatabaseLocatorTest, FixedPlacesAreProbedInTheOrderOfTheModeInForce)
{
    struct Case
    {
        const char *name;
        int storedMode;
        QStringList files;
        bool found;
        int mode;
        QString folder;
    };
    const QString px = QStringLiteral("Mud2/DB/StdItems.DB");
    const QString lite = QStringLiteral("Mud2/DB/GeeM2.db");
    const QString mdb = QStringLiteral("DB/HeroDB.mdb");
    // The same files give different answers by stored mode: with StdItems.DB, GeeM2.db and
    // HeroDB.mdb present, mode 0 picks Paradox and mode 1 picks Access. Without the mdb, mode 1
    // goes on to SQLite before Paradox.
    const Case cases[] = {
        {"paradox first in paradox mode", 0, {px, lite, mdb}, true, 0, QStringLiteral("Mud2/DB")},
        {"access, sqlite, paradox in access mode", 1, {px, lite}, true, 2, QStringLiteral("Mud2/DB")},
        {"access found in DB", 1, {px, lite, mdb}, true, 1, QStringLiteral("DB")},
        {"sqlite mode falls back to paradox", 2, {px}, true, 0, QStringLiteral("Mud2/DB")},
        {"paradox names in other letter case", 2, {QStringLiteral("mud2/db/magic.db")}, true, 0, QStringLiteral("mud2/db")},
        {"access directly in the version directory", 1, {QStringLiteral("HeroDB.mdb")}, true, 1, QString()},
        {"nothing there", 2, {QStringLiteral("Mud2/DB/readme.txt")}, false, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Server server;
        for (const QString &f : c.files)
            server.file(f);
        AppSettings settings = defaults(c.storedMode);
        DatabaseLocation found;
        // A null store is allowed here: the result then shows only in the settings and in found.
        ASSERT_EQ(detectDatabase(server.root(), settings, nullptr, found), c.found);
        // Checked for the failed search too, where the stored mode 2 must survive unchanged.
        EXPECT_EQ(settings.connectionMode, c.mode);
        if (c.found)
            EXPECT_EQ(QDir(found.dbFolder).canonicalPath(), QDir(server.folder(c.folder)).canonicalPath());
    }
}

TEST(DatabaseLocatorTest, CaptionNamesGameAndDatabase)
{
    const QString base = QStringLiteral("BASE");
    Server server;
    server.config(QStringLiteral("GameName=测试服\r\nHeroDBName=HeroDB\r\nAccessFileName=D:\\S\\DB\\Hero.mdb\r\n"));
    // The database part depends on the mode: 1 shows the file name cut from AccessFileName, 0
    // shows HeroDBName, and 2 falls back to the failure text because SqliteDBName is not set.
    EXPECT_EQ(serverCaption(base, server.root(), 1), QStringLiteral("BASE     版本名称：测试服     数据库名：Hero.mdb"));
    EXPECT_EQ(serverCaption(base, server.root(), 0), QStringLiteral("BASE     版本名称：测试服     数据库名：HeroDB"));
    EXPECT_EQ(serverCaption(base, server.root(), 2), QStringLiteral("BASE     版本名称：测试服     数据库名：获取失败"));

    // A directory without Config.ini still gets a caption, with failure texts in both places,
    // while a directory that doesn't exist leaves the base caption untouched.
    Server bare;
    EXPECT_EQ(serverCaption(base, bare.root(), 0), QStringLiteral("BASE     版本名称：获取名称失败     数据库名：获取失败"));
    EXPECT_EQ(serverCaption(base, bare.dir.filePath(QStringLiteral("nowhere")), 0), base);
}

TEST(ServerPathsTest, StripsTheDatabaseSubfolderWithExactLetters)
{
    EXPECT_EQ(stripDBSubfolder(QStringLiteral("D:\\MirServer\\Mud2\\DB\\")), QStringLiteral("D:\\MirServer\\"));
    EXPECT_EQ(stripDBSubfolder(QStringLiteral("D:\\MirServer\\mud2\\db\\")), QStringLiteral("D:\\MirServer\\mud2\\db\\"));
    EXPECT_EQ(fileNamePart(QStringLiteral("D:\\S\\DB\\Hero.mdb")), QStringLiteral("Hero.mdb"));
}

TEST(ConfigIniTest, ReadsOnlyItsSectionWithoutRegardToLetterCase)
{
    // The text sets several traps: a GameName in a foreign section, spaces around key and value, a
    // number with a trailing letter and a line behind a semicolon. 1x must give the default 0, and
    // the commented UseAccessDB=1 after it must not replace that.
    const ConfigIni ini = ConfigIni::parse(QStringLiteral(
        "[Other]\r\nGameName=no\r\n[gameconf]\r\ngamename = 一区 \r\nUseAccessDB=1x\r\nUseSqliteDB= 1\r\n;UseAccessDB=1\r\n"));
    EXPECT_EQ(ini.text(QStringLiteral("GameName")), QStringLiteral("一区"));
    EXPECT_EQ(ini.integer(QStringLiteral("UseAccessDB"), 0), 0);
    EXPECT_EQ(ini.integer(QStringLiteral("UseSqliteDB"), 0), 1);
    EXPECT_EQ(ini.text(QStringLiteral("HeroDBName"), QStringLiteral("d")), QStringLiteral("d"));
}
