// The export dialog "数据导出": its options, stored as they change, and the run with its progress.
#include "ExportDialog.h"

#include "BackgroundRun.h"
#include "common/Error.h"
#include "common/Prompter.h"
#include "dataset/Dataset.h"
#include "FileDialogs.h"
#include "interchange/ExportFieldOrder.h"
#include "settings/SettingsStore.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Offers the choices for exporting one table to a text, CSV or Excel file and runs the export on a
// worker thread. Each showing fills the controls from the settings store, and later changes are
// written back at once by the handlers made in buildControls(); m_filling keeps those handlers
// quiet during the filling. runExport() turns the controls into an ExportOptions value, hands it
// to the worker and leaves the ending to finishExport(). While m_running is set, a second export
// and closing the dialog are refused.
const QString kExportModeValue = QStringLiteral("导出的模式");
const QString kOpenAfterValue = QStringLiteral("导出后打开文本");
const QString kCloseAfterValue = QStringLiteral("导出后关闭窗口");
const QString kFormatValue = QStringLiteral("导出文件格式");
const QString kSeparatorValue = QStringLiteral("分隔符模式");
const QString kReplaceModeValue = QStringLiteral("替换符模式");
const QString kPrefixValue = QStringLiteral("前替换符");
const QString kSuffixValue = QStringLiteral("后替换符");

const QString kCaption = QStringLiteral("导出提示");
const QString kNoFieldOrder = QStringLiteral("您尚未选择数据库或选择的数据库有误，已取消了指定字段名");
const QString kExcelWarning =
    QStringLiteral("导出xls且修改后，需自行处理制表符和【\"】,否则无法导入也可以选择导出CSV"
                   "也可以使用Excel或表格打开，是否继续导出？");

