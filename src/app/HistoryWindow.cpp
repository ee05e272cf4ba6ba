// The window "修改历史": the database's change journal, newest first, the rows of the selected entry
// before and after with the changed cells marked (a file's text before and after), and "撤销到此处".
#include "HistoryWindow.h"

#include "BackgroundRun.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "dataset/Dataset.h"
#include "journal/ChangeJournal.h"
#include "parts/WindowContext.h"
#include "text/CodePage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>

namespace vellora {

namespace {

// Only 0, 1 and 2 have a caption; a number outside that range, negative ones included, reads as
// "文件", so an entry that belongs to no table still gets a word in the list.
QString tableText(const JournalEntry &entry)
{
    return entry.table >= 0 && entry.table < 3 ? Database::tableCaption(entry.table) : QStringLiteral("文件");
}

// Done gives an empty text, so in a normal history only the unusual entries carry a word. A state
// not named here falls to the default and reads as "未完成".
QString stateText(JournalState state)
{
    switch (state) {
    case JournalState::Undone:
        return QStringLiteral("已撤销");
    case JournalState::Unresolved:
        return QStringLiteral("无法确定");
    case JournalState::Done:
        return QString();
    default:
        return QStringLiteral("未完成");
    }
}

} // namespace

// Builds the controls and wires them, but does not read the journal: the list stays empty until
// showTable or refresh is called.
HistoryWindow::HistoryWindow(WindowContext &window, QWidget *parent) : QDialog(parent), m_window(window)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("修改历史"));
    resize(900, 600);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("显示：")));
    m_filter = new QComboBox;
    // The order of these items is a rule that refresh and showTable count on: index 0 is
    // everything, 1 to 3 are tables 0 to 2, and 4 is the files.
    m_filter->addItems({QStringLiteral("全部"), Database::tableCaption(0), Database::tableCaption(1),
                        Database::tableCaption(2), QStringLiteral("文件")});
    top->addWidget(m_filter);
    top->addStretch(1);
    m_undoTo = new QPushButton(QStringLiteral("撤销到此处"));
    m_undoTo->setObjectName(QStringLiteral("UndoToHereButton"));
    top->addWidget(m_undoTo);
    m_clear = new QPushButton(QStringLiteral("清空历史"));
    top->addWidget(m_clear);
    layout->addLayout(top);

    auto *splitter = new QSplitter(Qt::Vertical);
    m_list = new QTableWidget(0, 6);
    m_list->setHorizontalHeaderLabels({QStringLiteral("编号"), QStringLiteral("时间"), QStringLiteral("表"),
                                       QStringLiteral("来源"), QStringLiteral("内容"),
                                       QStringLiteral("状态")});
    // Whole rows, one at a time: selectedNumber needs the cell of column 0 to be part of the
    // selection, whichever cell was clicked.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    splitter->addWidget(m_list);

    // Page 0 is the grid of rows, page 1 the pair of texts. showSelected switches by these
    // numbers, so the pages must be added in this order.
    m_detail = new QStackedWidget;
    m_rows = new QTableWidget;
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detail->addWidget(m_rows);
    auto *texts = new QSplitter(Qt::Horizontal);
    m_before = new QPlainTextEdit;
    m_before->setReadOnly(true);
    m_after = new QPlainTextEdit;
    m_after->setReadOnly(true);
    texts->addWidget(m_before);
    texts->addWidget(m_after);
    m_detail->addWidget(texts);
    splitter->addWidget(m_detail);
    layout->addWidget(splitter, 1);
    m_note = new QLabel;
    layout->addWidget(m_note);

    // Connected only after the filter has its items: filling an empty combo box changes its
    // current index, which would have called refresh before the list existed.
    connect(m_filter, &QComboBox::currentIndexChanged, this, &HistoryWindow::refresh);
    connect(m_list, &QTableWidget::itemSelectionChanged, this, &HistoryWindow::showSelected);
    connect(m_undoTo, &QPushButton::clicked, this, &HistoryWindow::undoToSelected);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        // The journal is asked for at each click and not kept, since there is none while no
        // database is open.
        ChangeJournal *journal = m_window.database().journal();
        if (!journal)
            return;
        if (m_window.prompter().ask(QStringLiteral("清空修改历史后，以前的修改都不能再撤销。确定清空吗？"),
                                    QStringLiteral("修改历史"), PromptIcon::Question, PromptButtons::YesNo,
                                    PromptAnswer::No) != PromptAnswer::Yes)
            return;
        journal->clear();
        // Reads the emptied journal, so that the list does not go on offering entries that are
        // gone.
        refresh();
    });
}

void HistoryWindow::showTable(int table)
{
    // Turns the table number into the filter's index: -1 gives 0 (all), 0 gives 1, and 3 gives 4
    // (files).
    const int index = table < 0 ? 0 : table + 1;
    // The combo box signals only a real change of index. When the filter already stands there,
    // refresh has to be called directly; otherwise setCurrentIndex brings it about through the
    // signal. Either way the journal is read once.
    if (m_filter->currentIndex() == index)
        refresh();
    else
        m_filter->setCurrentIndex(index);
}

