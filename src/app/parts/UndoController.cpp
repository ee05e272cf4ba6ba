// Undo and redo in the main window: Ctrl+Z and Ctrl+Y, the edit menu's entries with the summary of what
// they would take back, the history window, and a "修改历史" button on each table page.
#include "parts/UndoController.h"

#include "BackgroundRun.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "dataset/Dataset.h"
#include "HistoryWindow.h"
#include "journal/ChangeJournal.h"
#include "parts/WindowContext.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

namespace vellora {

namespace {

// The box layout, `layout` or one inside it, that holds `widget` itself.
QBoxLayout *layoutHolding(QLayout *layout, QWidget *widget)
{
    if (!layout)
        return nullptr;
    if (auto *box = qobject_cast<QBoxLayout *>(layout); box && box->indexOf(widget) >= 0)
        return box;
    for (int i = 0; i < layout->count(); ++i) {
        if (QBoxLayout *found = layoutHolding(layout->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

} // namespace

UndoController::UndoController(WindowContext &context, QObject *parent) : QObject(parent), m_window(context)
{
    QWidget &window = *context.windowWidget();
    QMenu *edit = nullptr;
    const QMenuBar *menuBar = window.findChild<QMenuBar *>();
    for (QAction *action : menuBar ? menuBar->actions() : QList<QAction *>()) {
        if (action->menu() && action->text() == QStringLiteral("数据编辑与备份"))
            edit = action->menu();
    }
    m_undo = new QAction(QStringLiteral("撤销"), &window);
    m_undo->setObjectName(QStringLiteral("UndoAction"));
    m_undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = new QAction(QStringLiteral("重做"), &window);
    m_redo->setObjectName(QStringLiteral("RedoAction"));
    m_redo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    m_historyAction = new QAction(QStringLiteral("修改历史"), &window);
    m_historyAction->setObjectName(QStringLiteral("HistoryAction"));
    window.addAction(m_undo);
    window.addAction(m_redo);
    if (edit) {
        QAction *first = edit->actions().value(0);
        edit->insertAction(first, m_undo);
        edit->insertAction(first, m_redo);
        edit->insertAction(first, m_historyAction);
        edit->insertSeparator(first);
        connect(edit, &QMenu::aboutToShow, this, &UndoController::updateTexts);
    }
    connect(m_undo, &QAction::triggered, this, [this] { undo(); });
    connect(m_redo, &QAction::triggered, this, [this] { redo(); });
    connect(m_historyAction, &QAction::triggered, this, &UndoController::showHistory);
    // What opening found in the journal (set aside, a crashed change resolved) is said once.
    connect(&context.database(), &Database::opened, this, [this] {
        ChangeJournal *journal = m_window.database().journal();
        const QStringList notices = journal ? journal->takeNotices() : QStringList();
        if (!notices.isEmpty())
            m_window.prompter().ask(notices.join(u'\n'), QStringLiteral("修改历史"), PromptIcon::Information,
                                    PromptButtons::Ok, PromptAnswer::Ok);
    });

    // A button at the foot of each table page.
    if (auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("PageControl1"))) {
        for (int table = 0; table < tabs->count() && table < 3; ++table) {
            QWidget *page = tabs->widget(table);
            auto *button = new QPushButton(QStringLiteral("修改历史"), page);
            button->setObjectName(QStringLiteral("HistoryButton%1").arg(table + 1));
            // Beside the record navigator, in the page's bottom strip; else below everything.
            QWidget *navigator =
                page->findChild<QWidget *>(QStringLiteral("RzDBNavigatorEx%1").arg(table + 1));
            QBoxLayout *strip =
                navigator ? layoutHolding(navigator->parentWidget()->layout(), navigator) : nullptr;
            if (strip) {
                strip->insertWidget(strip->indexOf(navigator) + 1, button);
            } else if (auto *layout = qobject_cast<QBoxLayout *>(page->layout())) {
                layout->addWidget(button, 0, Qt::AlignRight);
            }
            connect(button, &QPushButton::clicked, this, &UndoController::showHistory);
        }
    }
}

void UndoController::updateTexts()
{
    const int table = m_window.currentTable();
    Dataset &dataset = m_window.database().table(table);
    ChangeJournal *journal = m_window.database().journal();
    QString undoText = QStringLiteral("撤销");
    QString redoText = QStringLiteral("重做");
    if (dataset.isOpen() && (dataset.state() != Dataset::State::Browse || dataset.hasPendingChanges())) {
        undoText = QStringLiteral("撤销：未保存的修改");
    } else if (journal) {
        const JournalEntry next = journal->nextUndo(table);
        if (next.number > 0)
            undoText = QStringLiteral("撤销：") + next.summary;
    }
    if (journal) {
        const JournalEntry next = journal->nextRedo(table);
        if (next.number > 0)
            redoText = QStringLiteral("重做：") + next.summary;
    }
    m_undo->setText(undoText);
    m_redo->setText(redoText);
}

bool UndoController::undo()
{
    return reverse(true);
}

bool UndoController::redo()
{
    return reverse(false);
}

bool UndoController::reverse(bool undoing)
{
    const int table = m_window.currentTable();
    Dataset &dataset = m_window.database().table(table);
    ChangeJournal *journal = m_window.database().journal();
    if (!dataset.isOpen() || !journal)
        return false;
    try {
        // What is not saved yet is taken back where it waits, without touching the table.
        if (undoing &&
            (dataset.state() == Dataset::State::Edit || dataset.state() == Dataset::State::Insert)) {
            dataset.cancel();
            return true;
        }
        if (undoing && dataset.hasPendingChanges()) {
            dataset.cancelUpdates();
            return true;
        }
        if (!m_window.commitOpenEditors())
            return false;
        if (dataset.state() != Dataset::State::Browse)
            dataset.post();
        if (dataset.hasPendingChanges())
            dataset.applyUpdates();
        const ChangeJournal::StoreOf storeOf = [this](int t) { return m_window.database().table(t).store(); };
        const int row = dataset.currentRow();
        const QString title = undoing ? QStringLiteral("撤销") : QStringLiteral("重做");
        // A change of the table's structure leaves every open dataset with the fields of before: the
        // database is opened again after it, as after adding a field.
        const auto structural = std::make_shared<bool>(
            (undoing ? journal->nextUndo(table) : journal->nextRedo(table)).isUndoableStructure());
        // The undo reads and checks the whole table: a large one is taken back behind the progress box.
        runWriteStep(
            m_window.windowWidget(), title, dataset.unfilteredCount(),
            [journal, storeOf, table, undoing, structural] {
                const QList<JournalEntry> taken =
                    undoing ? journal->undo(storeOf, table) : journal->redo(storeOf, table);
                for (const JournalEntry &entry : taken)
                    *structural = *structural || entry.isUndoableStructure();
            },
            [this, &dataset, row, title, table, structural](const RunOutcome &outcome) {
                // The table is read again whatever happened: a refused undo wrote nothing, but the
                // dataset shows what the table holds now.
                m_window.guarded([&] {
                    if (*structural) {
                        m_window.reopenDatabase(WindowContext::OpenHow::Current);
                        m_window.showTable(table);
                    } else {
                        dataset.reload();
                    }
                    if (dataset.isOpen())
                        dataset.setCurrentRow(outcome.ok() ? qMin(row, dataset.recordCount() - 1) : row);
                });
                if (m_history)
                    m_history->refresh();
                if (!outcome.ok())
                    m_window.prompter().ask(runFailureText(outcome), title, PromptIcon::Warning,
                                            PromptButtons::Ok, PromptAnswer::Ok);
            });
        return true;
    } catch (const Error &e) {
        m_window.prompter().ask(e.text(), undoing ? QStringLiteral("撤销") : QStringLiteral("重做"),
                                PromptIcon::Warning, PromptButtons::Ok, PromptAnswer::Ok);
        return false;
    }
}

void UndoController::showHistory()
{
    if (!m_history)
        m_history = new HistoryWindow(m_window, m_window.windowWidget());
    m_history->showTable(m_window.currentTable());
    m_history->show();
    m_history->raise();
}

} // namespace vellora