// The caption is decoded as UTF-8 because the texts passed in are Chinese; the object name is
// plain ASCII.
QRadioButton *radio(const char *name, const char *text, QWidget *parent)
{
    auto *button = new QRadioButton(QString::fromUtf8(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// On Windows a text or CSV file goes to Notepad, whatever program is registered for its suffix.
// Excel files, and files of any kind on other systems, go to the program the system has
// registered.
void openWithSystem(const QString &path, bool excel)
{
#ifdef Q_OS_WIN
    if (!excel) {
        QProcess::startDetached(QStringLiteral("notepad.exe"), {QDir::toNativeSeparators(path)});
        return;
    }
#else
    Q_UNUSED(excel);
#endif
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

ExportDialog::ExportDialog(SettingsStore &store, Prompter &prompter, Host host, QWidget *parent)
    : QDialog(parent), m_store(store), m_prompter(prompter), m_host(std::move(host))
{
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("数据导出"));
    setModal(true);
    // The handlers reach the file choosers and the opening of the result through these members, so
    // all three must be set before a control is used.
    m_chooseFieldOrderFile = [this] {
        return chooseFileToOpen(
            this, QStringLiteral("请选择一个需要获得字段的数据库"), QString(),
            QStringLiteral("BDE数据库(*.DB *.db);;Access(*.MDB *.mdb);;SQLite(*.DB *.db)"));
    };
    m_chooseFolder = [this](const QString &start) {
        return chooseFolder(this, QStringLiteral("导出目录"), start);
    };
    m_openFile = openWithSystem;
    buildControls();
    // The size hint is only right once buildControls() has filled the layout.
    setFixedSize(sizeHint());
}

// Builds the groups from top to bottom and connects their handlers. Where a button is checked
// here, that happens before its group is connected, so building the dialog writes nothing to the
// settings.
void ExportDialog::buildControls()
{
    auto *column = new QVBoxLayout(this);

    auto *folderGroup = new QGroupBox(QStringLiteral("导出目录 （非必选 默认导出至软件目录下）"), this);
    folderGroup->setObjectName(QStringLiteral("GroupBox1"));
    auto *folderRow = new QHBoxLayout(folderGroup);
    folderRow->addWidget(new QLabel(QStringLiteral("导出目录："), folderGroup));
    m_folder = new QLineEdit(folderGroup);
    m_folder->setObjectName(QStringLiteral("JvDirectoryEdit1"));
    m_folder->setMinimumWidth(360);
    QAction *browse =
        m_folder->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    connect(browse, &QAction::triggered, this, [this] {
        const QString chosen = m_chooseFolder(m_folder->text());
        // An empty result means the chooser was cancelled, and the folder typed before stays.
        if (!chosen.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(chosen));
    });
    folderRow->addWidget(m_folder, 1);
    column->addWidget(folderGroup);

    auto *middle = new QHBoxLayout;
    auto *replaceGroup = new QGroupBox(QStringLiteral("替换符"), this);
    replaceGroup->setObjectName(QStringLiteral("GroupBox2"));
    auto *replaceGrid = new QGridLayout(replaceGroup);
    const char *const replaceNames[4] = {"ReplaceMode1", "ReplaceMode2", "ReplaceMode3", "ReplaceMode4"};
    const char *const replaceTexts[4] = {"不使用", "数据前", "数据后", "数据前后"};
    auto *replaceButtons = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_replaceModes[i] = radio(replaceNames[i], replaceTexts[i], replaceGroup);
        // The id is the array index and also the number stored in the settings, so the order of
        // these names must not change: 0 none, 1 before, 2 after, 3 both.
        replaceButtons->addButton(m_replaceModes[i], i);
        replaceGrid->addWidget(m_replaceModes[i], 0, i);
    }
    m_replaceModes[0]->setChecked(true);
    connect(replaceButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // One change toggles two buttons, the old one off and the new one on. Only the one
        // switched on is stored, and nothing is stored while the stored values are being filled
        // in.
        if (!on || m_filling)
            return;
        store(kReplaceModeValue, id);
        showReplacementMode(id);
    });
    m_prefix = new QLineEdit(replaceGroup);
    m_prefix->setObjectName(QStringLiteral("Edit1"));
    m_suffix = new QLineEdit(replaceGroup);
    m_suffix->setObjectName(QStringLiteral("Edit2"));
    m_clearPrefix = new QPushButton(QStringLiteral("清空"), replaceGroup);
    m_clearPrefix->setObjectName(QStringLiteral("Button1"));
    m_clearSuffix = new QPushButton(QStringLiteral("清空"), replaceGroup);
    m_clearSuffix->setObjectName(QStringLiteral("Button2"));
    replaceGrid->addWidget(new QLabel(QStringLiteral("前："), replaceGroup), 1, 0);
    replaceGrid->addWidget(m_prefix, 1, 1, 1, 2);
    replaceGrid->addWidget(m_clearPrefix, 1, 3);
    replaceGrid->addWidget(new QLabel(QStringLiteral("后："), replaceGroup), 2, 0);
    replaceGrid->addWidget(m_suffix, 2, 1, 1, 2);
    replaceGrid->addWidget(m_clearSuffix, 2, 3);
    // Gives an edit and its clear button the same behaviour: each change of the text is stored
    // under `name`, and the button can be pressed only while the edit is enabled and holds text.
    const auto textHandler = [this](QLineEdit *edit, QPushButton *clear, const QString &name) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit, clear, name](const QString &text) {
            if (m_filling)
                return;
            m_store.writeString(keys::mainKey, name, text);
            clear->setEnabled(edit->isEnabled() && !text.isEmpty());
        });
        connect(clear, &QPushButton::clicked, this, [edit, clear] {
            clear->setEnabled(false);
            edit->clear(); // stores the empty text
        });
    };
    textHandler(m_prefix, m_clearPrefix, kPrefixValue);
    textHandler(m_suffix, m_clearSuffix, kSuffixValue);
    middle->addWidget(replaceGroup, 1);

    auto *separatorGroup = new QGroupBox(QStringLiteral("分隔符"), this);
    separatorGroup->setObjectName(QStringLiteral("GroupBox3"));
    auto *separatorColumn = new QVBoxLayout(separatorGroup);
    m_separators[0] = radio("Separator1", "分号", separatorGroup);
    // The hint is also data: options() takes its first character as the separator of the exported
    // file, so it must begin with that character.
    m_separators[0]->setToolTip(QStringLiteral(";"));
    m_separators[1] = radio("Separator2", "逗号", separatorGroup);
    m_separators[1]->setToolTip(QStringLiteral(","));
    auto *separatorButtons = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        separatorButtons->addButton(m_separators[i], i);
        separatorColumn->addWidget(m_separators[i]);
    }
    m_separators[0]->setChecked(true);
    connect(separatorButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !m_filling)
            store(kSeparatorValue, id);
    });
    middle->addWidget(separatorGroup);

    auto *tableGroup = new QGroupBox(QStringLiteral("数据选择"), this);
    tableGroup->setObjectName(QStringLiteral("GroupBox6"));
    auto *tableColumn = new QVBoxLayout(tableGroup);
    const char *const tableNames[3] = {"DB1", "DB2", "DB3"};
    const char *const tableTexts[3] = {"物品", "怪物", "技能"};
    auto *tableButtons = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_tables[i] = radio(tableNames[i], tableTexts[i], tableGroup);
        tableButtons->addButton(m_tables[i], i);
        tableColumn->addWidget(m_tables[i]);
    }
    // The table is not a stored option; choosing one switches the window to it. That has to come
    // first, because fillFieldBox() reads the fields of the host's current table.
    connect(tableButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (!on || m_filling)
            return;
        m_host.showTable(id);
        fillFieldBox();
    });
    middle->addWidget(tableGroup);

    auto *formatGroup = new QGroupBox(QStringLiteral("导出格式"), this);
    formatGroup->setObjectName(QStringLiteral("GroupBox4"));
    auto *formatColumn = new QVBoxLayout(formatGroup);
    m_formats[0] = radio("R1", "TXT", formatGroup);
    m_formats[0]->setToolTip(QStringLiteral("文本文档"));
    m_formats[1] = radio("R2", "CSV", formatGroup);
    m_formats[1]->setToolTip(QStringLiteral("通用文本，可文本或表格打开"));
    m_formats[2] = radio("R3", "Excel", formatGroup);
    m_formats[2]->setToolTip(QStringLiteral("表格，可用WPS或者Excle打开\n如需导入数据库，请自行转换分隔符"));
    auto *formatButtons = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        formatButtons->addButton(m_formats[i], i);
        formatColumn->addWidget(m_formats[i]);
    }
    m_formats[0]->setChecked(true);
    connect(formatButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && !m_filling)
            store(kFormatValue, id);
    });
    middle->addWidget(formatGroup);
    column->addLayout(middle);

    auto *bottom = new QHBoxLayout;
    auto *modeGroup = new QGroupBox(QStringLiteral("导出方式"), this);
    modeGroup->setObjectName(QStringLiteral("GroupBox7"));
    auto *modeGrid = new QGridLayout(modeGroup);
    m_modes[0] = radio("ExportMode1", "默认", modeGroup);
    // The index is the mode's number in the settings and in ExportMode, not its place on screen.
    // This button has number 4 but stands second in the row.
    m_modes[4] = radio("ExportMode5", "名字", modeGroup);
    m_modes[1] = radio("ExportMode2", "全部", modeGroup);
    m_modes[2] = radio("ExportMode3", "分类", modeGroup);
    m_modes[2]->setToolTip(QStringLiteral("待添加"));
    m_modes[3] = radio("ExportMode4", "字段", modeGroup);
    modeGrid->addWidget(m_modes[0], 0, 0);
    modeGrid->addWidget(m_modes[4], 0, 1);
    modeGrid->addWidget(m_modes[1], 0, 2);
    modeGrid->addWidget(m_modes[2], 0, 3);
    modeGrid->addWidget(m_modes[3], 1, 0);
    m_fieldBox = new QComboBox(modeGroup);
    m_fieldBox->setObjectName(QStringLiteral("ComboBox1"));
    m_fieldBox->setMinimumWidth(150);
    modeGrid->addWidget(m_fieldBox, 1, 1, 1, 2);
    m_columnsButton = new QPushButton(QStringLiteral("显示/隐藏"), modeGroup);
    m_columnsButton->setObjectName(QStringLiteral("Button4"));
    modeGrid->addWidget(m_columnsButton, 1, 3);
    connect(m_columnsButton, &QPushButton::clicked, this, [this] {
        // The field list is built again once the chooser returns; fillFieldBox() keeps the chosen
        // field if it is still there.
        m_host.showColumnChooser();
        fillFieldBox();
    });
    auto *modeButtons = new QButtonGroup(this);
    for (int i = 0; i < 5; ++i)
        modeButtons->addButton(m_modes[i], i);
    m_modes[0]->setChecked(true);
    connect(modeButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (!on || m_filling)
            return;
        store(kExportModeValue, id);
        showExportMode(id);
    });
    bottom->addWidget(modeGroup, 1);

    auto *functionGroup = new QGroupBox(QStringLiteral("导出功能"), this);
    functionGroup->setObjectName(QStringLiteral("GroupBox5"));
    auto *functionColumn = new QVBoxLayout(functionGroup);
    m_fieldOrderBox = new QCheckBox(QStringLiteral("指定字段名"), functionGroup);
    m_fieldOrderBox->setObjectName(QStringLiteral("CheckBox3"));
    m_fieldOrderBox->setToolTip(
        QStringLiteral("选定一个数据库获取字段，并按照获取的字段顺序导出当前数据库的内容"));
    m_closeAfter = new QCheckBox(QStringLiteral("导出后关闭本窗口"), functionGroup);
    m_closeAfter->setObjectName(QStringLiteral("CheckBox2"));
    m_openAfter = new QCheckBox(QStringLiteral("导出后打开文件"), functionGroup);
    m_openAfter->setObjectName(QStringLiteral("CheckBox1"));
    functionColumn->addWidget(m_fieldOrderBox);
    functionColumn->addWidget(m_closeAfter);
    functionColumn->addWidget(m_openAfter);
    // clicked() comes only from the user's click, not from setChecked(). With toggled(), the
    // setChecked(false) in clearFieldOrder() would call the handler again.
    connect(m_fieldOrderBox, &QCheckBox::clicked, this,
            [this](bool checked) { onFieldOrderClicked(checked); });
    connect(m_closeAfter, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_store.writeBool(keys::mainKey, kCloseAfterValue, on);
    });
    connect(m_openAfter, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_store.writeBool(keys::mainKey, kOpenAfterValue, on);
    });
    bottom->addWidget(functionGroup);
    column->addLayout(bottom);

    auto *runRow = new QHBoxLayout;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    runRow->addWidget(m_progress, 1);
    m_startButton = new QPushButton(QStringLiteral("开始导出"), this);
    m_startButton->setObjectName(QStringLiteral("Button3"));
    connect(m_startButton, &QPushButton::clicked, this, [this] {
        // Catches what fails while the export is being prepared. Errors of the run itself arrive
        // in finishExport() as an outcome.
        try {
            runExport();
        } catch (const Error &e) {
            m_prompter.inform(e.text(), kCaption, PromptIcon::Error);
        }
    });
    runRow->addWidget(m_startButton);
    column->addLayout(runRow);
}