void HistoryWindow::refresh()
{
    // Emptied before the journal is looked for, so that without a database no entries of an
    // earlier one stay in the list.
    m_list->setRowCount(0);
    ChangeJournal *journal = m_window.database().journal();
    if (!journal) {
        m_note->setText(QStringLiteral("没有打开的数据库"));
        return;
    }
    const int index = m_filter->currentIndex();
    // The reverse of showTable's sum: index 1 asks for table 0, index 4 for number 3, the files.
    // Index 0 has no such number and uses the constant for all.
    const QList<JournalEntry> entries = journal->entries(index == 0 ? kJournalAllTables : index - 1);
    const QStringList notices = journal->takeNotices();
    // Each database of a folder keeps its own history: the title says whose this is.
    const Database &database = m_window.database();
    const QString kinds[3] = {QStringLiteral("BDE数据库"), QStringLiteral("Access数据库"), QStringLiteral("SQLite数据库")};
    const int mode = database.connectionMode();
    // A mode outside 0 to 2 leaves the kind empty instead of reading past the end of the array.
    setWindowTitle(QStringLiteral("修改历史 - %1 %2")
                       .arg(mode >= 0 && mode < 3 ? kinds[mode] : QString(),
                            QDir::toNativeSeparators(database.databasePath())));
    m_note->setText(notices.join(u'\n'));
    m_list->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const JournalEntry &entry = entries[row];
        const QStringList cells = {QString::number(entry.number),
                                   entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                   tableText(entry),
                                   entry.origin,
                                   entry.summary,
                                   stateText(entry.state)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // The number is kept as data on the cell of column 0 alone; selectedNumber reads it
            // back from there and not from the shown text.
            if (column == 0)
                item->setData(Qt::UserRole, entry.number);
            if (entry.state == JournalState::Undone)
                item->setForeground(Qt::gray);
            m_list->setItem(row, column, item);
        }
    }
    m_list->resizeColumnsToContents();
    // The details are emptied here because showSelected does not run for an empty list, and would
    // leave those of an entry no longer listed.
    m_rows->clear();
    m_rows->setRowCount(0);
    m_before->clear();
    m_after->clear();
    if (!entries.isEmpty())
        m_list->selectRow(0);
}

qint64 HistoryWindow::selectedNumber() const
{
    // A selected row yields one item for each of its columns, so the one in column 0 is looked
    // for. 0 stands for "nothing selected", and both callers stop on it.
    const QList<QTableWidgetItem *> selected = m_list->selectedItems();
    for (QTableWidgetItem *item : selected) {
        if (item->column() == 0)
            return item->data(Qt::UserRole).toLongLong();
    }
    return 0;
}

