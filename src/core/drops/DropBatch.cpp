// Drop files in bulk: an empty file for every monster without one, and one drop text for a list of monsters.
#include "drops/DropBatch.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "dataset/LongRun.h"
#include "drops/DropFolder.h"
#include "drops/DropText.h"
#include "journal/ChangeJournal.h"
#include "server/ConfigIni.h"
#include "server/ServerPaths.h"
#include "text/CodePage.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vellora {

QStringList excludedMonsterNames()
{
    return {QStringLiteral("练功师"),    QStringLiteral("弓箭守卫"),  QStringLiteral("弓箭手"),
            QStringLiteral("大刀卫士"),  QStringLiteral("带刀护卫"),  QStringLiteral("MainDoor"),
            QStringLiteral("LeftWall"),  QStringLiteral("RightWall"), QStringLiteral("CenterWall"),
            QStringLiteral("RightWall"), QStringLiteral("城门"),      QStringLiteral("左城墙"),
            QStringLiteral("中城墙"),    QStringLiteral("右城墙"),    QStringLiteral("卫士")};
}

QStringList castleDefenseNames(const QString &serverRoot)
{
    const QString path = findPathIgnoringCase(serverRoot, QStringLiteral("Mir200/Castle/0/SabukW.txt"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    const ConfigIni ini = ConfigIni::parse(readDropFile(path).text, QStringLiteral("Defense"));
    QStringList names;
    for (const char *key : {"MainDoorName", "LeftWallName", "CenterWallName", "RightWallName",
                            "Archer_1_Name", "Guard_1_Name"}) {
        const QString value = ini.text(QString::fromLatin1(key));
        if (!value.isEmpty())
            names << value;
    }
    return names;
}

QStringList nameColumnOf(const Dataset &monsters)
{
    const int field = monsters.requireField(QStringLiteral("Name"));
    QStringList names;
    if (!monsters.isFiltered() || monsters.filterText().trimmed().isEmpty()) {
        names.reserve(monsters.recordCount());
        for (int row = 0; row < monsters.recordCount(); ++row)
            names << monsters.text(row, field);
        return names;
    }
    // A search narrows the view; the table still holds the other monsters.
    TableStore *store = monsters.store();
    const int storeField = [&] {
        const FieldList fields = store->fields();
        for (int i = 0; i < int(fields.size()); ++i) {
            if (fields[i].name.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0)
                return i;
        }
        throw Error(QStringLiteral("数据表没有 Name 字段"));
    }();
    store->loadAll([&](qint64, RowValues &&values) {
        names << (storeField < values.size() && values[storeField].isValid() ? values[storeField].toString()
                                                                             : QString());
    });
    return names;
}

CreateMissingResult createMissingDropFiles(const QStringList &monsterNames, const QString &dbFolder,
                                           const CreateMissingOptions &options,
                                           const ProgressCallback &progress, CancelToken *cancel)
{
    QSet<QString> excluded;
    for (const QString &name : excludedMonsterNames())
        excluded.insert(name);
    for (const QString &name : castleDefenseNames(QDir::cleanPath(serverRootOf(dbFolder))))
        excluded.insert(name);

    QStringList names;
    names.reserve(monsterNames.size());
    for (const QString &name : monsterNames) {
        if (!excluded.contains(name))
            names << name;
    }

    DropFolder folder = DropFolder::ofDatabaseFolder(dbFolder);
    if (folder.path().isEmpty())
        folder.create(); // says there is no drop folder
    const auto refused = [&](const QString &name) {
        return !dropNameProblem(name).isEmpty() || (options.skipEquals && name.contains(u'=')) ||
               (options.skipDash && name.contains(u'-'));
    };
    // The files this run may make, so that the change journal records them as one change.
    QStringList planned;
    QSet<QString> seen;
    for (const QString &name : names) {
        if (cancel)
            cancel->throwIfCancelled();
        if (name.isEmpty() || seen.contains(name) || refused(name))
            continue;
        seen.insert(name);
        try {
            if (folder.findFile(name).isEmpty())
                planned << folder.newFilePath(name);
        } catch (const Error &) {
        }
    }
    seen.clear();
    // Nothing is written before this point: the folder is the first thing made.
    if (cancel)
        cancel->beginWriting();
    folder.create();
    CreateMissingResult result;
    const qint64 total = names.size();
    qint64 done = 0;
    recordFilesSave(dbFolder, planned, QStringLiteral("新建爆率文件 %1 个").arg(planned.size()), [&] {
        for (const QString &name : names) {
            if (progress && (done % 64 == 0))
                progress(done, total);
            ++done;
            if (name.isEmpty() || seen.contains(name))
                continue;
            seen.insert(name);
            if (refused(name)) {
                result.notCreated << name;
                continue;
            }
            try {
                if (!folder.findFile(name).isEmpty()) {
                    ++result.existing;
                    continue;
                }
                const QString path = folder.newFilePath(name);
                // A file of this name may have come since the listing was taken: never replace one.
                if (!createEmptyFile(path)) {
                    ++result.existing;
                    continue;
                }
                folder.noteCreated(path);
                ++result.created;
            } catch (const Error &) {
                // One name that fails does not stop the others; it is listed as not created.
                result.notCreated << name;
            }
        }
    });
    if (progress)
        progress(total, total);
    return result;
}

void writeNameList(const QString &path, const QStringList &names)
{
    QString text;
    for (const QString &name : names)
        text += name + QStringLiteral("\r\n");
    QByteArray bytes = encodeAnsi(text);
    if (decodeAnsi(bytes) != text)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    writeFileAtomic(path, bytes);
}

namespace {

// Writes the drop text into the file of one name; false when an existing file is left alone.
bool writeSameDrop(DropFolder &folder, const QString &name, const QStringList &dropLines, bool append)
{
    const QString existing = folder.findFile(name);
    DropText text;
    if (!existing.isEmpty()) {
        if (!append)
            return false;
        text = readDropFile(existing);
        if (dropLines.isEmpty())
            return true;
        // Appended lines start on a line of their own, even after a last line without a line end.
        const QString added = dropLines.join(u'\n');
        const bool wasEmpty = text.text.isEmpty() && text.lines().isEmpty();
        text.text = wasEmpty ? added : text.text + u'\n' + added;
    } else {
        text.path = folder.newFilePath(name);
        text.text = dropLines.join(u'\n');
    }
    writeDropFile(text); // refused text (a character the file's encoding cannot hold) throws first
    folder.noteCreated(text.path);
    return true;
}

} // namespace

SameDropsResult writeSameDrops(const QStringList &nameLines, const QString &dropText, bool append,
                               const QString &dbFolder, const ProgressCallback &progress, CancelToken *cancel)
{
    DropFolder folder = DropFolder::ofDatabaseFolder(dbFolder);
    if (folder.path().isEmpty())
        folder.create(); // says there is no drop folder
    const QStringList dropLines = textLines(dropText);
    // The files this run may make or append to, so that the change journal records them as one change.
    QStringList planned;
    for (const QString &name : nameLines) {
        if (cancel)
            cancel->throwIfCancelled();
        if (!dropNameProblem(name).isEmpty())
            continue;
        try {
            const QString existing = folder.findFile(name);
            const QString path =
                existing.isEmpty() ? folder.newFilePath(name) : (append ? existing : QString());
            if (!path.isEmpty() && !planned.contains(path))
                planned << path;
        } catch (const Error &) {
        }
    }
    // Nothing is written before this point: the folder is the first thing made.
    if (cancel)
        cancel->beginWriting();
    folder.create();
    SameDropsResult result;
    result.total = int(nameLines.size());
    qint64 done = 0;
    recordFilesSave(dbFolder, planned, QStringLiteral("相同爆率 %1 个文件").arg(planned.size()), [&] {
        for (const QString &name : nameLines) {
            if (progress)
                progress(done, result.total);
            ++done;
            if (!dropNameProblem(name).isEmpty()) {
                result.failed << name;
                continue;
            }
            // A name whose file cannot be read or written (a link, an unreadable file, a full disk) fails
            // that name only; the others are still written and counted.
            try {
                if (writeSameDrop(folder, name, dropLines, append))
                    ++result.written;
                else
                    ++result.unchanged;
            } catch (const Error &) {
                result.failed << name;
            }
        }
    });
    if (progress)
        progress(result.total, result.total);
    return result;
}

} // namespace vellora