// Gives `fallback` when the value is missing or cannot be read as a number. The range is not
// checked here, so callers that use the result as an index bound it themselves.
int ExportDialog::readStored(const QString &name, int fallback) const
{
    try {
        return m_store.valueExists(keys::mainKey, name) ? m_store.readInteger(keys::mainKey, name) : fallback;
    } catch (const Error &) {
        return fallback; // a value of another type: the default, as a fresh setting would be
    }
}

// A stored empty text is returned as it is. A prefix the user has cleared therefore stays empty
// and does not come back as "/".
QString ExportDialog::readStoredText(const QString &name, const QString &fallback) const
{
    try {
        return m_store.valueExists(keys::mainKey, name) ? m_store.readString(keys::mainKey, name) : fallback;
    } catch (const Error &) {
        return fallback;
    }
}

void ExportDialog::store(const QString &name, int value)
{
    m_store.writeInteger(keys::mainKey, name, value);
}

void ExportDialog::showEvent(QShowEvent *event)
{
    // Every showing starts without a field-order source and with the stored options.
    clearFieldOrder(false);
    fillFromSettings();
    QDialog::showEvent(event);
}

void ExportDialog::fillFromSettings()
{
    // While this is set, the handlers neither write the values back nor switch the table. Whatever
    // else they would do has to be called directly below.
    m_filling = true;
    int table = m_host.currentTable();
    // The host may be showing none of the three tables. The first is then chosen and shown, so
    // that the window and the checked button agree.
    if (table < 0 || table > 2) {
        table = 0;
        m_host.showTable(0);
    }
    m_tables[table]->setChecked(true);
    // The stored number is used as an index and may be out of range: 7 becomes 1 and -3 becomes 0.
    m_separators[qBound(0, readStored(kSeparatorValue, 0), 1)]->setChecked(true);
    m_prefix->setText(readStoredText(kPrefixValue, QStringLiteral("/")));
    m_suffix->setText(readStoredText(kSuffixValue, QStringLiteral("\\")));
    const int replaceMode = qBound(0, readStored(kReplaceModeValue, 0), 3);
    m_replaceModes[replaceMode]->setChecked(true);
    // Comes after the two texts are set, because it enables the clear buttons by whether the texts
    // are empty.
    showReplacementMode(replaceMode);
    const int mode = qBound(0, readStored(kExportModeValue, 0), 4);
    m_modes[mode]->setChecked(true);
    showExportMode(mode);
    fillFieldBox();
    m_openAfter->setChecked(readStored(kOpenAfterValue, 0) != 0);
    m_closeAfter->setChecked(readStored(kCloseAfterValue, 0) != 0);
    m_formats[qBound(0, readStored(kFormatValue, 0), 2)]->setChecked(true);
    // Last, so that the changes made above all count as filling and only the user's own changes
    // are stored.
    m_filling = false;
}

