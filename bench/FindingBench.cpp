// The finding figures: a category filter, the duplicate finder and the search, each beside a bare loop.
#include "FindingBench.h"

#include "common/Error.h"
#include "dataset/Dataset.h"
#include "interchange/TableText.h"
#include "store/SqliteTableStore.h"
#include "table/Categories.h"
#include "table/DuplicateFinder.h"

#include <cstdio>
#include <QHash>
#include <QStringList>

namespace vellora::bench {

namespace {

// Limit for a filter, duplicate or search run on its own. A figure given the limit 0 instead has
// no target at all: it is printed with a dash and no verdict, and nothing is noted for the
// summary.
constexpr double kFindLimitMs = 50;
// Tighter than kFindLimitMs because the extended search starts from a result that is already
// narrowed by the shorter text.
constexpr double kExtendLimitMs = 20;

// Goes to stderr, so these lines stay apart from whatever is written to stdout. The flush puts the
// line out before the long step it announces begins.
void progress(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::fflush(stderr);
}

// The most frequent two-character start of the item names that has a longer name after it, so that
// the search and its one-character extension both find rows.
std::pair<QString, QString> searchTexts(const QStringList &names)
{
    // Counts three-character starts; names shorter than three are left out, because they could not
    // supply the longer text. With "abcd", "abce" and "abxy" the counts are abc 2 and abx 1, so
    // the result is {"ab", "abc"}.
    QHash<QString, int> counts;
    for (const QString &name : names) {
        if (name.size() >= 3)
            ++counts[name.left(3)];
    }
    QString best;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // Strictly greater keeps the first of several equal counts in hash order, and QHash
        // promises no particular order. Equally frequent starts may therefore give a different
        // pick from one process to the next.
        if (best.isEmpty() || it.value() > counts.value(best))
            best = it.key();
    }
    return {best.left(2), best};
}

} // namespace

