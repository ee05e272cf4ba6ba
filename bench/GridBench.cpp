// The grid figures: a DatasetModel in a DataGrid over the item rows, beside the same grid over a trivial
// model.
#include "GridBench.h"

#include "common/Error.h"
#include "DataGrid.h"
#include "dataset/Dataset.h"
#include "DatasetModel.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <QAbstractTableModel>
#include <QApplication>
#include <QHash>
#include <QScrollBar>

namespace vellora::bench {

namespace {

// A fixed size makes the number of rows and columns on screen, and with it the painting work, the
// same for both models.
constexpr int kGridWidth = 1280;
constexpr int kGridHeight = 800;
// About 16.7 ms, the time of one frame at 60 Hz. It is printed beside the page times and is not
// used for a verdict.
constexpr double kFrameMs = 1000.0 / 60.0;
// Passes of the page-by-page scroll: a stall the grid causes comes back in every pass, a hiccup of a
// busy machine does not.
constexpr int kScrollPasses = 3;

// The fairest baseline for a 150 000-row grid: a model that costs nothing per cell. A
// QStandardItemModel would spend longer being filled than the grid spends on anything.
class ConstantModel final : public QAbstractTableModel
{
public:
    ConstantModel(int rows, const QStringList &columns) : m_rows(rows), m_columns(columns) {}

    // A flat table has no children, so a valid parent must report 0 rows. Returning m_rows there
    // would describe a tree in which every cell holds another table.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_columns.size());
    }
    // Looks the cell up among the edits and falls back to the constant text. Other roles, such as
    // fonts, colours and alignment, get an empty QVariant, which leaves the view to its defaults.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return m_edits.value(key(index), m_text);
    }
    // Stores the text and announces exactly one changed cell, with no reset or layout change. That
    // is the least a view can be told about an edit, which makes it the yardstick for the signal
    // counts of the other model.
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole)
            return false;
        m_edits.insert(key(index), value.toString());
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        return true;
    }
    // Lets a view offer an editor. The timed edit calls setData on the model directly and does not
    // depend on this flag.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return QAbstractTableModel::headerData(section, orientation, role);
        // Rows are numbered from 1, so section 0 shows 1. QStringList::value gives an empty text
        // for a section outside the list instead of failing.
        return orientation == Qt::Horizontal ? QVariant(m_columns.value(section)) : QVariant(section + 1);
    }

private:
    // Packs row and column into one number: row 2, column 3 gives 2 * 65536 + 3 = 131075. The row
    // is widened before the shift because 150000 << 16 is about 9.8 thousand million, too much for
    // 32 bits. Columns must stay below 65536 to keep the keys distinct.
    static qint64 key(const QModelIndex &index) { return (qint64(index.row()) << 16) | index.column(); }

    int m_rows;
    QStringList m_columns;
    // QString is implicitly shared, so handing this text out for a cell does not copy its
    // characters.
    QString m_text = QStringLiteral("12345");
    QHash<qint64, QString> m_edits;
};

// Counts the paint events a widget receives, to show that every timed step really painted.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    // Counts and passes the event on. Returning true here would swallow the paint, and the grid
    // would be timed without drawing anything.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Signals a view reacts to, counted per model.
struct SignalCounts
{
    int resets = 0;
    int layoutChanges = 0;
    int dataChanges = 0;
};

// The result of one scrollAndEdit call, filled once for each model so that the two can be set side
// by side.
struct GridFigures
{
    std::vector<double> pageMs;     // every page of every pass
    std::vector<double> passTotals; // per pass
    std::vector<double> passWorsts; // the slowest page of each pass
    double jumpMs = 0;
    double editMs = 0;
    SignalCounts editSignals;
    int resetsAfterOpen = 0;
    int paints = 0;
    int rowsPerPage = 0;
    int columnsOnScreen = 0;
};

// Callers build the grid before openGrid starts its clock, so constructing the widget is not part
// of the opening time.
std::unique_ptr<DataGrid> makeGrid()
{
    auto grid = std::make_unique<DataGrid>();
    grid->resize(kGridWidth, kGridHeight);
    return grid;
}