// Lists the fields of the current table again and keeps the chosen field by its name, since its
// position may differ in another table. Without a dataset the list stays empty.
void ExportDialog::fillFieldBox()
{
    const QString kept = m_fieldBox->currentText();
    m_fieldBox->clear();
    if (Dataset *dataset = m_host.dataset(m_host.currentTable())) {
        for (const FieldDef &field : dataset->fields()) {
            // The row key and a field named M_ID, in any letter case, are not offered for export.
            if (!field.isRowKey && field.name.compare(QLatin1String("M_ID"), Qt::CaseInsensitive) != 0)
                m_fieldBox->addItem(field.name);
        }
    }
    const int index = m_fieldBox->findText(kept);
    // The former field if it was found, else the first one, else -1 for an empty list.
    m_fieldBox->setCurrentIndex(index >= 0 ? index : (m_fieldBox->count() > 0 ? 0 : -1));
}

// Enables only the texts the mode uses. Mode 2 gives before = false and after = true, so the
// suffix can be edited and the prefix is greyed; mode 3 enables both and mode 0 neither. A clear
// button also needs a text to clear.
void ExportDialog::showReplacementMode(int mode)
{
    const bool before = mode == 1 || mode == 3;
    const bool after = mode == 2 || mode == 3;
    m_prefix->setEnabled(before);
    m_suffix->setEnabled(after);
    m_clearPrefix->setEnabled(before && !m_prefix->text().isEmpty());
    m_clearSuffix->setEnabled(after && !m_suffix->text().isEmpty());
}

