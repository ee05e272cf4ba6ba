// The import dialog "数据导入": the text box (paste, a dropped file, the file chooser), the options, the
// table choice, the progress of a run and its messages.
#include "ImportDialog.h"

#include "BackgroundRun.h"
#include "FileDialogs.h"
#include "journal/ChangeJournal.h"
#include "table/BulkChange.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "dataset/Dataset.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace vellora {

namespace {

const QString kCaption = QStringLiteral("导入提示");

// The first local file a drag carries, or an empty text.
QString droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    // Folders and addresses that are not local are passed over: a drag with a folder and then a
    // text file gives the text file.
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    }
    return {};
}

// The text box: a file dropped on it is loaded, not pasted as its address.
class ImportTextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    // When this is not set, a dropped file goes the ordinary way of the text box.
    std::function<void(const QString &)> fileDropped;

protected:
    // The base class judges by its own kinds of data; a drag that carries a file must be accepted
    // here as well, or insertFromMimeData would not be reached for it.
    bool canInsertFromMimeData(const QMimeData *source) const override
    {
        return !droppedFile(source).isEmpty() || QPlainTextEdit::canInsertFromMimeData(source);
    }
    // Qt calls this for pasting as well as for dropping, so a file copied in a file manager and
    // pasted here is loaded too.
    void insertFromMimeData(const QMimeData *source) override
    {
        const QString file = droppedFile(source);
        if (!file.isEmpty() && fileDropped)
            fileDropped(file);
        else
            QPlainTextEdit::insertFromMimeData(source);
    }
};

// Blank means that no character lies above code 32: spaces, tabs and line breaks do not count, and
// an empty text is blank. A full-width space (U+3000) counts as text.
bool blankText(const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() > 32)
            return false;
    }
    return true;
}

} // namespace

ImportDialog::ImportDialog(Prompter &prompter, Host host, QWidget *parent)
    : QDialog(parent), m_prompter(prompter), m_host(std::move(host))
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("数据导入"));
    setAcceptDrops(true);
    // Opening the log and choosing a file are held as functions; the places that call them test
    // first whether they are set.
    m_openLog = [](const QString &path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
    m_chooseFile = [this] {
        return chooseFileToOpen(this, QStringLiteral("请选择需要导入的文件"), QString(),
                                QStringLiteral("数据文件 (*.txt *.csv)"));
    };
    buildControls();
    resize(760, 520);
}

