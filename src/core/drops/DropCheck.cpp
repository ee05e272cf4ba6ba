// The drop-file check: drop lines naming items the item table lacks, monsters without a drop file,
// and drop files of no monster; drop-file lines read the way servers read them.
#include "drops/DropCheck.h"

#include "common/Error.h"
#include "drops/DropFolder.h"
#include "drops/DropText.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>

namespace vellora {

namespace {

// A rate is digits, one slash, digits. The slash position is tested first, so a missing slash
// (-1), "/5" and "5/" fail at once; in "1/2/3" the second slash is neither the first one nor a
// digit and fails in the loop. The numbers are not converted, so their size does not matter.
bool isRate(const QString &word)
{
    const qsizetype slash = word.indexOf(u'/');
    if (slash <= 0 || slash == word.size() - 1)
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (i != slash && !(word[i] >= u'0' && word[i] <= u'9'))
            return false;
    }
    return true;
}

bool isCount(const QString &word)
{
    // A count, or a range of counts some engines accept ("10-20").
    static const QRegularExpression count(QStringLiteral("^[0-9]+(-[0-9]+)?$"));
    return count.match(word).hasMatch();
}

} // namespace

// The tests run from the most specific form to the general item form, and the first that fits
// decides the kind. "1/10 Sword 2;x" is cut to "1/10 Sword 2", gives three words and becomes an
// Item named Sword.
DropLine parseDropLine(const QString &line)
{
    QString body = line;
    const qsizetype comment = body.indexOf(u';');
    const bool hasComment = comment >= 0;
    // Cutting the comment off first lets a line with both data and a comment be judged by its data
    // alone. Only when no words remain does hasComment tell Comment from Blank.
    if (hasComment)
        body.truncate(comment);
    // U+3000, the ideographic space, separates words just as a blank or tab does, and a run of
    // them counts as one separator.
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{3000}]+"));
    const QStringList words = body.split(blanks, Qt::SkipEmptyParts);
    DropLine result;
    if (words.isEmpty()) {
        result.kind = hasComment ? DropLine::Kind::Comment : DropLine::Kind::Blank;
        return result;
    }
    if (words.size() == 1 && (words[0] == QStringLiteral("(") || words[0] == QStringLiteral(")"))) {
        result.kind = DropLine::Kind::Bracket;
        return result;
    }
    // A line whose first word is #CHILD is settled here and never tried as an item: "#CHILD 1/5
    // random" opens a group, while "#CHILD 1/5 x" is unreadable.
    if (words[0].compare(QStringLiteral("#CHILD"), Qt::CaseInsensitive) == 0) {
        const bool readable =
            words.size() >= 2 && words.size() <= 3 && isRate(words[1]) &&
            (words.size() == 2 || words[2].compare(QStringLiteral("RANDOM"), Qt::CaseInsensitive) == 0);
        result.kind = readable ? DropLine::Kind::GroupOpen : DropLine::Kind::Unreadable;
        return result;
    }
    // The size test comes before words[2] is read, because a two-word line has no count. An item
    // name is a single word, so "1/10 Big Sword" is unreadable: "Sword" stands where the count
    // belongs.
    if ((words.size() == 2 || words.size() == 3) && isRate(words[0]) &&
        (words.size() == 2 || isCount(words[2]))) {
        result.item = words[1];
        // Money has its own kind so that checkDropFiles does not look the name up in the item
        // table.
        result.kind = result.item == QStringLiteral("金币") ? DropLine::Kind::Money : DropLine::Kind::Item;
        return result;
    }
    result.kind = DropLine::Kind::Unreadable;
    return result;
}

// The monsters are matched against the folder listing first, which yields the NoFile findings and
// the set of files that belong to a monster. The files are then read one by one, so NoFile
// findings come before those about files.
QList<DropFinding> checkDropFiles(const QStringList &monsterNames, const QStringList &itemNames,
                                  const QString &dbFolder, const ProgressCallback &progress)
{
    const DropFolder folder = DropFolder::ofDatabaseFolder(dbFolder);
    if (!folder.exists())
        throw Error(QStringLiteral("找不到爆率文件夹：%1").arg(QDir::toNativeSeparators(folder.path())));

    // Servers look item names up without regard to letter case.
    QSet<QString> items;
    items.reserve(itemNames.size());
    for (const QString &name : itemNames)
        items.insert(name.toCaseFolded());

    const QStringList files = folder.fileNames();
    QSet<QString> fileByFoldedName;
    fileByFoldedName.reserve(files.size());
    for (const QString &file : files)
        fileByFoldedName.insert(file.toCaseFolded());

    QList<DropFinding> findings;
    QSet<QString> monsterFiles;
    // Repeats are recognised by exact spelling. Two names differing only in letter case are both
    // checked, and both lead to the same folded file name.
    QSet<QString> seenMonsters;
    for (const QString &name : monsterNames) {
        if (name.isEmpty() || seenMonsters.contains(name))
            continue;
        seenMonsters.insert(name);
        const QString folded = (name + QStringLiteral(".txt")).toCaseFolded();
        // A name that cannot be a file name counts as having no file, even if the listing holds a
        // match; that file is then reported as NoMonster too.
        if (dropNameProblem(name).isEmpty() && fileByFoldedName.contains(folded))
            monsterFiles.insert(folded);
        else
            findings.append({DropFinding::Kind::NoFile, {}, 0, name});
    }

    const qint64 total = files.size();
    qint64 done = 0;
    const QDir dir(folder.path());
    for (const QString &file : files) {
        if (progress && done % 32 == 0)
            progress(done, total);
        ++done;
        // A file without a monster is still read below, so its lines can add findings of their
        // own.
        if (!monsterFiles.contains(file.toCaseFolded()))
            findings.append({DropFinding::Kind::NoMonster, file, 0, {}});
        DropText text;
        try {
            text = readDropFile(dir.filePath(file));
        } catch (const Error &) {
            findings.append({DropFinding::Kind::Unreadable, file, 0, {}});
            continue;
        }
        const QStringList lines = text.lines();
        for (int i = 0; i < lines.size(); ++i) {
            const DropLine line = parseDropLine(lines[i]);
            if (line.kind == DropLine::Kind::Item && !items.contains(line.item.toCaseFolded()))
                findings.append({DropFinding::Kind::MissingItem, file, i + 1, line.item});
            else if (line.kind == DropLine::Kind::Unreadable)
                findings.append({DropFinding::Kind::Unreadable, file, i + 1, lines[i].trimmed()});
        }
    }
    if (progress)
        progress(total, total);
    return findings;
}

// Each kind prints only the fields it fills, so the number of columns depends on the first word.
// Names go through escapedName, as a raw tab or line end would break the columns or split the
// finding.
QString findingLine(const DropFinding &finding)
{
    const QString tab = QStringLiteral("\t");
    switch (finding.kind) {
    case DropFinding::Kind::MissingItem:
        return QStringLiteral("missing-item") + tab + escapedName(finding.file) + tab +
               QString::number(finding.line) + tab + escapedName(finding.text);
    case DropFinding::Kind::Unreadable:
        return QStringLiteral("unreadable") + tab + escapedName(finding.file) + tab +
               QString::number(finding.line) + tab + escapedName(finding.text);
    case DropFinding::Kind::NoFile:
        return QStringLiteral("no-file") + tab + escapedName(finding.text);
    case DropFinding::Kind::NoMonster:
        return QStringLiteral("no-monster") + tab + escapedName(finding.file);
    }
    return {};
}

} // namespace vellora
