// Telling a running game server to reload a table: commands, window titles, and the console interface.
#pragma once

#include <memory>
#include <QList>
#include <QString>

namespace vellora {

// The server's menu command that reloads a table: 4 items, 6 monsters, 5 skills; 0 for another index.
int reloadCommandNumber(int table);

// What the editor looks for in one engine edition. The server window is titled with the game name,
// a space and the edition's mark ("测试服 [无限版]"); its console is titled with the edition's prefix,
// the game name and the game folder in brackets ("GeeM2引擎控制台-测试服 [D:\MirServer\]").
struct ServerWindowTitles
{
    QString searchPattern;
    QString consoleTitle;
};

struct ServerEdition
{
    QString mark;          // "[无限版]", "[商业版]"
    QString consolePrefix; // "GeeM2引擎控制台-", "GameOfMir引擎控制台 "
};

// The editions in the order they are tried: GEE, then GOM.
const QList<ServerEdition> &serverEditions();
ServerWindowTitles serverWindowTitles(const ServerEdition &edition, const QString &gameName,
                                      const QString &gameDirectory);
// The titles of both editions for a version folder, from its Config.ini (GameName, GameDirectory;
// both empty when absent). A folder holding the database sub-path (…\Mud2\DB\) stands for its version
// folder.
QList<ServerWindowTitles> serverWindowTitlesFor(const QString &versionDir);
// The version folder a directory box stands for: the database sub-path (Mud2\DB\, in any letter case and
// with either separator) taken out, as the box may hold the database folder.
QString versionFolderOf(const QString &dir);
// The program the server of a version folder runs: VERSIONDIR\Mir200\M2Server.exe, native separators.
QString serverProgramPath(const QString &versionDir);

// The way to a running server's window.
class ServerConsole
{
public:
    virtual ~ServerConsole() = default;
    // False where no server window can be reached (any system but Windows).
    virtual bool canSend() const = 0;
    // Finds the server window of one edition and posts it the command; true when it was posted.
    // The server's own process (running `serverProgram`) is preferred; see the Windows search.
    virtual bool sendCommand(const ServerWindowTitles &titles, const QString &serverProgram, int command) = 0;
};

// The console of this system: window messages on Windows; elsewhere one that cannot send.
std::unique_ptr<ServerConsole> systemServerConsole();

// What one reload achieved.
enum class ReloadOutcome
{
    Sent,        // the command was posted to the server window
    NotFound,    // no server window of either edition
    CannotSend,  // this system has no way to a server window; the edits were written
    ApplyFailed, // the table's edits could not be written; nothing was sent
};

// Sends the reload command of `table` to the server of `versionDir`, trying the editions in order.
// The caller has written the table's edits before. NotFound or Sent; CannotSend off Windows.
ReloadOutcome sendReloadCommand(ServerConsole &console, const QString &versionDir, int table);

// The texts the editor shows for a reload.
QString reloadFailureText();          // the server window was not found
QString reloadFailureCaption();       // "加载M2数据库失败！"
QString reloadSuccessText(int table); // "加载物品数据库成功！" …
QString reloadNeedsWindowsText();     // off Windows: the edits are saved, the command cannot go
QString reloadApplyFailedText(const QString &tableCaption, const QString &reason);

} // namespace vellora
