// A small demo server folder made from data of our own, so the editor can be tried without a server.
#include "demo/DemoServer.h"

#include "common/Error.h"
#include "demo/DemoData.h"
#include "store/ParadoxTableStore.h"
#include "store/SqliteTableStore.h"
#include "text/CodePage.h"
#include "text/FileWrite.h"

#include <filesystem>
#include <memory>
#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <sqlite3.h>

namespace vellora {

namespace {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    writeFileAtomic(path, bytes);
}

// An SQLite database being built; closes itself.
class SqliteWriter
{
public:
    explicit SqliteWriter(const QString &path) : m_path(path)
    {
        const QByteArray name = path.toUtf8();
        if (sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK)
            fail(QStringLiteral("open"));
    }
    ~SqliteWriter() { sqlite3_close(m_db); }
    SqliteWriter(const SqliteWriter &) = delete;
    SqliteWriter &operator=(const SqliteWriter &) = delete;

    void exec(const QString &sql)
    {
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(sql.left(40));
    }

    // The table as a GEE server declares it ("Idx" INTEGER, "Name" TEXT(30), ...) with its rows.
    void writeTable(const DemoTable &table)
    {
        QStringList columns;
        QStringList marks;
        for (const FieldDef &field : table.fields) {
            columns.append(SqliteTableStore::quoteIdentifier(field.name) + u' ' + demoSqliteType(field));
            marks.append(QStringLiteral("?"));
        }
        const QString name = SqliteTableStore::quoteIdentifier(table.name);
        exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns.join(QStringLiteral(", "))));

        const QByteArray insert =
            QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, marks.join(u',')).toUtf8();
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, insert.constData(), -1, &statement, nullptr) != SQLITE_OK)
            fail(QStringLiteral("prepare"));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(statement, sqlite3_finalize);
        for (const RowValues &row : table.rows) {
            for (int i = 0; i < row.size(); ++i) {
                const QVariant &value = row[i];
                if (value.typeId() == QMetaType::QString) {
                    const QByteArray text = value.toString().toUtf8();
                    sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
                } else {
                    sqlite3_bind_int64(statement, i + 1, value.toLongLong());
                }
            }
            if (sqlite3_step(statement) != SQLITE_DONE)
                fail(QStringLiteral("insert into %1").arg(table.name));
            sqlite3_reset(statement);
        }
    }

private:
    [[noreturn]] void fail(const QString &what)
    {
        throw Error(
            QStringLiteral("Cannot write the demo database %1 (%2): %3")
                .arg(QDir::toNativeSeparators(m_path), what, QString::fromUtf8(sqlite3_errmsg(m_db))));
    }

    QString m_path;
    sqlite3 *m_db = nullptr;
};

// Builds the SQLite database beside its place and moves it there in one step, so that an editor with
// the old file open never sees half a database.
void writeSqliteDatabase(const QString &path)
{
    QTemporaryFile building(path + QStringLiteral(".XXXXXX"));
    if (!building.open())
        throw Error(QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path)));
    building.close();
    {
        SqliteWriter writer(building.fileName());
        writer.exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3; ++i)
            writer.writeTable(demoTable(i));
        writer.exec(QStringLiteral("COMMIT"));
    }
    std::error_code error;
    std::filesystem::rename(building.fileName().toStdU16String(), path.toStdU16String(), error);
    if (error)
        throw Error(QStringLiteral("Cannot create file %1: %2")
                        .arg(QDir::toNativeSeparators(path), QString::fromStdString(error.message())));
    building.setAutoRemove(false);
    // A temporary file is made for its owner alone; the database is an ordinary file of the folder.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                                    QFile::ReadGroup | QFile::ReadOther);
}

// Server text files: the ANSI code page (GBK), CR LF after every line.
QByteArray serverText(const QStringList &lines)
{
    return encodeAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

} // namespace

QString dropFileNameFor(const QString &monsterName)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name = monsterName;
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c == QChar(0x7F) || forbidden.contains(c))
            c = u'_';
    }
    // Windows drops trailing dots and blanks; leading dots would make "." or ".." or a hidden file.
    while (!name.isEmpty() && (name.front() == u'.' || name.front() == u' '))
        name.remove(0, 1);
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' '))
        name.chop(1);
    if (name.isEmpty())
        throw Error(QStringLiteral("The monster name \"%1\" cannot name a drop file").arg(monsterName));
    return name + QStringLiteral(".txt");
}

void createDemoServer(const QString &versionDir)
{
    QDir root(versionDir);
    if (!root.mkpath(QStringLiteral("Mud2/DB")) || !root.mkpath(QStringLiteral("Mir200/Envir/MonItems"))
        || !root.mkpath(QStringLiteral("Mir200/Envir/Market_Def")))
        throw Error(QStringLiteral("无法创建演示服务端目录：%1").arg(QDir::toNativeSeparators(versionDir)));
    const QDir dbFolder(root.filePath(QStringLiteral("Mud2/DB")));
    const QDir dropFolder(root.filePath(QStringLiteral("Mir200/Envir/MonItems")));

    writeSqliteDatabase(dbFolder.filePath(QStringLiteral("GeeM2.db")));
    for (int i = 0; i < 3; ++i) {
        const DemoTable table = demoTable(i);
        createParadoxTable(dbFolder.filePath(table.paradoxFile), table.fields, table.rows, 936);
    }
    for (const DemoDropList &drop : demoDropLists())
        writeFileAtomically(dropFolder.filePath(dropFileNameFor(drop.monster)), serverText(drop.lines));

    // The item script file, so that the trigger editor has sections to show.
    const QStringList script = {
        QStringLiteral(";双击触发物品的脚本"),
        QStringLiteral("[@StdModeFunc1]"),
        QStringLiteral("{"),
        QStringLiteral("#IF"),
        QStringLiteral("CHECKLEVEL 10"),
        QStringLiteral("#ACT"),
        QStringLiteral("GIVE 金创药(小) 5"),
        QStringLiteral("SENDMSG 6 获得金创药(小)5个"),
        QStringLiteral("#ELSEACT"),
        QStringLiteral("SENDMSG 6 等级不足10级"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("[@StdModeFunc2]"),
        QStringLiteral("{"),
        QStringLiteral("#ACT"),
        QStringLiteral("CHANGEEXP + 10000"),
        QStringLiteral("SENDMSG 6 获得经验10000"),
        QStringLiteral("}"),
    };
    writeFileAtomically(root.filePath(QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt")),
                        serverText(script));

    // The server's own configuration, as a Windows server keeps it: GBK text, CR LF, and the SQLite
    // database named by its path on the server machine.
    const QStringList config = {
        QStringLiteral("[GameConf]"),
        QStringLiteral("GameName=薇洛拉演示服"),
        QStringLiteral("GameDirectory=D:\\MirServer\\"),
        QStringLiteral("HeroDBName=HeroDB"),
        QStringLiteral("UseAccessDB=0"),
        QStringLiteral("AccessFileName=D:\\MirServer\\Mud2\\DB\\HeroDB.mdb"),
        QStringLiteral("UseSqliteDB=1"),
        QStringLiteral("SqliteDBName=D:\\MirServer\\Mud2\\DB\\GeeM2.db"),
    };
    writeFileAtomically(root.filePath(QStringLiteral("Config.ini")), serverText(config));
}

} // namespace vellora
