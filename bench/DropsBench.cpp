// The drop-file figures: creating missing drop files for 15 000 monsters, and the drop-file check over
// 5 000 drop files against a 20 000-row item table, each beside a bare loop over the same files.
#include "DropsBench.h"

#include "drops/DropBatch.h"
#include "drops/DropCheck.h"
#include "Measure.h"
#include "text/CodePage.h"

#include <cstdio>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <vector>

namespace vellora::bench {

namespace {

// kDropFiles is below kMonsters on purpose of the figure: the first 5 000 monsters get a file,
// which leaves 10 000 to be created. kTargetMs applies to creating and to checking separately.
constexpr int kMonsters = 15000;
constexpr int kDropFiles = 5000;
constexpr int kItems = 20000;
constexpr double kTargetMs = 2000;

// The name doubles as the file name without ".txt", so makeServer, bareCreate and the monster list
// all have to take it from here.
QString monsterName(int i)
{
    return QStringLiteral("怪物%1号").arg(i);
}

QString itemName(int i)
{
    return QStringLiteral("物品%1").arg(i);
}

// A server folder whose first kDropFiles monsters have a drop file of about 20 lines (GBK, CR LF),
// some naming items the table lacks.
QString makeServer(const QString &folder)
{
    // Removes the whole folder first, so files created by an earlier figure cannot remain. The
    // path passed in has to be one that may be deleted.
    QDir(folder).removeRecursively();
    const QString drops = folder + QStringLiteral("/Mir200/Envir/MonItems");
    QDir().mkpath(drops);
    QDir().mkpath(folder + QStringLiteral("/Mud2/DB"));
    for (int m = 0; m < kDropFiles; ++m) {
        QString text = QStringLiteral(";%1的爆率\r\n").arg(monsterName(m));
        for (int line = 0; line < 16; ++line)
            text += QStringLiteral("1/%1 %2\r\n")
                        .arg(10 + line)
                        .arg(itemName((m * 7 + line * 13) % (kItems + 50)));
        // The nested entry always names an existing item, since m stays below kItems.
        text += QStringLiteral("#CHILD 1/5 RANDOM\r\n(\r\n1/2 %1\r\n)\r\n1/2 金币 100\r\n")
                    .arg(itemName(m % kItems));
        QFile file(drops + u'/' + monsterName(m) + QStringLiteral(".txt"));
        if (file.open(QIODevice::WriteOnly))
            file.write(encodeAnsi(text));
    }
    // Returns the database folder, not the server root; the drop folder is found from it by going
    // up two levels.
    return folder + QStringLiteral("/Mud2/DB/");
}

// The bare work of each figure: list the folder and create each missing file / read each file.
double bareCreate(const QString &dbFolder, const QStringList &monsters)
{
    // cleanPath resolves the "../..": from <folder>/Mud2/DB/ it arrives at
    // <folder>/Mir200/Envir/MonItems, where makeServer put the files.
    const QString drops = QDir::cleanPath(dbFolder + QStringLiteral("../../Mir200/Envir/MonItems"));
    const Clock::time_point start = Clock::now();
    const QStringList existing = QDir(drops).entryList(QDir::Files);
    // A set makes each of the 15 000 lookups quick; searching the list would compare against up to
    // 5 000 names every time.
    QSet<QString> have(existing.begin(), existing.end());
    for (const QString &name : monsters) {
        const QString file = name + QStringLiteral(".txt");
        if (have.contains(file))
            continue;
        QFile out(drops + u'/' + file);
        // NewOnly creates an empty file and refuses one that already exists; the file is closed
        // when out leaves scope.
        out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
    return msSince(start);
}

double bareRead(const QString &dbFolder)
{
    const QString drops = QDir::cleanPath(dbFolder + QStringLiteral("../../Mir200/Envir/MonItems"));
    const Clock::time_point start = Clock::now();
    qint64 bytes = 0;
    for (const QString &name : QDir(drops).entryList(QDir::Files)) {
        QFile file(drops + u'/' + name);
        if (file.open(QIODevice::ReadOnly))
            bytes += decodeAnsi(file.readAll()).size();
    }
    // Using the sum keeps the decoding from being work without a result; the sizes added are not
    // negative, so nothing is printed.
    if (bytes < 0)
        std::printf("?");
    return msSince(start);
}

} // namespace

// The return value is true only if both medians are below the target; the ratios to the bare loops
// are printed but do not count.
bool runDropFigures(const QString &folder, int repeats)
{
    QStringList monsters;
    for (int i = 0; i < kMonsters; ++i)
        monsters << monsterName(i);
    QStringList items;
    for (int i = 0; i < kItems; ++i)
        items << itemName(i);

    std::vector<double> create, createBare, check, checkBare;
    int created = 0;
    qsizetype findings = 0;
    // At least one run is made even for a count of zero or less, so the medians have a value to
    // work on.
    for (int run = 0; run < std::max(1, repeats); ++run) {
        // Each run starts from the same folder, made off the clock.
        QString dbFolder = makeServer(folder);
        Clock::time_point start = Clock::now();
        const CreateMissingResult result = createMissingDropFiles(monsters, dbFolder, CreateMissingOptions{});
        create.push_back(msSince(start));
        created = result.created;

        start = Clock::now();
        findings = checkDropFiles(monsters, items, dbFolder).size();
        check.push_back(msSince(start));

        // Creating has already filled the folder, so the bare loop needs a new one or it would
        // find nothing to create. The read loop gets its own for the same reason, as bareCreate
        // adds files too.
        dbFolder = makeServer(folder);
        createBare.push_back(bareCreate(dbFolder, monsters));
        dbFolder = makeServer(folder);
        checkBare.push_back(bareRead(dbFolder));
    }
    QDir(folder).removeRecursively();

    const double createMs = median(create);
    const double checkMs = median(check);
    std::printf("\nDrop files (median of %d runs; target under %.0f ms each)\n", std::max(1, repeats),
                kTargetMs);
    // The floor of 0.001 ms keeps the ratio finite if the bare loop measures as zero.
    std::printf(
        "  %-58s %9.1f ms  (bare create loop %7.1f ms, ratio %.2f)  %s\n",
        qPrintable(QStringLiteral("create missing: %1 monsters, %2 files made").arg(kMonsters).arg(created)),
        createMs, median(createBare), createMs / std::max(0.001, median(createBare)),
        createMs < kTargetMs ? "ok" : "OVER TARGET");
    std::printf("  %-58s %9.1f ms  (bare read loop   %7.1f ms, ratio %.2f)  %s\n",
                qPrintable(QStringLiteral("check: %1 drop files, %2 items, %3 findings")
                               .arg(kDropFiles)
                               .arg(kItems)
                               .arg(findings)),
                checkMs, median(checkBare), checkMs / std::max(0.001, median(checkBare)),
                checkMs < kTargetMs ? "ok" : "OVER TARGET");
    return createMs < kTargetMs && checkMs < kTargetMs;
}

} // namespace vellora::bench
