// The drop folder of a server (Mir200\Envir\MonItems) and how a monster name becomes a drop file in it,
// found without regard to letter case and never outside the folder.
#pragma once

#include <QHash>
#include <QString>

namespace vellora {

// The server folder of a database folder: the database folder with every "Mud2\DB\" taken out
// (letter case ignored, separators either way). "D:\MirServer\Mud2\DB\" gives "D:\MirServer\".
QString serverRootOf(const QString &dbFolder);

// Why a monster name cannot name a drop file, or an empty text when it can. A name is refused when it
// is empty, holds a character of \ / : * < > ? " | or a control character (tab, line end …), holds
// "..", names a device (CON, PRN, AUX, NUL, COM1…COM9, LPT1…LPT9, also with an extension), or makes
// a file name too long. Such a name never creates, reads or writes a file.
QString dropNameProblem(const QString &monsterName);
// The message shown for a name that cannot be used.
QString unusableNameMessage(const QString &monsterName, const QString &problem);
// A name on one line: tab, CR and LF shown as \t, \r, \n.
QString escapedName(const QString &name);

class DropFolder
{
public:
    // The folder of `path` (it need not exist yet).
    explicit DropFolder(const QString &path = {});
    // The drop folder of the server whose database is in `dbFolder`: its Mir200\Envir\MonItems,
    // each part found without regard to letter case where it exists.
    static DropFolder ofDatabaseFolder(const QString &dbFolder);

    QString path() const { return m_path; }
    bool exists() const;
    // Creates the folder and its missing parents (parents that exist in another letter case are
    // used as they are). Throws Error when it cannot.
    void create();

    // The existing drop file of a monster: "NAME.txt" as written, else a file whose name differs only
    // in letter case. Empty when there is none. Throws Error for a name dropNameProblem refuses.
    QString findFile(const QString &monsterName) const;
    // Where a new drop file of the monster goes. Throws Error for a name dropNameProblem refuses.
    QString newFilePath(const QString &monsterName) const;
    // The name of every drop file (*.txt in any letter case, regular files) in the folder.
    QStringList fileNames() const;
    // Forgets the folder listing taken for letter-case look-ups (after files were made elsewhere).
    void forgetListing() { m_listed = false; }
    // Adds a file this program has just made to the listing.
    void noteCreated(const QString &filePath);

private:
    void requireUsable(const QString &monsterName) const;
    void list() const;

    QString m_path;
    mutable bool m_listed = false;
    mutable QHash<QString, QString> m_byFoldedName; // case-folded file name -> file name
};

} // namespace vellora
