// Telling a running game server to reload a table: commands, window titles, and the console interface.
#include "server/ServerConsole.h"

#include "server/ConfigIni.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include "server/WindowsServerConsole_win.h"
#endif

namespace vellora {

// Gathers what is needed to find a running server's window, sends it the reload command and
// supplies the texts for the outcome. sendReloadCommand takes the command number from the table
// index, the program path and window titles from the version folder, and offers them to the
// ServerConsole edition by edition until one accepts. Table indexes 0, 1 and 2 mean items,
// monsters and skills throughout, but their commands are 4, 6 and 5, so the number cannot be
// computed from the index.
int reloadCommandNumber(int table)
{
    switch (table) {
    case 0:
        return 4;
    case 1:
        return 6;
    case 2:
        return 5;
    default:
        return 0;
    }
}

const QList<ServerEdition> &serverEditions()
{
    static const QList<ServerEdition> editions = {
        {QStringLiteral("[无限版]"), QStringLiteral("GeeM2引擎控制台-")},
        {QStringLiteral("[商业版]"), QStringLiteral("GameOfMir引擎控制台 ")},
    };
    return editions;
}

ServerWindowTitles serverWindowTitles(const ServerEdition &edition, const QString &gameName,
                                      const QString &gameDirectory)
{
    return {gameName + u' ' + edition.mark,
            edition.consolePrefix + gameName + QStringLiteral(" [") + gameDirectory + u']'};
}

QList<ServerWindowTitles> serverWindowTitlesFor(const QString &versionDir)
{
    // Config.ini lies in the version folder, so a database folder is reduced to it first. One load
    // serves both editions, which differ just in their fixed texts.
    const ConfigIni config = ConfigIni::load(versionFolderOf(versionDir));
    const QString gameName = config.text(QStringLiteral("GameName"));
    const QString gameDirectory = config.text(QStringLiteral("GameDirectory"));
    QList<ServerWindowTitles> titles;
    for (const ServerEdition &edition : serverEditions())
        titles.append(serverWindowTitles(edition, gameName, gameDirectory));
    return titles;
}

QString versionFolderOf(const QString &dir)
{
    // Compared in the Windows spelling, where the sub-path is written with backslashes.
    QString text = dir;
    text.replace(u'/', u'\\');
    // The closing group demands a separator or the end, so "Mud2\DBOld" is left alone.
    // "D:/MirServer/Mud2/DB" becomes "D:\MirServer\" on Windows.
    static const QRegularExpression subPath(QStringLiteral("Mud2\\\\DB(\\\\|$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    text.remove(subPath);
#ifndef Q_OS_WIN
    // Off Windows a backslash is no separator, so the file calls that receive this path need
    // slashes.
    text.replace(u'\\', u'/');
#endif
    return text;
}

QString serverProgramPath(const QString &versionDir)
{
    const QString dir = versionFolderOf(versionDir);
    // Blank text names no version folder, so no program path is built from the fixed suffix.
    if (dir.trimmed().isEmpty())
        return {};
    // The folder may already end in a separator; cleanPath collapses the doubled one before the
    // native form is made.
    return QDir::toNativeSeparators(
        QDir::cleanPath(QFileInfo(dir).absoluteFilePath() + QStringLiteral("/Mir200/M2Server.exe")));
}

namespace {

// Off Windows there is no server window to reach.
class NoServerConsole final : public ServerConsole
{
public:
    bool canSend() const override { return false; }
    bool sendCommand(const ServerWindowTitles &, const QString &, int) override { return false; }
};

} // namespace

std::unique_ptr<ServerConsole> systemServerConsole()
{
#ifdef Q_OS_WIN
    return std::make_unique<WindowsServerConsole>();
#else
    return std::make_unique<NoServerConsole>();
#endif
}

ReloadOutcome sendReloadCommand(ServerConsole &console, const QString &versionDir, int table)
{
    // Asked first, so that Config.ini is not read where no command can be sent.
    if (!console.canSend())
        return ReloadOutcome::CannotSend;
    const int command = reloadCommandNumber(table);
    const QString program = serverProgramPath(versionDir);
    // Stops at the first edition that accepts, so one reload posts to at most one edition's
    // window. The order of serverEditions decides which goes first.
    for (const ServerWindowTitles &titles : serverWindowTitlesFor(versionDir)) {
        if (console.sendCommand(titles, program, command))
            return ReloadOutcome::Sent;
    }
    return ReloadOutcome::NotFound;
}

QString reloadFailureText()
{
    return QStringLiteral(
        "失败原因: 1、M2未启动，无法加载！\r\n                 2、BDE数据库不支持非选择的目录中的数据库！\r\n"
        "                 3、暂不支持当前引擎，请联系作者提交引擎类型！");
}

QString reloadFailureCaption()
{
    return QStringLiteral("加载M2数据库失败！");
}

QString reloadSuccessText(int table)
{
    // Indexed by table, so the order must stay items, monsters, skills.
    static const QString texts[3] = {QStringLiteral("加载物品数据库成功！"),
                                     QStringLiteral("加载怪物数据库成功！"),
                                     QStringLiteral("加载技能数据库成功！")};
    // The range test guards the array; another index gives an empty text.
    return table >= 0 && table < 3 ? texts[table] : QString();
}

QString reloadNeedsWindowsText()
{
    return QStringLiteral("修改已保存到数据库。\r\n通知M2重新加载数据库的命令只能在Windows上发送，"
                          "请在M2中手动加载。");
}

QString reloadApplyFailedText(const QString &tableCaption, const QString &reason)
{
    return QStringLiteral("%1的修改未能保存，未通知M2加载：\r\n%2").arg(tableCaption, reason);
}

} // namespace vellora
