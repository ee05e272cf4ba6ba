// What the row commands (copy-rows, paste-rows, fill, renumber) share: flags, the mode and table of a
// source, the backup source, and reading row texts.
#include "RowCommandSupport.h"

#include "database/Database.h"
#include "dataset/Dataset.h"

#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace vellora::cli {

// The list is scanned in place and each hit is erased, so later parsing sees only what remains. A
// second occurrence is refused by remembering the first in `found`.
bool takeFlag(QStringList &args, const QString &name)
{
    const QString flag = QStringLiteral("--") + name;
    bool found = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--"))
            break;
        if (args[i] == flag) {
            if (found)
                throw UsageError(QStringLiteral("option %1 given twice").arg(flag));
            found = true;
            // Removing an element moves the next one into its place, so the index steps back as
            // well. With the flag at 2, the old element 3 moves to 2, i drops to 1, and the loop's
            // ++i returns to 2.
            args.removeAt(i--);
        } else if (args[i].startsWith(flag + u'=')) {
            throw UsageError(QStringLiteral("option %1 takes no value").arg(flag));
        }
    }
    return found;
}

int connectionModeOf(const OpenedSource &source)
{
    switch (source.kind()) {
    case SourceKind::VersionDirectory:
        return source.location().connectionMode;
    case SourceKind::AccessDatabase:
        return 1;
    case SourceKind::SqliteDatabase:
        return 2;
    case SourceKind::ParadoxTable:
        // A single Paradox table leaves the switch and gets mode 0, beside 1 for Access and 2 for
        // SQLite.
        break;
    }
    return 0;
}

PasteTarget pasteTargetOf(const OpenedSource &source, const Dataset &table)
{
    PasteTarget target;
    target.connectionMode = connectionModeOf(source);
    // With a database open, the item table is known by address: it is the very object at index 0.
    // The caller must therefore pass the Dataset it got from this source, since a copy would not
    // match. Without a database only the name can tell.
    if (source.database()) {
        target.itemTable = &source.database()->table(0) == &table;
    } else {
        const QStringList itemNames = {source.settings().itemTable, QStringLiteral("StdItems"),
                                       QStringLiteral("Item")};
        target.itemTable = itemNames.contains(table.tableName(), Qt::CaseInsensitive);
    }
    return target;
}

BackupSource backupSourceOf(const OpenedSource &source)
{
    BackupSource what;
    what.connectionMode = connectionModeOf(source);
    const AppSettings &settings = source.settings();
    if (source.kind() == SourceKind::VersionDirectory) {
        what.dbFolder = source.location().dbFolder;
        what.paradoxTables = {settings.itemTable, settings.monsterTable, settings.magicTable};
        what.accessDbName = settings.accessDbName;
        what.sqliteDbName = settings.sqliteDbName;
        return what;
    }
    // For a lone file the folder and name come from its path: /data/Items.DB gives the folder
    // /data and the table "Items", while an Access or SQLite file keeps its extension in the name.
    const QFileInfo file(source.path());
    what.dbFolder = file.absolutePath();
    if (source.kind() == SourceKind::ParadoxTable)
        what.paradoxTables = {file.completeBaseName()};
    else if (source.kind() == SourceKind::AccessDatabase)
        what.accessDbName = file.fileName();
    else
        what.sqliteDbName = file.fileName();
    return what;
}

BackupResult makeSortBackup(const BackupSource &what)
{
    const BackupResult result = makeBackup(BackupKind::Sort, what);
    if (!result.ok())
        throw Error(QStringLiteral("备份没有完成（%1），数据表未改动")
                        .arg(result.failures().join(QStringLiteral("；"))));
    return result;
}

QString readInputText(const QString &path)
{
    QFile file;
    bool opened = false;
    if (path.isEmpty())
        opened = file.open(stdin, QIODevice::ReadOnly);
    else {
        file.setFileName(path);
        opened = file.open(QIODevice::ReadOnly);
    }
    const QString shown = path.isEmpty() ? QStringLiteral("standard input") : QDir::toNativeSeparators(path);
    if (!opened)
        throw Error(QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so the error state is checked afterwards;
    // otherwise a cut-off text would pass for the whole input.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Cannot read %1: %2").arg(shown, file.errorString()));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when the result is converted to QString, so hasError below means
    // something only after this assignment.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw Error(QStringLiteral("%1 is not UTF-8 text").arg(shown));
    return text;
}

} // namespace vellora::cli