void ExportDialog::showExportMode(int mode)
{
    // The field list matters only when a single chosen field is exported, so it is greyed in the
    // other modes.
    m_fieldBox->setEnabled(mode == static_cast<int>(ExportMode::Field));
}

// `checked` is the state after the click. Cancelling the file choice or failing to read the file
// unticks the box again through clearFieldOrder(), so it stays ticked only with a field order that
// was read.
void ExportDialog::onFieldOrderClicked(bool checked)
{
    if (!checked) {
        clearFieldOrder(true);
        return;
    }
    const QString path = m_chooseFieldOrderFile();
    if (path.isEmpty()) {
        clearFieldOrder(true);
        return;
    }
    try {
        // Read into a local first: if this throws, neither the path nor the order has been
        // changed. The table number is bounded because the host may show none of the three tables.
        const QStringList names =
            readFieldOrder(path, qBound(0, m_host.currentTable(), 2), m_host.settings());
        m_fieldOrderPath = path;
        m_fieldOrder = names;
    } catch (const Error &e) {
        // Say why, then what became of the option.
        m_prompter.inform(e.text(), kCaption, PromptIcon::Warning);
        clearFieldOrder(true);
    }
}

// Drops the field order and unticks the box. `tell` is false when a showing starts or an export
// has ended, where the user did not just try to set the option.
void ExportDialog::clearFieldOrder(bool tell)
{
    m_fieldOrderPath.clear();
    m_fieldOrder.clear();
    m_fieldOrderBox->setChecked(false);
    if (tell)
        m_prompter.inform(kNoFieldOrder, kCaption);
}