// Sets the model, shows the grid and lets it paint its first screen.
double openGrid(DataGrid &grid, QAbstractItemModel &model)
{
    PaintCounter counter;
    // The filter goes on the viewport because an item view receives the paint events for its cells
    // there, not on the view itself.
    grid.viewport()->installEventFilter(&counter);
    const Clock::time_point start = Clock::now();
    grid.setModel(&model);
    grid.show();
    QApplication::processEvents(); // the layout the view postponed, the window's exposure, its paint
    // Processing events does not guarantee a paint on every platform plugin, so a synchronous
    // repaint stands in when none arrived. It runs before the clock is read, so the first screen
    // is included either way.
    if (counter.paints == 0)
        grid.viewport()->repaint();
    const double ms = msSince(start);
    grid.viewport()->removeEventFilter(&counter);
    if (counter.paints == 0)
        throw Error(QStringLiteral("the grid painted nothing"));
    return ms;
}

// Destroys the grid while its model still exists, then handles the events left over from closing
// the window, so they are not charged to the next timed opening.
void closeGrid(std::unique_ptr<DataGrid> &grid)
{
    grid->hide();
    grid.reset();
    QApplication::processEvents();
}

// One scroll step: move the scroll bar, paint the viewport at once.
double scrollTo(DataGrid &grid, int value)
{
    const Clock::time_point start = Clock::now();
    grid.verticalScrollBar()->setValue(value);
    // repaint() draws before it returns, whereas update() would only post a request and the clock
    // would stop before any drawing.
    grid.viewport()->repaint();
    return msSince(start);
}

// Scrolls down page by page, jumps to the end, then edits one cell on screen through the model.
GridFigures scrollAndEdit(QAbstractItemModel &model, int pages, int editColumn,
                          const std::function<void()> &afterSetData)
{
    GridFigures figures;
    std::unique_ptr<DataGrid> grid = makeGrid();
    openGrid(*grid, model);
    // Counting starts after openGrid, so signals sent while the grid was being opened do not enter
    // the figures.
    SignalCounts counts;
    const QMetaObject::Connection onReset =
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++counts.resets; });
    const QMetaObject::Connection onLayout =
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++counts.layoutChanges; });
    const QMetaObject::Connection onData =
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&] { ++counts.dataChanges; });
    PaintCounter paintCounter;
    grid->viewport()->installEventFilter(&paintCounter);

    QScrollBar *bar = grid->verticalScrollBar();
    // Read after the first screen was laid out, because the scroll bar gets its range and page
    // step from the layout. The step is reported as rows per page, which holds as long as the bar
    // counts rows.
    figures.rowsPerPage = bar->pageStep();
    // Both ends are included: leftmost column 0 and rightmost column 11 give 12.
    figures.columnsOnScreen = grid->columnAt(grid->viewport()->width() - 1) - grid->columnAt(0) + 1;
    for (int pass = 0; pass < kScrollPasses; ++pass) {
        // Back to the top, untimed, so every pass covers the same pages.
        scrollTo(*grid, 0);
        double total = 0;
        double worst = 0;
        // Ends after `pages` steps or at the bottom, whichever comes first. With a page step of 40
        // and a maximum of 100 the bar goes to 40, 80 and 100 and then stops, so a short table
        // yields three pages even if more were asked for.
        for (int page = 0; page < pages && bar->value() < bar->maximum(); ++page) {
            const double ms = scrollTo(*grid, std::min(bar->value() + bar->pageStep(), bar->maximum()));
            figures.pageMs.push_back(ms);
            total += ms;
            worst = std::max(worst, ms);
        }
        figures.passTotals.push_back(total);
        figures.passWorsts.push_back(worst);
    }
    figures.jumpMs = scrollTo(*grid, bar->maximum());
    // The edited cell has to be on screen, or the repaint after the edit would have nothing new to
    // show. This scroll is not recorded.
    scrollTo(*grid, 0);

    const int before = counts.resets;
    // The fourth row from the top of the viewport, so row 3 once the grid is back at the start.
    // The table needs at least four rows for the index to be valid.
    const QModelIndex cell = model.index(grid->rowAt(0) + 3, editColumn);
    // Snapshot of the counters. The differences taken after the edit then belong to the edit
    // alone, while `before` keeps the resets that scrolling caused.
    const SignalCounts atStart = counts;
    const Clock::time_point start = Clock::now();
    if (!model.setData(cell, QStringLiteral("测试物品"), Qt::EditRole))
        throw Error(QStringLiteral("the grid's model refused the edit"));
    // Inside the timed span: for the Dataset this posts the changed record, for the constant model
    // it does nothing.
    afterSetData();
    grid->viewport()->repaint();
    figures.editMs = msSince(start);
    figures.editSignals = {counts.resets - atStart.resets, counts.layoutChanges - atStart.layoutChanges,
                           counts.dataChanges - atStart.dataChanges};
    // Checked off the clock, after posting, so a model that accepted the text but does not return
    // it cannot pass as a fast edit.
    if (model.data(cell, Qt::DisplayRole).toString() != QStringLiteral("测试物品"))
        throw Error(QStringLiteral("the edited cell does not show the new text"));
    figures.resetsAfterOpen = before + figures.editSignals.resets;
    figures.paints = paintCounter.paints;

    // The model outlives this function and the three lambdas refer to the local `counts`. Left
    // connected, the next signal would write to a variable that no longer exists.
    QObject::disconnect(onReset);
    QObject::disconnect(onLayout);
    QObject::disconnect(onData);
    grid->viewport()->removeEventFilter(&paintCounter);
    closeGrid(grid);
    return figures;
}

} // namespace

