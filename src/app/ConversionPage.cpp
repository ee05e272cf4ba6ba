// The tab "数据库转换": the open database converted into another storage mode, with progress and a summary.
#include "ConversionPage.h"

#include "BackgroundRun.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "FileDialogs.h"

#include <memory>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Lets the user pick a target for the open database, converts it on a worker thread and reports
// the end. The host's callbacks supply the settings and the source: refresh loads them and
// targetChanged turns them into default names and folders, which the user may edit. start asks for
// the source again, builds a request from the fields and hands it to a BackgroundRun, whose
// continuation calls finish on the window's thread. m_running marks the time between, so that late
// progress steps do not overwrite the result. setHost has to come before the first refresh for a
// source to be found.
const QString kCaption = QStringLiteral("数据库转换");

// Builds the report of a successful conversion, one line per fact. Backup folders, cuts and notes
// appear only when the result has them, while the verified count and the server settings are
// written even if no text was cut.
QString summaryOf(const ConversionResult &result, const ConversionRequest &request)
{
    QStringList lines;
    lines.append(QStringLiteral("转换完成：%1 → %2")
                     .arg(storageModeName(request.source.connectionMode), storageModeName(request.targetMode)));
    for (const ConvertedTable &table : result.tables)
        lines.append(QStringLiteral("  %1：%2 行").arg(table.name).arg(table.rows));
    lines.append(QStringLiteral("校验：读回的 %1 个值与源一致").arg(result.verifiedValues));
    for (const QString &path : result.paths)
        lines.append(QStringLiteral("写入：%1").arg(path));
    if (!result.backupFolder.isEmpty())
        lines.append(QStringLiteral("转换前的备份：%1").arg(QDir::toNativeSeparators(result.backupFolder)));
    if (!result.replacedBackupFolder.isEmpty())
        lines.append(QStringLiteral("被替换的原有目标已备份到：%1").arg(QDir::toNativeSeparators(result.replacedBackupFolder)));
    if (!result.cuts.isEmpty()) {
        lines.append(QStringLiteral("截断的文字（%1 处）：").arg(result.cuts.size()));
        // The last three texts go in through one arg call, which replaces its markers in a single
        // pass: a "%5" inside the text before the cut is shown as it stands and not filled with
        // the text after it.
        for (const TextCut &cut : result.cuts)
            lines.append(QStringLiteral("  %1 第 %2 行 %3：“%4” → “%5”").arg(cut.table).arg(cut.row).arg(cut.field, cut.before, cut.after));
    }
    for (const QString &note : result.notes)
        lines.append(QStringLiteral("说明：%1").arg(note));
    lines.append(QStringLiteral("服务端 Config.ini 的 [GameConf] 需要以下设置（本程序不会修改 Config.ini）："));
    for (const QString &line : result.configLines)
        lines.append(QStringLiteral("  ") + line);
    return lines.join(u'\n');
}

} // namespace