// Reads the choices from the controls, not from the settings, into a value that the worker can use
// without touching a widget.
ExportOptions ExportDialog::options() const
{
    ExportOptions options;
    options.table = qBound(0, m_host.currentTable(), 2);
    // The index of the checked button is cast to the enum, so the button arrays and the enum
    // values must keep the same order.
    for (int i = 0; i < 5; ++i) {
        if (m_modes[i]->isChecked())
            options.mode = static_cast<ExportMode>(i);
    }
    for (int i = 0; i < 3; ++i) {
        if (m_formats[i]->isChecked())
            options.format = static_cast<ExportFormat>(i);
    }
    // The separator is the checked button's hint text.
    options.separator = m_separators[1]->isChecked() ? m_separators[1]->toolTip().front()
                                                     : m_separators[0]->toolTip().front();
    // Prefix and suffix apply only when single values are written. In the names mode with "both"
    // chosen, the two texts are taken over; in the other modes they are left unset, even if the
    // edits hold text.
    const bool single = options.mode == ExportMode::Field || options.mode == ExportMode::Names;
    if (single && (m_replaceModes[1]->isChecked() || m_replaceModes[3]->isChecked()))
        options.prefix = m_prefix->text();
    if (single && (m_replaceModes[2]->isChecked() || m_replaceModes[3]->isChecked()))
        options.suffix = m_suffix->text();
    options.field = m_fieldBox->currentText();
    options.columns = m_host.shownColumns(options.table);
    // Without the tick, the order in the options stays as it was constructed.
    if (m_fieldOrderBox->isChecked())
        options.fieldOrder = m_fieldOrder;
    return options;
}