void runFindingFigures(const QList<TableFiles> &sizes, const RunOptions &options, TargetSummary &targets)
{
    Table table(
        QStringLiteral("[F] Finding over all item rows (SQLite): categories, duplicates, search, each "
                       "vs a bare loop over the values"),
        {QStringLiteral("rows"), QStringLiteral("what"), QStringLiteral("rows shown"), QStringLiteral("time"),
         QStringLiteral("bare loop"), QStringLiteral("ratio"), QStringLiteral("target"), QString()});
    for (const TableFiles &files : sizes) {
        progress(QStringLiteral("finding in %1 item rows").arg(files.itemRows));
        Dataset items;
        // The Dataset takes over the store. One Dataset serves every figure of this size, so each
        // timed step has to leave it unfiltered and unsearched for the next.
        items.open(std::make_unique<SqliteTableStore>(files.sqlitePath, QStringLiteral("StdItems")));
        // The count is always odd and higher than the shared setting: 3 becomes 7, and 1 becomes
        // 3.
        const int repeats = options.repeatsFor(files.itemRows) * 2 + 1;
        const int nameField = items.requireField(QStringLiteral("Name"));
        const int stdModeField = items.requireField(QStringLiteral("StdMode"));
        QStringList names;
        std::vector<int> stdModes;
        // Read once, off the clock and before a filter is set, so the bare loops run over plain
        // values and never touch the Dataset. Entry i of both lists belongs to record i of the
        // unfiltered table.
        for (int row = 0; row < items.recordCount(); ++row) {
            names << items.text(row, nameField);
            stdModes.push_back(items.value(row, stdModeField).toInt());
        }
        const QList<int> shown = shownFields(items.fields());
        // Adds one table row and, for a figure with a limit, notes it for the summary. It is
        // called after the counts were compared, so a figure whose two sides disagree never
        // reaches the table.
        auto row = [&](const QString &what, int matches, const PairTiming &timing, double limit) {
            table.addRow({formatCount(files.itemRows), what, formatCount(matches), formatMs(timing.subjectMs),
                          formatMs(timing.baselineMs), formatRatio(timing.ratio()),
                          limit > 0 ? QStringLiteral("< %1 ms").arg(limit) : QStringLiteral("-"),
                          limit > 0 ? verdict(timing.subjectMs, limit) : QString()});
            // Smaller tables get a verdict in their own row but do not count towards the summary.
            // The noted name is the first two words of the label, so "duplicate search Name (SQL
            // shape)" becomes "duplicate search", and both shapes are noted under that same name.
            if (limit > 0 && files.itemRows >= 150000)
                targets.note(
                    QStringLiteral("%1 at 150 000 rows < %2 ms").arg(what.section(u' ', 0, 1)).arg(limit),
                    timing.subjectMs, limit, QStringLiteral("ms"));
        };

        // Categories, ticked as the window ticks them.
        {
            const NamedList gom = categoryList(EngineType::Gom);
            CategorySelection selection;
            selection.toggle(visibleCategoryIndex(QStringLiteral("武器")), gom);
            selection.toggle(visibleCategoryIndex(QStringLiteral("头盔")), gom);
            // Both results live outside the lambdas so that they can be compared once measurePair
            // returns; they hold the values of the last run.
            int shownRows = 0;
            std::vector<int> kept;
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    const Clock::time_point start = Clock::now();
                    applyCategoryFilter(items, selection.filterText());
                    const double ms = msSince(start);
                    shownRows = items.recordCount();
                    // Clearing the filter comes after the clock is read and the rows are counted.
                    // Without it the next run, or the next figure, would begin with rows already
                    // hidden.
                    items.setFilter(QString(), false);
                    return ms;
                },
                [&] {
                    const Clock::time_point start = Clock::now();
                    // clear() keeps the vector's capacity, so runs after the first do not pay for
                    // growing it again.
                    kept.clear();
                    for (int i = 0; i < int(stdModes.size()); ++i) {
                        const int v = stdModes[size_t(i)];
                        // These are the StdMode values the two ticked categories have to stand
                        // for. If the category list for this engine changes, this condition must
                        // change with it, or the count check below throws.
                        if (v == 5 || v == 6 || v == 15)
                            kept.push_back(i);
                    }
                    return msSince(start);
                });
            if (shownRows != int(kept.size()))
                throw Error(QStringLiteral("categories: %1 rows shown, the loop found %2")
                                .arg(shownRows)
                                .arg(kept.size()));
            row(QStringLiteral("category filter 武器+头盔"), shownRows, timing, kFindLimitMs);
        }

        // Duplicates over Name: the text and the filter it sets, in both shapes.
        for (DuplicateShape shape : {DuplicateShape::Walk, DuplicateShape::Grouping}) {
            int shownRows = 0;
            int duplicated = 0;
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    const Clock::time_point start = Clock::now();
                    const QString text = duplicateFilterText(items, 0, 0, shape);
                    // An empty text switches the filter off rather than on. Building the text and
                    // applying it are timed together, as one search.
                    items.setFilter(text, !text.isEmpty());
                    const double ms = msSince(start);
                    shownRows = items.recordCount();
                    items.setFilter(QString(), false);
                    return ms;
                },
                [&] {
                    const Clock::time_point start = Clock::now();
                    QHash<QString, int> counts;
                    counts.reserve(names.size());
                    for (const QString &name : names)
                        ++counts[name];
                    // Reset on the clock for every run, otherwise the counts of repeated runs
                    // would add up. The second pass counts every row whose name is shared, not
                    // just the extra copies: A, A, B and two empty names give 2, since empty names
                    // do not count as duplicates.
                    duplicated = 0;
                    for (const QString &name : names)
                        duplicated += counts.value(name) > 1 && !name.isEmpty() ? 1 : 0;
                    return msSince(start);
                });
            if (shownRows != duplicated)
                throw Error(QStringLiteral("duplicates: %1 rows shown, the loop found %2")
                                .arg(shownRows)
                                .arg(duplicated));
            row(shape == DuplicateShape::Walk ? QStringLiteral("duplicate search Name (Paradox shape)")
                                              : QStringLiteral("duplicate search Name (SQL shape)"),
                shownRows, timing, kFindLimitMs);
        }

        // The fuzzy search over every shown column, then the text one character longer.
        const auto [two, three] = searchTexts(names);
        // One timed search. A non-empty `before` is applied ahead of the clock, so the figure
        // shows the cost of going from that result to `text` and not the cost of both searches.
        struct Search
        {
            QString label;
            QString before; // searched first, off the clock (empty: none)
            QString text;
            double limit;
        } searches[] = {
            {QStringLiteral("fuzzy search “%1”, all columns").arg(two), QString(), two, kFindLimitMs},
            {QStringLiteral("extended search “%1” after “%2”").arg(three, two), two, three, kExtendLimitMs},
            {QStringLiteral("fuzzy search “10”, all columns"), QString(), QStringLiteral("10"), 0},
        };
        for (const Search &search : searches) {
            int shownRows = 0;
            int looped = 0;
            const PairTiming timing = measurePair(
                repeats,
                [&] {
                    if (!search.before.isEmpty())
                        items.setSearch(search.before, shown);
                    const Clock::time_point start = Clock::now();
                    items.setSearch(search.text, shown);
                    const double ms = msSince(start);
                    shownRows = items.recordCount();
                    // Drops the search so that the next run starts from the full table. For the
                    // extended search this also means that `before` has to be searched again each
                    // time.
                    items.clearSearch();
                    return ms;
                },
                [&] {
                    // The names alone, compared without the other columns: what one text column costs.
                    const Clock::time_point start = Clock::now();
                    looped = 0;
                    for (const QString &name : names)
                        looped += name.contains(search.text, Qt::CaseInsensitive) ? 1 : 0;
                    return msSince(start);
                });
            // The loop reads names while the search reads every shown column, so equal counts
            // require that the text occurs in no row through another column alone. That holds for
            // the Chinese texts but not for "10", which integer columns contain too.
            if (search.text != QStringLiteral("10") && shownRows != looped)
                throw Error(QStringLiteral("search %1: %2 rows shown, the loop found %3")
                                .arg(search.text)
                                .arg(shownRows)
                                .arg(looped));
            row(search.label, shownRows, timing, search.limit);
        }
    }
    table.addNote(QStringLiteral("Duplicates: the text built over every row (pending edits included) and the "
                                 "filter it sets; the loop counts names in a hash."));
    table.addNote(
        QStringLiteral("Search: Dataset::setSearch over all %1 shown columns; the loop looks at the "
                       "names alone, so the ratio is what the other columns and the view cost. "
                       "The extended search looks only at the rows the shorter text kept.")
            .arg(sizes.isEmpty() ? 0 : sizes.first().itemFields));
    table.addNote(QStringLiteral("“10” also matches inside 100 and 1000 and has to read the integer columns; "
                                 "no target, shown for scale. The window searches once typing has settled "
                                 "(150 ms), so no key waits for a search."));
    // Printed once, after the last size. An Error thrown by a count check leaves the function
    // before this line, so no partial table appears.
    table.print();
}

} // namespace vellora::bench
