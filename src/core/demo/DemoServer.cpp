// A small demo server folder made from data of our own, so the editor can be tried without a server.
#include "demo/DemoServer.h"

#include "common/Error.h"
#include "text/CodePage.h"

#include <QDir>
#include <QSaveFile>

namespace vellora {

namespace {

void writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path)));
}

} // namespace

void createDemoServer(const QString &versionDir)
{
    QDir root(versionDir);
    if (!root.mkpath(QStringLiteral("Mud2/DB")) || !root.mkpath(QStringLiteral("Mir200/Envir/MonItems")))
        throw Error(QStringLiteral("无法创建演示服务端目录：%1").arg(QDir::toNativeSeparators(versionDir)));

    // The server's own configuration, as a Windows server keeps it: GBK text, CR LF.
    const QString config = QStringLiteral(
        "[GameConf]\r\n"
        "GameName=薇洛拉演示服\r\n"
        "GameDirectory=D:\\MirServer\\\r\n"
        "HeroDBName=HeroDB\r\n"
        "UseAccessDB=0\r\n"
        "AccessFileName=D:\\MirServer\\Mud2\\DB\\HeroDB.mdb\r\n"
        "UseSqliteDB=0\r\n"
        "SqliteDBName=D:\\MirServer\\Mud2\\DB\\GeeM2.db\r\n");
    writeFileAtomically(root.filePath(QStringLiteral("Config.ini")), encodeAnsi(config));
}

} // namespace vellora