void HistoryWindow::showSelected()
{
    // The selection signal also comes when the selection goes away, as when refresh empties the
    // list; the number is then 0 and nothing is read.
    const qint64 number = selectedNumber();
    ChangeJournal *journal = m_window.database().journal();
    if (!number || !journal)
        return;
    JournalEntry entry;
    try {
        // The entry is read from the journal by its number, not taken from the list, and the read
        // can fail; the reason goes into the note line.
        entry = journal->entry(number);
    } catch (const Error &e) {
        m_note->setText(e.text());
        return;
    }
    if (entry.kind == JournalKind::File) {
        m_detail->setCurrentIndex(1);
        // Several files: each under its name; the ones the change left alone are not shown.
        QStringList before;
        QStringList after;
        for (const JournalFile &file : entry.files) {
            // A lone file is shown even when it was left alone; otherwise both texts would be
            // empty.
            if (entry.files.size() > 1 && file.untouched)
                continue;
            const QString heading =
                entry.files.size() > 1 ? QStringLiteral("== %1 ==\n").arg(QDir::toNativeSeparators(file.path))
                                       : QString();
            // Each file shown adds one part to both lists, with the same heading, so the two sides
            // name the same files in the same order.
            before << heading + (file.existedBefore ? decodeTextFile(file.bytesBefore)
                                                    : QStringLiteral("（文件原来不存在）"));
            after << heading + (file.hasBytesAfter ? decodeTextFile(file.bytesAfter) : QString());
        }
        m_before->setPlainText(before.join(u'\n'));
        m_after->setPlainText(after.join(u'\n'));
        return;
    }
    m_detail->setCurrentIndex(0);
    m_rows->clear();
    // One column more than there are fields: column 0 holds the state, and field f stands in
    // column f + 1.
    m_rows->setColumnCount(int(entry.fieldNames.size()) + 1);
    m_rows->setHorizontalHeaderLabels(QStringList{QStringLiteral("状态")} + entry.fieldNames);
    // A grid of tens of thousands of rows is of no use to read: the first ones show what happened.
    constexpr int kShownRows = 2000;
    int lines = 0;
    // A changed row takes two lines, an added or removed one takes one: one of each kind makes 2 +
    // 1 + 1 = 4 lines. The limit counts rows of the entry, so 2000 changed rows fill 4000 lines.
    for (int i = 0; i < entry.rows.size() && i < kShownRows; ++i)
        lines += (entry.rows[i].hasBefore ? 1 : 0) + (entry.rows[i].hasAfter ? 1 : 0);
    m_rows->setRowCount(lines);
    int line = 0;
    const QColor marked(255, 230, 150);
    // Must walk the same rows under the same limit as the count above, since the grid has exactly
    // that many lines.
    for (int i = 0; i < entry.rows.size() && i < kShownRows; ++i) {
        const JournalRow &row = entry.rows[i];
        // Writes one line of the grid and moves `line` on. `other` is the opposite side of the
        // same row, or null when the row has only one side.
        const auto put = [&](const QString &state, const RowValues &values, const RowValues *other) {
            m_rows->setItem(line, 0, new QTableWidgetItem(state));
            for (int f = 0; f < entry.fieldNames.size(); ++f) {
                auto *item = new QTableWidgetItem(values.value(f).toString());
                // Without an opposite side every cell is marked, so added and removed rows stand
                // out whole; otherwise only the cells whose stored values differ.
                if (!other || !sameStoredValue(values.value(f), other->value(f)))
                    item->setBackground(marked);
                m_rows->setItem(line, f + 1, item);
            }
            ++line;
        };
        // A removed row has only this side: it shows as a single "修改前" line.
        if (row.hasBefore)
            put(QStringLiteral("修改前"), row.before, row.hasAfter ? &row.after : nullptr);
        if (row.hasAfter)
            put(row.hasBefore ? QStringLiteral("修改后") : QStringLiteral("新增"), row.after,
                row.hasBefore ? &row.before : nullptr);
    }
    if (entry.rows.size() > kShownRows)
        m_note->setText(QStringLiteral("共 %1 行，只显示前 %2 行").arg(entry.rows.size()).arg(kShownRows));
}

bool HistoryWindow::undoToSelected()
{
    // True means that the undo was handed over, not that it succeeded; how it ended is known only
    // in the closure that receives the outcome.
    const qint64 number = selectedNumber();
    ChangeJournal *journal = m_window.database().journal();
    if (!number || !journal)
        return false;
    try {
        const JournalEntry entry = journal->entry(number);
        // An entry without a table of its own is undone among the files, and the steps for a
        // dataset below are passed over.
        const int table = entry.table >= 0 ? entry.table : kJournalFiles;
        if (table < 3) {
            // The undo works on the table's store, so what is still being edited has to reach it
            // first, in this order: the open editors into the row, the row posted, the waiting
            // changes applied. A refusal by the editors stops here with nothing undone.
            if (!m_window.commitOpenEditors())
                return false;
            Dataset &dataset = m_window.database().table(table);
            if (dataset.state() != Dataset::State::Browse)
                dataset.post();
            if (dataset.hasPendingChanges())
                dataset.applyUpdates();
        }
        // Looks up a table's store at the moment the undo asks for it.
        const ChangeJournal::StoreOf storeOf = [this](int t) { return m_window.database().table(t).store(); };
        // Every entry down to this one, all or nothing: a large table is taken back behind the box.
        const qint64 rows = table < 3 ? m_window.database().table(table).unfilteredCount() : 0;
        // The closures hold copies of the numbers and of the structure flag, because the entry is
        // local to this block and they may run after it is left.
        runWriteStep(
            this, QStringLiteral("撤销到此处"), rows,
            [journal, storeOf, table, number] { journal->undo(storeOf, table, number); },
            [this, table, structural = entry.isUndoableStructure()](const RunOutcome &outcome) {
                // After a change of its structure the table's fields are new: the database opens again.
                if (table < 3 && structural)
                    m_window.guarded([&] { m_window.reopenDatabase(WindowContext::OpenHow::Current); });
                else if (table < 3)
                    m_window.guarded([&] { m_window.database().table(table).reload(); });
                // Comes before the message, and after a failure too, so that the list behind the
                // box already shows how the entries stand.
                refresh();
                if (!outcome.ok())
                    m_window.prompter().ask(runFailureText(outcome), QStringLiteral("撤销到此处"),
                                            PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok);
            });
        return true;
    } catch (const Error &e) {
        // Reached when reading the entry or writing the waiting edits fails, before the undo
        // itself has begun.
        m_window.prompter().ask(e.text(), QStringLiteral("撤销到此处"), PromptIcon::Warning,
                                PromptButtons::Ok, PromptAnswer::Ok);
        refresh();
        return false;
    }
}

} // namespace vellora