// Checks everything that can stop the export before m_running is set, so each early return leaves
// the dialog usable. From there on finishExport() has to be reached to release it.
void ExportDialog::runExport()
{
    if (m_running)
        return;
    // Comes before the rows are read, so that edits still open in the window are part of the
    // export. If they cannot be committed, nothing is exported.
    if (!m_host.commitEdits())
        return;
    const ExportOptions options = this->options();
    if (options.mode == ExportMode::Categories) {
        m_prompter.inform(QStringLiteral("待添加"), kCaption);
        return;
    }
    const Dataset *dataset = m_host.dataset(options.table);
    if (!dataset || !dataset->isOpen()) {
        m_prompter.inform(QStringLiteral("没有打开的数据库，无法导出"), kCaption, PromptIcon::Warning);
        return;
    }
    // Asked for Excel only; any answer but OK ends here, before the controls are locked.
    if (options.format == ExportFormat::Excel &&
        m_prompter.ask(kExcelWarning, QStringLiteral("导入提示"), PromptIcon::Warning,
                       PromptButtons::OkCancel, PromptAnswer::Ok) != PromptAnswer::Ok)
        return;

    const QString typed = m_folder->text().trimmed();
    // An empty or blank entry means the default folder. A typed path is turned to Qt's forward
    // slashes before it is joined with the file name.
    const QString folder = typed.isEmpty() ? defaultExportFolder() : QDir::fromNativeSeparators(typed);
    const QString path = QDir(folder).absoluteFilePath(exportFileName(options));

    // Set before the run starts, so that from here on closing and a second start are refused.
    m_running = true;
    setControlsEnabled(false);
    m_progress->setValue(0);
    // The rows are walked on a worker thread; the box keeps the window from changing them meanwhile.
    auto *box = new BackgroundRun(this, QStringLiteral("数据导出"),
                                  QStringLiteral("正在导出到 %1 ……").arg(QDir::toNativeSeparators(path)));
    connect(box, &BackgroundRun::progressed, m_progress, [this](qint64 done, qint64 total) {
        // The maximum is raised before the value, which would otherwise be ignored when it lies
        // beyond the old range. It is at least 1, as 0 would show a busy bar for an empty table.
        m_progress->setMaximum(int(qMax<qint64>(total, 1)));
        m_progress->setValue(int(done));
    });
    // Written by the worker and read after the run has ended; both lambdas hold it, so it outlives
    // this method.
    auto summary = std::make_shared<ExportSummary>();
    box->run(
        [dataset, options, path, summary](const ProgressCallback &progress, CancelToken &cancel) {
            *summary = exportToFile(*dataset, options, path, progress, &cancel);
        },
        [this, box, options, path, summary](const RunOutcome &outcome) {
            // The progress box goes first, so the messages of finishExport() do not appear while
            // it is still open.
            box->finish();
            finishExport(outcome, options, path, *summary);
        });
}

void ExportDialog::finishExport(const RunOutcome &outcome, const ExportOptions &options, const QString &path,
                                const ExportSummary &summary)
{
    // Cleared before anything else, since closeEvent() and reject() refuse as long as it is set.
    m_running = false;
    setControlsEnabled(true);
    m_progress->setValue(0);

    // Written first, reported after: the box says what happened to the file.
    if (outcome.cancelled)
        m_prompter.inform(runFailureText(outcome), kCaption);
    else if (!outcome.ok())
        m_prompter.inform(outcome.error, kCaption, PromptIcon::Error);
    else
        m_prompter.inform(exportConfirmation(options, path, summary), kCaption);
    // A field order holds for one export only. It is dropped after a failed or cancelled one too,
    // without the message.
    if (m_fieldOrderBox->isChecked())
        clearFieldOrder(false);
    // Only a completed export goes on to open the file or close the dialog.
    if (!outcome.ok())
        return;
    if (m_openAfter->isChecked())
        m_openFile(path, options.format == ExportFormat::Excel);
    if (m_closeAfter->isChecked())
        accept();
}

void ExportDialog::setControlsEnabled(bool enabled)
{
    // Only the direct children are switched, and the controls in the groups follow their group. Qt
    // remembers a control that was disabled by itself, so a greyed prefix or field list is still
    // greyed when its group is enabled again.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != m_progress)
            child->setEnabled(enabled);
    }
}

void ExportDialog::closeEvent(QCloseEvent *event)
{
    // A run in progress walks the table's rows: the dialog stays until it ends.
    if (m_running) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Esc comes here without a close event, so the run has to be guarded here as well as in
// closeEvent().
void ExportDialog::reject()
{
    if (!m_running)
        QDialog::reject();
}

} // namespace vellora
