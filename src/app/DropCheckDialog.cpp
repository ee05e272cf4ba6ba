// "检查爆率文件": drop lines naming unknown items, monsters without a drop file and drop files of no monster.
#include "DropCheckDialog.h"

#include "common/Error.h"
#include "drops/DropCheck.h"

#include <memory>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vellora {

// Lets the user compare the drop files with the monster and item names of the open database and
// lists what does not fit. The constructor only builds the controls; a check starts in runCheck(),
// which takes the names on the window's thread and gives copies of them to a worker through
// runInBox(). The findings come back to showFindings(), which fills the table and the summary
// line. That method also handles a failed or cancelled check, and it is where the start button,
// switched off in runCheck(), is switched on again.
DropCheckDialog::DropCheckDialog(Source source, QWidget *parent)
    : DropToolDialog(parent), m_source(std::move(source))
{
    setObjectName(QStringLiteral("DropCheckDialog"));
    setWindowTitle(QStringLiteral("检查爆率文件"));
    auto *column = new QVBoxLayout(this);
    m_summary =
        new QLabel(QStringLiteral("检查爆率文件中的物品名、无爆率文件的怪物和不属于任何怪物的爆率文件。"));
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);
    m_progress = new QProgressBar;
    // A range of 0 to 1 at value 0 draws an empty bar. With 0 to 0 Qt would draw the moving busy
    // display before anything runs.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    column->addWidget(m_progress);
    m_list = new QTableWidget(0, 4);
    m_list->setObjectName(QStringLiteral("FindingList"));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("问题"), QStringLiteral("爆率文件"), QStringLiteral("行"), QStringLiteral("内容")});
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    column->addWidget(m_list, 1);
    m_start = new QPushButton(QStringLiteral("开始检查"));
    m_start->setObjectName(QStringLiteral("StartButton"));
    column->addWidget(m_start, 0, Qt::AlignRight);
    resize(720, 480);
    connect(m_start, &QPushButton::clicked, this, &DropCheckDialog::runCheck);
}

int DropCheckDialog::findingCount() const
{
    // showFindings() makes one row for each finding, so the row count is the number of findings.
    // It is 0 while a check runs, since runCheck() empties the table first.
    return m_list->rowCount();
}

QString DropCheckDialog::summary() const
{
    return m_summary->text();
}

void DropCheckDialog::runCheck()
{
    // runCheck() is public, so the disabled button alone does not keep a second run from starting.
    if (isRunning())
        return;
    m_start->setEnabled(false);
    m_list->setRowCount(0);
    // The names come from the open tables here; the folder is read on a worker thread.
    QStringList monsters, items;
    QString error;
    try {
        // Throws for an empty folder before the name callbacks are called. The text is kept in
        // `error` and does not leave this method as an exception.
        requireDatabase(m_source.dbFolder);
        monsters = m_source.monsterNames();
        items = m_source.itemNames();
    } catch (const Error &e) {
        error = e.text();
    }
    if (!error.isEmpty()) {
        // Ends the attempt the same way as a finished run: the table is empty, the error stands in
        // the summary line and the start button works again.
        showFindings({}, error);
        return;
    }
    // A local copy, so the worker's lambda captures values only and never reaches into the dialog.
    const QString dbFolder = m_source.dbFolder;
    // Shared by the two lambdas: the worker fills the list and the window's thread reads it once
    // the run has ended. The shared pointer keeps it alive after runCheck() has returned.
    auto findings = std::make_shared<QList<DropFinding>>();
    runInBox(
        QStringLiteral("正在检查爆率文件……"), m_progress,
        [monsters, items, dbFolder, findings](const ProgressCallback &progress, CancelToken &cancel) {
            // Only reads: a cancel counts at any point.
            *findings = checkDropFiles(monsters, items, dbFolder, [&](qint64 done, qint64 total) {
                // Throwing here unwinds checkDropFiles() before its result is assigned, so a
                // cancelled run leaves `findings` empty.
                cancel.throwIfCancelled();
                progress(done, total);
            });
        },
        [this, findings](const RunOutcome &outcome) {
            // A run that did not end well shows no rows, and its text takes the place of the
            // counts.
            showFindings(outcome.ok() ? *findings : QList<DropFinding>(),
                         outcome.cancelled ? QStringLiteral("检查已取消") : outcome.error);
            // Has to follow showFindings(), which moves the bar to its maximum whatever the
            // outcome was.
            if (outcome.cancelled)
                m_progress->setValue(0); // the bar does not claim a check that did not end
        });
}

void DropCheckDialog::showFindings(const QList<DropFinding> &findings, const QString &error)
{
    int missingItems = 0, unreadable = 0, noFile = 0, noMonster = 0;
    // The rows must exist before setItem() is called, because a table widget only takes items for
    // cells inside its current size.
    m_list->setRowCount(int(findings.size()));
    for (int row = 0; row < findings.size(); ++row) {
        const DropFinding &f = findings[row];
        QString kind;
        switch (f.kind) {
        case DropFinding::Kind::MissingItem:
            kind = QStringLiteral("物品库中没有的物品");
            ++missingItems;
            break;
        case DropFinding::Kind::Unreadable:
            kind = QStringLiteral("无法识别的行");
            ++unreadable;
            break;
        case DropFinding::Kind::NoFile:
            kind = QStringLiteral("怪物无爆率文件");
            ++noFile;
            break;
        case DropFinding::Kind::NoMonster:
            kind = QStringLiteral("爆率文件无对应怪物");
            ++noMonster;
            break;
        }
        m_list->setItem(row, 0, new QTableWidgetItem(kind));
        m_list->setItem(row, 1, new QTableWidgetItem(f.file));
        // A line number of 0 or less means the finding belongs to no line, and the cell stays
        // empty: 12 shows as "12", 0 as nothing.
        m_list->setItem(row, 2, new QTableWidgetItem(f.line > 0 ? QString::number(f.line) : QString()));
        m_list->setItem(row, 3, new QTableWidgetItem(f.text));
    }
    // An error text replaces the counts completely. Otherwise each arg() fills the lowest marker
    // left, so the order of the calls must match %1 to %4: two missing items and one monster
    // without a file read 2, 0, 1, 0.
    m_summary->setText(
        error.isEmpty()
            ? QStringLiteral(
                  "检查完毕：物品库中没有的物品 %1 处，无法识别的行 %2 处，无爆率文件的怪物 %3 个，"
                  "无对应怪物的爆率文件 %4 个。")
                  .arg(missingItems)
                  .arg(unreadable)
                  .arg(noFile)
                  .arg(noMonster)
            : error);
    m_progress->setValue(m_progress->maximum());
    m_start->setEnabled(true);
}

} // namespace vellora