// Lays out the page without a source: the folder and name fields stay empty until refresh has
// found a database and targetChanged fills in the defaults.
ConversionPage::ConversionPage(Prompter &prompter, QWidget *parent) : QWidget(parent), m_prompter(prompter)
{
    setObjectName(QStringLiteral("ConversionPage"));
    auto *column = new QVBoxLayout(this);

    auto *sourceGroup = new QGroupBox(QStringLiteral("源数据库（当前打开的数据库）"), this);
    auto *sourceLayout = new QVBoxLayout(sourceGroup);
    m_sourceLabel = new QLabel(sourceGroup);
    m_sourceLabel->setObjectName(QStringLiteral("ConvertSourceLabel"));
    m_sourceLabel->setWordWrap(true);
    m_sourceLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sourceLayout->addWidget(m_sourceLabel);
    column->addWidget(sourceGroup);

    auto *targetGroup = new QGroupBox(QStringLiteral("目标数据库"), this);
    auto *form = new QFormLayout(targetGroup);
    auto *modeRow = new QHBoxLayout;
    m_target = new QComboBox(targetGroup);
    m_target->setObjectName(QStringLiteral("ConvertTargetMode"));
    // The row order matters, because other code addresses rows by number: row 0 is mode 2, row 1
    // is mode 0 and row 2 is mode 1. The mode itself travels as item data, so targetMode does not
    // depend on the row.
    m_target->addItem(storageModeName(2), 2);
    m_target->addItem(storageModeName(0), 0);
    m_target->addItem(storageModeName(1), 1);
    m_accessReason = new QLabel(targetGroup);
    m_accessReason->setObjectName(QStringLiteral("ConvertAccessReason"));
    const QString accessRefusal = accessTargetRefusal();
    if (!accessRefusal.isEmpty()) {
        // Shown, but not to be chosen, with the reason beside it.
        auto *model = static_cast<QStandardItemModel *>(m_target->model());
        // The cast above holds because a combo box creates a QStandardItemModel of its own unless
        // it is given another model. Setting a different model would break this and the same cast
        // in refresh.
        model->item(2)->setEnabled(false);
        model->item(2)->setToolTip(accessRefusal);
        m_accessReason->setText(QStringLiteral("Access：") + accessRefusal);
    }
    modeRow->addWidget(m_target);
    modeRow->addWidget(m_accessReason, 1);
    form->addRow(QStringLiteral("转换为："), modeRow);

    auto *folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(targetGroup);
    m_folder->setObjectName(QStringLiteral("ConvertFolder"));
    m_browse = new QPushButton(QStringLiteral("浏览..."), targetGroup);
    folderRow->addWidget(m_folder, 1);
    folderRow->addWidget(m_browse);
    form->addRow(QStringLiteral("目标文件夹："), folderRow);
    m_sqliteName = new QLineEdit(targetGroup);
    m_sqliteName->setObjectName(QStringLiteral("ConvertSqliteName"));
    form->addRow(QStringLiteral("SQLite 文件名："), m_sqliteName);

    auto *tables = new QGridLayout;
    tables->addWidget(new QLabel(QStringLiteral("选择"), targetGroup), 0, 0);
    tables->addWidget(new QLabel(QStringLiteral("目标名称"), targetGroup), 0, 1);
    for (int table = 0; table < 3; ++table) {
        m_tableBoxes[table] = new QCheckBox(Database::tableCaption(table), targetGroup);
        m_tableBoxes[table]->setObjectName(QStringLiteral("ConvertTable%1").arg(table + 1));
        m_tableBoxes[table]->setChecked(true);
        m_tableNames[table] = new QLineEdit(targetGroup);
        m_tableNames[table]->setObjectName(QStringLiteral("ConvertTableName%1").arg(table + 1));
        tables->addWidget(m_tableBoxes[table], table + 1, 0);
        tables->addWidget(m_tableNames[table], table + 1, 1);
    }
    form->addRow(QStringLiteral("数据表："), tables);
    m_cutTexts = new QCheckBox(QStringLiteral("允许把超长的文字截断到字段长度（逐条列出）"), targetGroup);
    m_cutTexts->setObjectName(QStringLiteral("ConvertCutTexts"));
    form->addRow(QString(), m_cutTexts);
    m_backupLabel = new QLabel(targetGroup);
    m_backupLabel->setObjectName(QStringLiteral("ConvertBackupLabel"));
    form->addRow(QString(), m_backupLabel);
    column->addWidget(targetGroup);

    auto *actions = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("开始转换"), this);
    m_start->setObjectName(QStringLiteral("ConvertStart"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ConvertProgress"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    actions->addWidget(m_start);
    actions->addWidget(m_progress, 1);
    column->addLayout(actions);
    m_summary = new QPlainTextEdit(this);
    m_summary->setObjectName(QStringLiteral("ConvertSummary"));
    m_summary->setReadOnly(true);
    column->addWidget(m_summary, 1);

    // Connected only after the items are in, so the index change caused by adding the first item
    // does not reach targetChanged.
    connect(m_target, &QComboBox::currentIndexChanged, this, &ConversionPage::targetChanged);
    connect(m_start, &QPushButton::clicked, this, &ConversionPage::start);
    connect(m_browse, &QPushButton::clicked, this, [this] {
        const QString chosen = chooseFolder(this, QStringLiteral("请选择目标文件夹"), m_folder->text());
        // An empty answer leaves the folder field as it was.
        if (!chosen.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(chosen));
    });
}

ConversionPage::~ConversionPage() = default;

void ConversionPage::setHost(Host host)
{
    // The callbacks used on this page are each tested before a call, so a host may leave some
    // unset; without a source callback the page behaves as if no database were open.
    m_host = std::move(host);
}

int ConversionPage::targetMode() const
{
    return m_target->currentData().toInt();
}

// Rereads the settings and the source and puts the fields back to their defaults, so names the
// user typed before are replaced. It passes false to the source callback, where start passes true
// to have waiting edits written first.
void ConversionPage::refresh()
{
    // During a run this would enable the start button again and replace the source and field
    // values under the conversion.
    if (isRunning())
        return;
    m_settings = m_host.settings ? m_host.settings() : AppSettings();
    // Cleared first, so that a missing callback and a callback that returns nothing both end in
    // the branch below.
    m_source.reset();
    if (m_host.source)
        m_source = m_host.source(false);
    if (!m_source) {
        m_sourceLabel->setText(QStringLiteral("当前没有打开的数据库"));
        m_start->setEnabled(false);
        return;
    }
    const QString where = m_source->connectionMode == 0 ? m_source->dbFolder : m_source->databasePath;
    m_sourceLabel->setText(
        QStringLiteral("%1：%2").arg(storageModeName(m_source->connectionMode), QDir::toNativeSeparators(where)));
    m_backupLabel->setText(m_settings.backupBeforeConvert ? QStringLiteral("转换前先备份当前数据库（设置：转换时备份）")
                                                          : QStringLiteral("转换前不备份当前数据库（设置：转换时备份 未开启）"));
    // The other mode is the usual target; the source's own mode cannot be chosen.
    auto *model = static_cast<QStandardItemModel *>(m_target->model());
    // Only rows 0 and 1 are switched; row 2 keeps the state the constructor gave it. A source of
    // mode 2 disables row 0 and leaves row 1, while a source of mode 1 leaves both open.
    for (int i = 0; i < 2; ++i)
        model->item(i)->setEnabled(m_target->itemData(i).toInt() != m_source->connectionMode);
    // A source of mode 2 selects row 1, which is mode 0; a source of mode 0 or 1 selects row 0,
    // which is mode 2. The selected row is therefore not the source's own mode.
    const int wanted = m_source->connectionMode == 2 ? 1 : 0;
    // The combo box signals only a real change of index. When the wanted row is already current,
    // targetChanged has to be called directly, or the fields would keep the defaults of the
    // database opened before.
    if (m_target->currentIndex() != wanted)
        m_target->setCurrentIndex(wanted);
    else
        targetChanged();
    m_start->setEnabled(true);
}

// Fills the fields with the defaults for the chosen mode, overwriting what was typed. The tick
// boxes are left alone, so the choice of tables survives a change of target.
void ConversionPage::targetChanged()
{
    if (!m_source)
        return;
    const ConversionRequest defaults = defaultConversion(*m_source, targetMode(), m_settings, m_settings.versionDir);
    m_folder->setText(QDir::toNativeSeparators(defaults.targetFolder));
    m_sqliteName->setText(defaults.sqliteFileName);
    m_sqliteName->setEnabled(targetMode() == 2);
    for (int table = 0; table < 3; ++table)
        m_tableNames[table]->setText(defaults.targetNames[table]);
}

// Locks the inputs for a run and opens them after it. The SQLite name is handled apart, since
// unlocking must not open it for a target that has no use for it.
void ConversionPage::setControlsEnabled(bool on)
{
    // The list's type is spelled out because the members are pointers to different widget classes,
    // from which no common element type could be deduced.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_target, m_folder, m_browse, m_cutTexts, m_start})
        widget->setEnabled(on);
    m_sqliteName->setEnabled(on && targetMode() == 2);
    for (int table = 0; table < 3; ++table) {
        m_tableBoxes[table]->setEnabled(on);
        m_tableNames[table]->setEnabled(on);
    }
}

// Checks and questions come first, and each early return leaves the controls as they were. Only
// after the last one is the page locked and the worker started.
void ConversionPage::start()
{
    if (isRunning())
        return;
    // The edits waiting in the grids are written first: the conversion reads the files.
    m_source = m_host.source ? m_host.source(true) : std::nullopt;
    if (!m_source)
        return;
    if (targetMode() == 1) {
        m_prompter.inform(accessTargetRefusal(), kCaption, PromptIcon::Warning);
        return;
    }
    // The defaults supply the parts of the request that this page has no field for; the user's
    // entries are then laid over them, with surrounding spaces removed.
    ConversionRequest request = defaultConversion(*m_source, targetMode(), m_settings, m_settings.versionDir);
    request.targetFolder = m_folder->text().trimmed();
    request.sqliteFileName = m_sqliteName->text().trimmed();
    for (int table = 0; table < 3; ++table) {
        request.selected[table] = m_tableBoxes[table]->isChecked();
        request.targetNames[table] = m_tableNames[table]->text().trimmed();
    }
    request.cutTexts = m_cutTexts->isChecked();
    request.backupFirst = m_settings.backupBeforeConvert;
    // This needs the finished request, as the folder, names and ticked tables decide which targets
    // are looked for. The replace flag is set only after a Yes, and No is the preselected answer.
    const QStringList existing = existingTargets(request);
    if (!existing.isEmpty()) {
        QStringList shown;
        for (const QString &path : existing)
            shown.append(QDir::toNativeSeparators(path));
        const PromptAnswer answer = m_prompter.ask(
            QStringLiteral("目标已存在：\r\n%1\r\n是否替换？替换前会先把它备份到目标文件夹的 Back 文件夹。")
                .arg(shown.join(QStringLiteral("\r\n"))),
            kCaption, PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::No);
        if (answer != PromptAnswer::Yes)
            return;
        request.replace = true;
    }

    // From here each ending, a cancel included, comes back through the continuation below, where
    // finish unlocks the controls.
    setControlsEnabled(false);
    m_progress->setValue(0);
    m_summary->setPlainText(QStringLiteral("正在转换..."));
    m_running = true;
    // The conversion runs on a worker thread; the box keeps the window from changing the tables meanwhile.
    auto *box = new BackgroundRun(window(), kCaption, QStringLiteral("正在转换..."));
    // Shared by the work and its continuation, so it outlives this method. No lock is needed: the
    // continuation reads it only after the worker has ended.
    auto result = std::make_shared<ConversionResult>();
    // Steps queued from the worker may arrive after the page is gone; this pointer is then null
    // and the step is skipped.
    QPointer<ConversionPage> self(this);
    box->run(
        [request, result, box, self](const ProgressCallback &progress, CancelToken &cancel) {
            *result = convertDatabase(
                request,
                [&](const QString &step, qint64 done, qint64 total) {
                    progress(done, total);
                    // Whole percent, rounded down: 1 of 3 gives 33. A total of 0 counts as 0
                    // percent, which also avoids dividing by zero.
                    const int percent = total > 0 ? int(done * 100 / total) : 0;
                    // The box outlives its work, and the step is shown from the window's thread.
                    QMetaObject::invokeMethod(
                        box,
                        [box, self, step, percent] {
                            box->setLabel(QStringLiteral("正在转换：%1").arg(step));
                            if (self && self->m_running) { // not after the end was shown
                                self->m_progress->setValue(percent);
                                // The progress bar replaces %p with its percentage, so the text
                                // shows the step followed by, for example, "33%".
                                self->m_progress->setFormat(step + QStringLiteral(" %p%"));
                            }
                        },
                        Qt::QueuedConnection);
                },
                &cancel);
        },
        [this, box, result, request](const RunOutcome &outcome) {
            // The box goes before finish opens its messages, so it does not stay up behind them.
            // m_running is cleared before them too, so a step still queued cannot overwrite the
            // final text.
            box->finish();
            m_running = false;
            finish(outcome.ok() ? std::optional<ConversionResult>(*result) : std::nullopt,
                   runFailureText(outcome), request, outcome.cancelled);
        });
}

// Shows how the run ended; an empty result means failure or cancel, with the reason in error. A
// failure is announced by conversionFinished after the message is answered, a success before the
// question about opening the new database.
void ConversionPage::finish(const std::optional<ConversionResult> &result, const QString &error,
                            const ConversionRequest &request, bool cancelled)
{
    setControlsEnabled(true);
    if (!result) {
        m_progress->setValue(0);
        // Removes the name of the last step, which would otherwise stay on the bar.
        m_progress->setFormat(QStringLiteral("%p%"));
        m_summary->setPlainText(QStringLiteral("转换未完成，目标没有改动：\n") + error);
        if (!cancelled) // a cancel is the user's own; the summary says what became of it
            m_prompter.inform(error, QStringLiteral("数据库转换失败"), PromptIcon::Warning);
        emit conversionFinished(false);
        return;
    }
    m_progress->setValue(100);
    m_progress->setFormat(QStringLiteral("完成 %p%"));
    m_summary->setPlainText(summaryOf(*result, request));
    emit conversionFinished(true);
    const PromptAnswer answer =
        m_prompter.ask(QStringLiteral("转换完成，全部 %1 个值校验一致。\r\n是否打开转换后的数据库？\r\n\r\n服务端 Config.ini 需要：\r\n%2")
                           .arg(result->verifiedValues)
                           .arg(result->configLines.join(QStringLiteral("\r\n"))),
                       kCaption, PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes);
    // Takes the values from the request and not from the fields, which a refresh triggered by the
    // signal above may have refilled.
    if (answer == PromptAnswer::Yes && m_host.openConverted)
        m_host.openConverted(request.targetMode, request.targetFolder, request.sqliteFileName);
}

} // namespace vellora