void runGridFigures(Dataset &dataset, int pages, int repeats, TargetSummary &targets)
{
    std::fprintf(stderr, "  grid over %d item rows\n", dataset.recordCount());
    DatasetModel datasetModel;
    // The model works on the caller's Dataset, so the Dataset must stay alive and open until this
    // function is done.
    datasetModel.setDataset(&dataset);
    QStringList columns;
    for (const FieldDef &field : dataset.fields())
        columns.append(field.name);
    // Same number of rows, same columns and same headers, so a difference in time comes from the
    // model and not from the shape of the table.
    ConstantModel constantModel(dataset.recordCount(), columns);
    const int nameColumn = dataset.requireField(QStringLiteral("Name"));

    // One untimed opening first: the first window of the process loads fonts and styles.
    {
        std::unique_ptr<DataGrid> warmUp = makeGrid();
        openGrid(*warmUp, constantModel);
        closeGrid(warmUp);
    }

    std::unique_ptr<DataGrid> subjectGrid;
    std::unique_ptr<DataGrid> baselineGrid;
    // Every run gets a new grid, because a grid that was shown before would have part of its setup
    // behind it. Only the time openGrid returns is used; building and closing the grid stay
    // outside.
    const PairTiming open = measurePair(
        repeats,
        [&] {
            subjectGrid = makeGrid();
            const double ms = openGrid(*subjectGrid, datasetModel);
            closeGrid(subjectGrid);
            return ms;
        },
        [&] {
            baselineGrid = makeGrid();
            const double ms = openGrid(*baselineGrid, constantModel);
            closeGrid(baselineGrid);
            return ms;
        });

    // This changes the caller's Dataset: the name in the edited row is the test text afterwards,
    // and nothing here puts the old one back.
    GridFigures subject = scrollAndEdit(datasetModel, pages, nameColumn, [&] { dataset.post(); });
    GridFigures baseline = scrollAndEdit(constantModel, pages, nameColumn, [] {});

    const double subjectTotal = median(subject.passTotals);
    const double baselineTotal = median(baseline.passTotals);
    // The median of the slowest pages drops a one-off hiccup: worst pages of 12, 40 and 13 ms give
    // 13, while the maximum below still shows the 40.
    const double subjectWorst = median(subject.passWorsts);
    const double baselineWorst = median(baseline.passWorsts);
    // Dereferencing is valid because scrollAndEdit appends one entry per pass, even when a pass
    // had no page to scroll.
    const double subjectWorstSeen = *std::max_element(subject.passWorsts.begin(), subject.passWorsts.end());
    const double baselineWorstSeen =
        *std::max_element(baseline.passWorsts.begin(), baseline.passWorsts.end());
    // Divides evenly, since each pass starts at the top and takes the same steps: 600 timed pages
    // in 3 passes are 200.
    const int pagesPerPass = int(subject.pageMs.size()) / kScrollPasses;
    // A baseline of 0, as when no page was scrolled, prints a dash instead of dividing by zero.
    auto ratio = [](double a, double b) { return b > 0 ? formatRatio(a / b) : QStringLiteral("-"); };

    Table table(
        QStringLiteral("[5] Grid: DatasetModel in a DataGrid (%1x%2, offscreen) vs the same grid over a "
                       "constant-text model")
            .arg(kGridWidth)
            .arg(kGridHeight),
        {QStringLiteral("figure"), QStringLiteral("DatasetModel"), QStringLiteral("constant model"),
         QStringLiteral("ratio"), QStringLiteral("reference")});
    table.addRow(
        {QStringLiteral("set model + show + first screen (%1 rows)").arg(formatCount(dataset.recordCount())),
         formatMs(open.subjectMs), formatMs(open.baselineMs), formatRatio(open.ratio()), QString()});
    table.addRow({QStringLiteral("scroll %1 pages: total").arg(pagesPerPass), formatMs(subjectTotal),
                  formatMs(baselineTotal), ratio(subjectTotal, baselineTotal), QString()});
    table.addRow({QStringLiteral("  median page"), formatMs(median(subject.pageMs)),
                  formatMs(median(baseline.pageMs)), ratio(median(subject.pageMs), median(baseline.pageMs)),
                  QStringLiteral("frame %1").arg(formatMs(kFrameMs))});
    table.addRow({QStringLiteral("  worst page"), formatMs(subjectWorst), formatMs(baselineWorst),
                  ratio(subjectWorst, baselineWorst), QStringLiteral("frame %1").arg(formatMs(kFrameMs))});
    table.addRow({QStringLiteral("  worst page in any pass"), formatMs(subjectWorstSeen),
                  formatMs(baselineWorstSeen), ratio(subjectWorstSeen, baselineWorstSeen), QString()});
    table.addRow({QStringLiteral("jump to the last row"), formatMs(subject.jumpMs), formatMs(baseline.jumpMs),
                  ratio(subject.jumpMs, baseline.jumpMs), QString()});
    table.addRow({QStringLiteral("one cell edit: setData + post + repaint"), formatMs(subject.editMs),
                  formatMs(baseline.editMs), ratio(subject.editMs, baseline.editMs), QString()});
    table.addRow({QStringLiteral("  modelReset signals during the edit"),
                  QString::number(subject.editSignals.resets), QString::number(baseline.editSignals.resets),
                  QString(), QStringLiteral("target 0")});
    table.addRow({QStringLiteral("  layoutChanged / dataChanged signals"),
                  QStringLiteral("%1 / %2")
                      .arg(subject.editSignals.layoutChanges)
                      .arg(subject.editSignals.dataChanges),
                  QStringLiteral("%1 / %2")
                      .arg(baseline.editSignals.layoutChanges)
                      .arg(baseline.editSignals.dataChanges),
                  QString(), QString()});
    table.addRow({QStringLiteral("modelReset signals after opening"),
                  QString::number(subject.resetsAfterOpen), QString::number(baseline.resetsAfterOpen),
                  QString(), QStringLiteral("target 0")});
    table.addRow({QStringLiteral("viewport paint events while scrolling and editing"),
                  QString::number(subject.paints), QString::number(baseline.paints), QString(), QString()});
    table.addNote(QStringLiteral(
                      "A page: %1 rows; %2 of %3 columns on screen. Open: median of at least %4 runs on "
                      "a fresh grid. Scrolling: %5 passes from the top; the total and the worst page are the "
                      "medians of the passes, the median page is over all pages of all passes.")
                      .arg(subject.rowsPerPage)
                      .arg(subject.columnsOnScreen)
                      .arg(columns.size())
                      .arg(repeats)
                      .arg(kScrollPasses));
    table.addNote(
        QStringLiteral("A scroll step: vertical scroll bar setValue by one page, then a synchronous "
                       "repaint of the viewport. The frame time is a reference for smoothness, not a "
                       "target."));
    table.addNote(
        QStringLiteral("Baseline model: the same row and column counts and headers, one constant text per "
                       "cell, edits kept in a hash; it costs the view nothing."));
    table.print();
    // Judged on resets during scrolling and the edit together, so a reset caused by scrolling
    // misses the target as well. The constant model is shown in the table but not noted.
    targets.note(QStringLiteral("grid cell edit without a model reset"), subject.resetsAfterOpen, 0,
                 QStringLiteral("resets"));
}

} // namespace vellora::bench