void ImportDialog::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    auto *text = new ImportTextEdit(this);
    // Set through the local pointer, because m_text has the base type, which knows nothing of
    // fileDropped.
    text->fileDropped = [this](const QString &path) { loadFile(path); };
    m_text = text;
    m_text->setObjectName(QStringLiteral("Memo1"));
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The Tab key types a tab into the text instead of moving on to the next control.
    m_text->setTabChangesFocus(false);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(m_text, &QPlainTextEdit::textChanged, this, &ImportDialog::onTextChanged);
    layout->addWidget(m_text, 1);

    auto *options = new QGroupBox(
        QStringLiteral("设置  （支持拖拽、自行选择文件、粘贴,文件路径非必填，默认保存至软件所在目录）"),
        this);
    options->setObjectName(QStringLiteral("GroupBox1"));
    auto *optionRows = new QVBoxLayout(options);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("文件路径："), options));
    m_path = new QLineEdit(options);
    m_path->setObjectName(QStringLiteral("JvFilenameEdit1"));
    // A line edit would take a dropped file as text, its address; the filter sees the event first
    // and loads the file instead.
    m_path->installEventFilter(this);
    QAction *browseAction =
        m_path->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browseAction->setObjectName(QStringLiteral("JvFilenameEdit1Browse"));
    connect(browseAction, &QAction::triggered, this, &ImportDialog::browse);
    pathRow->addWidget(m_path, 1);
    optionRows->addLayout(pathRow);

    auto *checkRow = new QHBoxLayout;
    m_zeroFill = new QCheckBox(QStringLiteral("数值字段空值填充 0"), options);
    m_zeroFill->setObjectName(QStringLiteral("CheckBox3"));
    m_clearFirst = new QCheckBox(QStringLiteral("导入前清空"), options);
    m_clearFirst->setObjectName(QStringLiteral("CheckBox1"));
    m_clearFirst->setToolTip(QStringLiteral(
        "物理清空，不可恢复\n默认编辑器导入时自动备份一次\n如无需备份，请关闭设置中的导入备份即可"));
    m_replace = new QCheckBox(QStringLiteral("按编号替换(仅对物品数据库有效)"), options);
    m_replace->setObjectName(QStringLiteral("CheckBox2"));
    m_replace->setToolTip(QStringLiteral("编号不存在时，将直接添加数据"));
    checkRow->addWidget(m_zeroFill);
    checkRow->addWidget(m_clearFirst);
    checkRow->addWidget(m_replace);
    checkRow->addStretch(1);
    optionRows->addLayout(checkRow);

    auto *bottomRow = new QHBoxLayout;
    auto *tables = new QGroupBox(QStringLiteral("数据库选择"), this);
    tables->setObjectName(QStringLiteral("GroupBox2"));
    auto *tableRow = new QHBoxLayout(tables);
    const QString tableNames[] = {QStringLiteral("物品"), QStringLiteral("怪物"), QStringLiteral("技能")};
    for (int table = 0; table < 3; ++table) {
        m_tables[table] = new QRadioButton(tableNames[table], tables);
        m_tables[table]->setObjectName(QStringLiteral("RadioButton%1").arg(table + 1));
        // A change of choice toggles two buttons, the one going off and the one coming on; only
        // the latter may set the table.
        connect(m_tables[table], &QRadioButton::toggled, this, [this, table](bool on) {
            if (on)
                m_table = table;
        });
        tableRow->addWidget(m_tables[table]);
    }
    // Checked after the handlers are connected, so that m_table follows from it.
    m_tables[0]->setChecked(true);
    bottomRow->addWidget(tables);
    bottomRow->addStretch(1);
    m_clearText = new QPushButton(QStringLiteral("清空文本"), this);
    m_clearText->setObjectName(QStringLiteral("Button1"));
    // Both buttons start disabled because the box is empty; onTextChanged enables them once there
    // is something other than blanks.
    m_clearText->setEnabled(false);
    connect(m_clearText, &QPushButton::clicked, m_text, &QPlainTextEdit::clear);
    m_import = new QPushButton(QStringLiteral("导入数据"), this);
    m_import->setObjectName(QStringLiteral("Button2"));
    m_import->setEnabled(false);
    // Keeps the Enter key from setting off an import through this button.
    m_import->setAutoDefault(false);
    connect(m_import, &QPushButton::clicked, this, &ImportDialog::startImport);
    bottomRow->addWidget(m_clearText);
    bottomRow->addWidget(m_import);
    optionRows->addLayout(bottomRow);
    layout->addWidget(options);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 1 with the value 0 draws an empty bar; 0 to 0 would draw the moving "busy"
    // one.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
}

void ImportDialog::prepare(int currentTab)
{
    // Has to come first: onTextChanged, called at the end, does nothing while the dialog counts as
    // busy.
    m_busy = false;
    // The tab is held within 0 to 2: -1 gives 0 and 5 gives 2.
    m_tables[qBound(0, currentTab, 2)]->setChecked(true);
    // Set by hand as well, since a button that is already checked sends no signal.
    m_table = qBound(0, currentTab, 2);
    setControlsEnabled(true);
    onTextChanged();
}

void ImportDialog::onTextChanged()
{
    // During a run the two buttons stay disabled, whatever happens to the text.
    if (m_busy)
        return;
    const bool any = !blankText(m_text->toPlainText());
    m_clearText->setEnabled(any);
    m_import->setEnabled(any);
}

void ImportDialog::browse()
{
    if (m_busy)
        return;
    const QString path = m_chooseFile ? m_chooseFile() : QString();
    // A chooser that was cancelled gives an empty path, and everything stays as it was.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    m_path->setText(QDir::toNativeSeparators(path));
    loadFile(path);
}

void ImportDialog::loadFile(const QString &path)
{
    if (m_busy)
        return;
    try {
        // The file is read before anything is shown: if that fails, the path and the text in the
        // box stay as they were.
        const QString text = readImportFile(path);
        m_path->setText(QDir::toNativeSeparators(path));
        // Split into lines and joined again with single line feeds; setting the text also brings
        // the buttons up to date through onTextChanged.
        m_text->setPlainText(importTextLines(text).join(u'\n'));
    } catch (const Error &e) {
        m_prompter.inform(e.text(), kCaption, PromptIcon::Warning);
    }
}

void ImportDialog::setControlsEnabled(bool on)
{
    m_path->setEnabled(on);
    m_zeroFill->setEnabled(on);
    m_clearFirst->setEnabled(on);
    m_replace->setEnabled(on);
    for (QRadioButton *button : m_tables)
        button->setEnabled(on);
    m_text->setReadOnly(!on);
    m_text->setEnabled(on);
    // Only switching off touches these two buttons. Whether they come on again depends on the
    // text, so that is left to onTextChanged.
    if (!on) {
        m_clearText->setEnabled(false);
        m_import->setEnabled(false);
    }
}

void ImportDialog::setBusy(bool busy)
{
    // The flag changes before the controls do: with it still set, onTextChanged below would return
    // and leave the buttons disabled.
    m_busy = busy;
    setControlsEnabled(!busy);
    if (!busy)
        onTextChanged();
}

// True means that the caller must not close; the user has then been told why.
bool ImportDialog::refuseWhileBusy()
{
    if (!m_busy)
        return false;
    m_prompter.inform(QStringLiteral("正在导入数据，无法关闭！！"), QStringLiteral("导入数据"));
    return true;
}

void ImportDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window arrives here, the Esc key in reject, so both have to ask.
    if (refuseWhileBusy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ImportDialog::reject()
{
    if (refuseWhileBusy())
        return;
    QDialog::reject();
}

void ImportDialog::dragEnterEvent(QDragEnterEvent *event)
{
    // An enter event that is not accepted gets no drop, so during a run, or without a file, the
    // drag is turned away here.
    if (!m_busy && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void ImportDialog::dropEvent(QDropEvent *event)
{
    const QString file = droppedFile(event->mimeData());
    if (file.isEmpty())
        return;
    event->acceptProposedAction();
    loadFile(file);
}

bool ImportDialog::eventFilter(QObject *watched, QEvent *event)
{
    // A file dropped on the path box is loaded as a chosen one is.
    if (watched == m_path && (event->type() == QEvent::DragEnter || event->type() == QEvent::Drop)) {
        // The cast holds for both kinds of event, because QDragEnterEvent derives from QDropEvent.
        auto *drop = static_cast<QDropEvent *>(event);
        const QString file = droppedFile(drop->mimeData());
        // False hands the event on to the line edit, so dropping plain text on it still works.
        if (file.isEmpty() || m_busy)
            return false;
        drop->acceptProposedAction();
        if (event->type() == QEvent::Drop)
            loadFile(file);
        // True ends the event here; otherwise the line edit would insert the address as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Checks and questions come first and leave everything untouched when they fail. Then the run goes
// in steps: the lines are planned on the worker, the plan is put into the dataset, the backup is
// made, and the store is written. The later steps live in the callbacks, so the result arrives
// through finishRun or `fail`, not from this method.
void ImportDialog::startImport()
{
    if (m_busy)
        return;
    const QString text = m_text->toPlainText();
    if (blankText(text)) {
        m_prompter.inform(QStringLiteral("无任何可导入数据"), kCaption);
        return;
    }
    // One copy of the choice serves all the steps, the callbacks included.
    const int table = m_table;
    Dataset *dataset = m_host.dataset ? m_host.dataset(table) : nullptr;
    if (!dataset || !dataset->isOpen()) {
        m_prompter.inform(QStringLiteral("数据库未打开，无法导入"), kCaption, PromptIcon::Warning);
        return;
    }
    // Replacing holds for table 0 alone: with the box ticked and monsters chosen, the run is an
    // ordinary insert.
    const ImportMode mode = m_replace->isChecked() && table == 0 ? ImportMode::Replace : ImportMode::Insert;
    ImportOptions options;
    options.table = table;
    options.mode = mode;
    options.clearFirst = m_clearFirst->isChecked();
    options.zeroFill = m_zeroFill->isChecked();
    // Emptying cannot be taken back: the user says so first.
    if (options.clearFirst) {
        // The count ignores a filter, because rows hidden by one would be emptied too.
        const QString question =
            QStringLiteral("导入前将清空“%1”的全部数据（共 %2 条），清空后不可恢复。\r\n是否继续?")
                .arg(m_tables[table]->text())
                .arg(dataset->unfilteredCount());
        if (m_prompter.ask(question, kCaption, PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No) !=
            PromptAnswer::Yes)
            return;
    }
    // The last point at which the run can be dropped without undoing anything: the dialog is not
    // yet busy and no table has been set aside.
    if (m_host.commitEdits && !m_host.commitEdits())
        return;

    // From here on each way out must end in `fail` or finishRun; they alone make the dialog usable
    // again.
    setBusy(true);
    // All three must hold: the host can be asked, it wants a backup for this mode, and it is able
    // to make one.
    const bool backupWanted = m_host.backupWanted && m_host.backupWanted(mode) && m_host.makeBackup;
    const BackupKind backupKind = mode == ImportMode::Replace ? BackupKind::Replace : BackupKind::Import;

    // Taken once, so that the log's header and the log itself carry the same time.
    const QDateTime moment = QDateTime::currentDateTime();
    // This list has to stay as it is until the end: the result names lines by their position in
    // it, and finishRun looks them up there.
    const QStringList lines = importTextLines(text);
    if (m_host.setAside)
        m_host.setAside(table);
    // Ends a run that wrote nothing: the window as it was, and the message when there is one.
    const auto fail = [this, table](const QString &message) {
        if (m_host.restore)
            m_host.restore(table);
        m_progress->setValue(0);
        setBusy(false);
        // Replaces the result of the run before, so that whoever hears runFinished does not take
        // the old one for this run's.
        m_lastResult = ImportResult();
        if (!message.isEmpty())
            m_prompter.inform(message, QStringLiteral("导入错误提示"), PromptIcon::Error);
        emit runFinished();
    };
    try {
        beginBulkChange(*dataset); // edits waiting are written first, so that the run takes back only itself
    } catch (const Error &e) {
        fail(e.text() + QStringLiteral("\r\n数据表未改动。"));
        return;
    }

    // The lines are read on a worker thread, the rows put into the table here, and the store writes them on
    // the worker again: the window keeps painting, and "取消" counts until the write begins.
    const QString summary = QStringLiteral("导入 %1 条%2")
                                .arg(lines.size())
                                .arg(options.clearFirst ? QStringLiteral("（导入前清空）") : QString());
    auto *run = new BackgroundRun(this, kCaption, QStringLiteral("正在读取 %1 行……").arg(lines.size()));
    // Shared, because the worker fills it and the callback empties it, both possibly after
    // startImport has returned.
    auto plan = std::make_shared<ImportPlan>();
    // Const, so that the planning on the worker thread can read the dataset but not change it
    // through this pointer.
    const Dataset *reading = dataset;
    run->run(
        [reading, lines, options, plan](const ProgressCallback &progress, CancelToken &cancel) {
            *plan = planImport(*reading, lines, options, progress, &cancel);
        },
        [=, this](const RunOutcome &read) {
            if (!read.ok()) {
                run->finish();
                // A cancelled run shows its own text alone; an error has the remark added that the
                // table is unchanged.
                fail(read.cancelled ? runFailureText(read) : read.error + QStringLiteral("\r\n数据表未改动。"));
                return;
            }
            ImportResult result;
            std::shared_ptr<Dataset::PendingWrite> write;
            try {
                // Both objects work by being alive: the note and the hold must cover applying the
                // plan, and the write is taken out before the hold ends.
                const JournalNote note(summary);
                const Dataset::HeldWrites held(*dataset);
                // The plan is moved from and must not be used after this.
                result = applyImportPlan(*dataset, std::move(*plan));
                write = dataset->takeWrite();
            } catch (const Error &e) {
                run->finish();
                fail(e.text() + QStringLiteral("\r\n数据表未改动。"));
                return;
            }
            if (!write) {
                // Nothing to write: neither a backup nor a write step follows, and finishRun is
                // told that no backup was made.
                run->finish();
                if (m_host.restore)
                    m_host.restore(table);
                if (result.stopped())
                    m_prompter.inform(result.stopMessage, kCaption, PromptIcon::Warning);
                finishRun(result, mode, lines, false, moment);
                return;
            }
            // The backup is made just before the write, of the files as they are then: a run cancelled or
            // stopped before leaves no backup folder behind.
            QString backupFolder;
            bool backedUp = false;
            if (backupWanted) {
                run->setLabel(QStringLiteral("正在备份……"));
                QString failure;
                try {
                    // A backup can fail by throwing or by returning a list of failures; both end
                    // up in one text and lead to the same question.
                    const BackupResult made = m_host.makeBackup(backupKind);
                    backupFolder = made.folder;
                    if (!made.ok())
                        failure = made.failures().join(QStringLiteral("\r\n"));
                } catch (const Error &e) {
                    failure = e.text();
                }
                if (!failure.isEmpty() &&
                    m_prompter.ask(QStringLiteral("以下文件备份失败：\r\n%1\r\n是否继续?").arg(failure), kCaption,
                                   PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No) != PromptAnswer::Yes) {
                    QString message;
                    try {
                        // The plan is already in the dataset though not yet written, so giving up
                        // here means taking those rows back.
                        dataset->cancelUpdates();
                    } catch (const Error &again) {
                        message = again.text();
                    }
                    run->finish();
                    // The message is empty when the rows could be taken back: the user chose to
                    // stop and needs no error box for it.
                    fail(message);
                    return;
                }
                backedUp = failure.isEmpty(); // an incomplete one is not called a backup
            }
            run->setLabel(QStringLiteral("正在写入……"));
            // The callback holds copies of the result, the lines and the backup flag, since the
            // scope they come from may be gone when the write ends.
            run->write(*dataset, write, [=, this](const RunOutcome &wrote) {
                if (!wrote.ok()) {
                    // Nothing was written: the rows waiting in the table are taken back with it.
                    QString message = runFailureText(wrote);
                    try {
                        dataset->cancelUpdates();
                    } catch (const Error &again) {
                        message += QStringLiteral("\r\n") + again.text();
                    }
                    // Cancelled before the write began, the backup made for it is a copy of files that did
                    // not change: it goes again.
                    if (wrote.cancelled && !backupFolder.isEmpty())
                        QDir(backupFolder).removeRecursively();
                    run->finish();
                    fail(wrote.cancelled ? message : message + QStringLiteral("\r\n数据表未改动。"));
                    return;
                }
                // The run is ended and the table given back before the messages come up.
                run->finish();
                if (m_host.restore)
                    m_host.restore(table);
                if (result.stopped())
                    m_prompter.inform(result.stopMessage, kCaption, PromptIcon::Warning);
                finishRun(result, mode, lines, backedUp, moment);
            });
        });
}

void ImportDialog::finishRun(const ImportResult &result, ImportMode mode, const QStringList &lines,
                             bool backedUp, const QDateTime &moment)
{
    m_lastResult = result;
    // An empty path means "no log"; the end of this method decides by it whether to offer one.
    m_lastLog.clear();
    const bool replace = mode == ImportMode::Replace;
    QString note;
    QString logFailure;
    if (!result.log.isEmpty()) {
        note = replace ? QStringLiteral(",但替换时产生了错误！") : QStringLiteral(",但导入时产生了错误！");
        try {
            const QStringList header = m_host.logHeader ? m_host.logHeader(moment) : QStringList();
            // The path is set only when writing succeeded. A failure here does not touch the
            // import, which is already done; it is kept and reported at the end.
            m_lastLog =
                writeImportLog(importLogFolder(mode, m_table, m_logBase), moment, header + result.log);
        } catch (const Error &e) {
            logFailure = e.text();
        }
    }
    // The lines that gave no row stay in the box, so that they can be mended and imported again.
    if (result.wroteRows()) {
        QStringList kept;
        for (int line : result.unapplied)
            kept.append(lines.value(line));
        m_text->setPlainText(kept.join(u'\n'));
    }
    // Comes after the text was replaced: onTextChanged did nothing while the dialog was busy, and
    // is now run on what is left. If all lines went in, both buttons end up disabled.
    setBusy(false);
    m_progress->setValue(0);
    if (!replace) {
        // After an insert the options go back to unticked, so emptying the table has to be chosen
        // anew for the next run. After a replace they stay as they are.
        m_clearFirst->setChecked(false);
        m_replace->setChecked(false);
        m_zeroFill->setChecked(false);
    }

    QString counts;
    if (replace)
        counts = QStringLiteral("替换 %1 条，新增 %2 条，跳过 %3 行")
                     .arg(result.replaced)
                     .arg(result.imported)
                     .arg(result.skipped);
    else
        counts = QStringLiteral("导入 %1 条，跳过 %2 行").arg(result.imported).arg(result.skipped);
    // For example, 98 rows in and two lines kept: "导入 98 条", the number skipped, then the 2 lines
    // left in the box.
    if (!result.unapplied.isEmpty())
        counts += QStringLiteral("，未导入的 %1 行留在文本框中").arg(result.unapplied.size());
    if (result.wroteRows()) {
        QString done = replace ? QStringLiteral("替换成功") : QStringLiteral("导入成功");
        if (backedUp)
            done += QStringLiteral("(数据已备份)");
        m_prompter.inform(done + note + QStringLiteral("\r\n") + counts, kCaption);
    } else if (!result.stopped()) {
        m_prompter.inform(QStringLiteral("没有导入任何数据") + note + QStringLiteral("\r\n") + counts,
                          kCaption, PromptIcon::Warning);
    }
    if (!logFailure.isEmpty()) {
        // Either the failure to write the log or the offer to open it, never both: after a failure
        // there is no path.
        m_prompter.inform(logFailure, kCaption, PromptIcon::Warning);
    } else if (!m_lastLog.isEmpty()) {
        const QString question = (replace ? QStringLiteral("替换时，产生了错误，是否查看？")
                                          : QStringLiteral("导入时，产生了错误，是否查看？")) +
                                 QStringLiteral("\r\n") + m_lastLog;
        if (m_prompter.ask(question, kCaption, PromptIcon::Question, PromptButtons::OkCancel,
                           PromptAnswer::Ok) == PromptAnswer::Ok &&
            m_openLog)
            m_openLog(m_lastLog);
    }
    // Sent last, when the result and the log path are set, the dialog is free again and the boxes
    // have been answered.
    emit runFinished();
}

} // namespace vellora
