// The settings dialog: three tabs of stored settings, each written and applied the moment it changes.
#include "SettingsDialog.h"

#include "common/Error.h"
#include "common/Prompter.h"
#include "database/Database.h"
#include "FileDialogs.h"
#include "journal/ChangeJournal.h"
#include "MainWindow.h"
#include "parts/BackupsPart.h"
#include "parts/DropDownsPart.h"
#include "server/QuickVersions.h"
#include "settings/AppSettings.h"
#include "settings/SettingsRules.h"
#include "settings/SettingsStore.h"

#include <limits>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Turns the plain character names of the tables and helpers below into object names;
// QStringLiteral takes only a literal, not a pointer. The names must stay within Latin-1.
QString n(const char *name)
{
    return QString::fromLatin1(name);
}

// setRange() moves the value into the range: a box with a minimum of 1 starts at 1, not 0. This
// happens before a caller can connect a handler, so it writes no setting.
QSpinBox *spinBox(const char *name, int minimum, int maximum, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(n(name));
    box->setRange(minimum, maximum);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    return box;
}

// The value a spin box stands for; a box the user emptied counts as 0.
int spinValue(const QSpinBox *box)
{
    // value() still gives the last valid number while the box is empty, so the text has to be
    // looked at first.
    return box->cleanText().trimmed().isEmpty() ? 0 : box->value();
}

} // namespace

// The tabs are built once and hold no stored values yet; showEvent() fills them at each showing.
// Boxes made by storedBox() keep pointers into the window's settings, so that object must stay in
// place as long as the dialog lives.
SettingsDialog::SettingsDialog(MainWindow &window) : QDialog(&window), m_window(window)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("设置"));
    auto *column = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PageControl1"));
    tabs->addTab(buildBasicTab(), QStringLiteral("基本设置"));
    tabs->addTab(buildDropDownTab(), QStringLiteral("字段下拉设置"));
    tabs->addTab(buildTableTab(), QStringLiteral("数据表设置"));
    column->addWidget(tabs);
}

// Makes a check box tied to one bool of the settings, in both directions: a tick by the user goes
// to `setting`, then to the store, then to `after`; fillFromSettings() brings the value back into
// the box through m_mirrors.
QCheckBox *SettingsDialog::storedBox(const char *name, const QString &text, const QString &settingName,
                                     bool *setting, const std::function<void()> &after)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(n(name));
    // Of the boxes made here only m2NoPrompt lies under extensionKey; any other setting name is
    // written under mainKey. A new setting that belongs under extensionKey has to be added to this
    // test, or it is written to the wrong place.
    const QString key = settingName == keys::m2NoPrompt ? keys::extensionKey : keys::mainKey;
    // setChecked() from the program fires toggled just as a click does; m_filling tells the two
    // apart, so that showing the dialog neither writes nor applies anything.
    connect(box, &QCheckBox::toggled, this, [this, key, settingName, setting, after](bool on) {
        if (m_filling)
            return;
        *setting = on;
        // The bool in memory is set before this write and `after` comes last, so the code that
        // applies the setting already reads the new value.
        m_window.settingsStore().writeBool(key, settingName, on);
        if (after)
            after();
    });
    // Each pair lets fillFromSettings() set the box without a line of its own; a box made outside
    // this method must be filled there by hand.
    m_mirrors.append({box, setting});
    return box;
}

QWidget *SettingsDialog::buildBasicTab()
{
    // A reference to the live settings, not a copy: the addresses handed to storedBox() below
    // point into it.
    AppSettings &s = m_window.editableSettings();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *grid = new QGridLayout(page);

    // Backups
    auto *backup = new QGroupBox;
    backup->setObjectName(QStringLiteral("GroupBox1"));
    auto *backupColumn = new QVBoxLayout(backup);
    auto *periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(QStringLiteral("备份周期：")));
    // The bound is 2147483647 / 60 = 35791394 minutes. That is 2147483640 seconds, which fits a
    // qint32, but with 59 seconds more the sum is 52 too large; saveBackupPeriod() therefore adds
    // up in 64 bits.
    m_minutes = spinBox("SpinEdit1", 0, std::numeric_limits<qint32>::max() / 60, backup);
    periodRow->addWidget(m_minutes);
    periodRow->addWidget(new QLabel(QStringLiteral("分")));
    // Every stored period shows exactly: 0 to 59 seconds, the minimum period being kept by "保存".
    m_seconds = spinBox("SpinEdit2", 0, 59, backup);
    // Only a starting value; fillFromSettings() replaces it when the dialog is shown.
    m_seconds->setValue(kMinimumBackupSeconds);
    periodRow->addWidget(m_seconds);
    periodRow->addWidget(new QLabel(QStringLiteral("秒")));
    auto *save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("Button1"));
    // Minutes and seconds make up one value, so neither box has a change handler: a period that is
    // half typed is not checked or stored until the button is pressed.
    connect(save, &QPushButton::clicked, this, &SettingsDialog::saveBackupPeriod);
    periodRow->addWidget(save);
    periodRow->addStretch(1);
    backupColumn->addLayout(periodRow);
    m_autoBackup = new QCheckBox(QStringLiteral("启用自动备份"));
    m_autoBackup->setObjectName(QStringLiteral("Back0"));
    // Not a storedBox(): the tick is handed to the backups part, and the dialog itself writes
    // neither the setting nor the store. For that reason fillFromSettings() sets this box
    // separately.
    connect(m_autoBackup, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_window.backups().setAutomaticBackup(on);
    });
    backupColumn->addWidget(m_autoBackup);
    auto *others = new QGroupBox(QStringLiteral("其他备份（取消勾选则不进行备份）"));
    others->setObjectName(QStringLiteral("GroupBox2"));
    auto *othersRow = new QHBoxLayout(others);
    // One row per box. `member` says which bool of AppSettings the box stands for, and `setting`
    // points to the name it is stored under; the two must belong together, or a tick would be kept
    // under another setting's name.
    struct BackupBox
    {
        const char *name;
        const char16_t *text;
        const char16_t *hint;
        const QString *setting;
        bool AppSettings::*member;
    };
    const BackupBox backupBoxes[] = {
        {"Back1", u"导入", u"导入数据时会备份当前打开的数据库", &keys::backupBeforeImport,
         &AppSettings::backupBeforeImport},
        {"Back2", u"排序", u"排序时会备份当前打开的数据库", &keys::backupBeforeSort,
         &AppSettings::backupBeforeSort},
        {"Back3", u"替换", u"替换时会备份当前打开的数据库（替换属于导入界面的功能）",
         &keys::backupBeforeReplace, &AppSettings::backupBeforeReplace},
        {"Back4", u"转换", u"数据库转换时会备份当前打开的数据库（转换仅为字段调整后的转换）",
         &keys::backupBeforeConvert, &AppSettings::backupBeforeConvert},
        {"Back5", u"生成", u"数据库生成时会备份当前打开的数据库（如生成目录非当前数据库路径时，不备份）",
         &keys::backupBeforeGenerate, &AppSettings::backupBeforeGenerate},
    };
    for (const BackupBox &b : backupBoxes) {
        // `s.*b.member` picks the bool in the live settings, for "Back1" s.backupBeforeImport, and
        // its address is what the box writes through.
        QCheckBox *box = storedBox(b.name, QString::fromUtf16(b.text), *b.setting, &(s.*b.member));
        box->setToolTip(QString::fromUtf16(b.hint));
        othersRow->addWidget(box);
        m_backupBoxes << box;
    }
    backupColumn->addWidget(others);
    grid->addWidget(backup, 0, 0, 1, 2);

    // Item information display
    auto *display = new QGroupBox(QStringLiteral("物品显示模式"));
    display->setObjectName(QStringLiteral("GroupBox3"));
    auto *displayRow = new QHBoxLayout(display);
    m_textDisplay = new QRadioButton(QStringLiteral("文本显示"));
    m_textDisplay->setObjectName(QStringLiteral("HintText1"));
    m_editDisplay = new QRadioButton(QStringLiteral("修改模式"));
    m_editDisplay->setObjectName(QStringLiteral("HintText2"));
    displayRow->addWidget(m_textDisplay);
    displayRow->addWidget(m_editDisplay);
    for (int mode = 0; mode < 2; ++mode) {
        QRadioButton *button = mode == 0 ? m_textDisplay : m_editDisplay;
        // Choosing one button switches the other off, so two toggled signals arrive. Only the one
        // with `on` true is acted on, and the mode is stored and applied once.
        connect(button, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (m_filling || !on)
                return;
            m_window.editableSettings().itemInfoMode = mode;
            m_window.settingsStore().writeInteger(keys::mainKey, keys::itemInfoMode, mode);
            m_window.applyItemInfoMode();
        });
    }
    grid->addWidget(display, 1, 0);

    // Engine type
    auto *engine = new QGroupBox(QStringLiteral("引擎类型"));
    engine->setObjectName(QStringLiteral("GroupBox4"));
    auto *engineRow = new QHBoxLayout(engine);
    m_engine = new QComboBox;
    m_engine->setObjectName(QStringLiteral("ComboBox1"));
    m_engine->addItems({QStringLiteral("Gom"), QStringLiteral("Gee"), QStringLiteral("Blue")});
    // The index is the stored number: Gom 0, Gee 1, Blue 2. The order of the items must not
    // change, or stored settings would mean another engine. A combo box reports -1 when nothing is
    // chosen, which the range test drops.
    connect(m_engine, &QComboBox::currentIndexChanged, this, [this](int engineType) {
        if (m_filling || engineType < 0 || engineType > 2)
            return;
        AppSettings &settings = m_window.editableSettings();
        // Taken before the setting is overwritten, since applyEngineType() is given the old type:
        // going from Gom to Blue stores 2 and passes 0.
        const int previous = settings.engineType;
        settings.engineType = engineType;
        m_window.settingsStore().writeInteger(keys::mainKey, keys::engineType, engineType);
        m_window.applyEngineType(previous);
    });
    engineRow->addWidget(m_engine);
    grid->addWidget(engine, 1, 1);

    // Connection mode and database names
    auto *database = new QGroupBox(QStringLiteral("数据库名称设置 (切换失败将自动转为可打开的类型)"));
    database->setObjectName(QStringLiteral("GroupBox5"));
    auto *databaseGrid = new QGridLayout(database);
    const char *modeNames[5] = {"DB1", "DB2", "DB3", "DB4", "DB5"};
    const QString modeTexts[5] = {QStringLiteral("BDE"), QStringLiteral("Access"), QStringLiteral("SQLIte"),
                                  QStringLiteral("Mysql"), QStringLiteral("Mssql")};
    auto *modeRow = new QHBoxLayout;
    for (int mode = 0; mode < 5; ++mode) {
        auto *button = new QRadioButton(modeTexts[mode]);
        button->setObjectName(n(modeNames[mode]));
        modeRow->addWidget(button);
        // Buttons that cannot be used are added too, so that the index in the list equals the
        // connection mode.
        m_modeButtons << button;
        // Modes 3 and 4 are shown but disabled, and get no handler.
        if (mode >= 3) {
            button->setEnabled(false);
            continue;
        }
        // A change of mode also switches off the button chosen before; its signal has `on` false
        // and is passed over, so the connection is switched once per click.
        connect(button, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (!m_filling && on)
                connectionModeChosen(mode);
        });
    }
    databaseGrid->addLayout(modeRow, 0, 0, 1, 2);
    const char *nameBoxes[4] = {"DBName1", "DBName2", "DBName3", "DBName4"};
    const QString nameLabels[4] = {QStringLiteral("Access名称："), QStringLiteral("SQLite名称："),
                                   QStringLiteral("Mysql 名称："), QStringLiteral("Mmsql 名称：")};
    for (int i = 0; i < 4; ++i) {
        auto *edit = new QLineEdit;
        edit->setObjectName(n(nameBoxes[i]));
        databaseGrid->addWidget(new QLabel(nameLabels[i]), 1 + i, 0);
        databaseGrid->addWidget(edit, 1 + i, 1);
        // The last two names are shown but cannot be edited. They are not kept in a member either,
        // so the assignment at the end of the loop is reached only for Access and SQLite.
        if (i >= 2) {
            edit->setEnabled(false);
            continue;
        }
        const int mode = i + 1; // Access 1, SQLite 2
        QAction *browse =
            edit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
        browse->setObjectName(n(nameBoxes[i]) + QStringLiteral("Browse"));
        connect(browse, &QAction::triggered, this, [this, mode] { browseDatabaseName(mode); });
        // Qt sends editingFinished on Enter and again when the box loses the focus. Committing
        // twice does no harm, because commitDatabaseName() stops at a name that is already stored.
        connect(edit, &QLineEdit::editingFinished, this, [this, mode] {
            if (!m_filling)
                commitDatabaseName(mode);
        });
        (i == 0 ? m_accessName : m_sqliteName) = edit;
    }
    grid->addWidget(database, 2, 0, 1, 2);

    // Main window size
    auto *size = new QGroupBox(QStringLiteral("主窗口宽高"));
    size->setObjectName(QStringLiteral("GroupBox6"));
    auto *sizeRow = new QHBoxLayout(size);
    m_saveWindowSize = new QCheckBox(QStringLiteral("调试宽高"));
    m_saveWindowSize->setObjectName(QStringLiteral("SetFormsHW"));
    m_saveWindowSize->setToolTip(
        QStringLiteral("勾选后，调整窗口大小将被保存\n请调整好合适大小后再关闭该选项\n"
                       "或重新打开软件.\n注：重新打开软件时，该选项默认为不调试"));
    // This tick lives only in the window's state and is not written to the store, unlike the boxes
    // made by storedBox().
    connect(m_saveWindowSize, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_window.state().saveWindowSize = on;
    });
    auto *defaultSize = new QPushButton(QStringLiteral("默认宽高"));
    defaultSize->setObjectName(QStringLiteral("Button2"));
    defaultSize->setToolTip(QStringLiteral("将软件修改至默认大小"));
    connect(defaultSize, &QPushButton::clicked, this, [this] {
        // The tick comes off with m_filling set, so the handler above does not run; of these lines
        // only setDefaultWindowSize() reaches the window.
        m_filling = true;
        m_saveWindowSize->setChecked(false);
        m_filling = false;
        m_window.setDefaultWindowSize();
    });
    sizeRow->addWidget(m_saveWindowSize);
    sizeRow->addWidget(defaultSize);
    grid->addWidget(size, 3, 0);

    // Column widths
    auto *widths = new QGroupBox;
    widths->setObjectName(QStringLiteral("GroupBox7"));
    auto *widthGrid = new QGridLayout(widths);
    // The minimum is 0 and not 1, so a width of 0 can be entered while the dialog is open; done()
    // replaces it on closing.
    m_nameWidth = spinBox("SpinEdit3", 0, 99999, widths);
    m_attributeWidth = spinBox("SpinEdit4", 0, 99999, widths);
    widthGrid->addWidget(new QLabel(QStringLiteral("Name字段")), 0, 0);
    widthGrid->addWidget(m_nameWidth, 0, 1);
    widthGrid->addWidget(new QLabel(QStringLiteral("仅 Name")), 0, 2);
    widthGrid->addWidget(new QLabel(QStringLiteral("属性字段")), 1, 0);
    widthGrid->addWidget(m_attributeWidth, 1, 1);
    widthGrid->addWidget(new QLabel(QStringLiteral("AC、DC、HP、MP")), 1, 2);
    for (QSpinBox *box : {m_nameWidth, m_attributeWidth}) {
        // Worked out here and captured by value, so that one handler serves both boxes and still
        // knows which setting it writes.
        const bool isName = box == m_nameWidth;
        // A spin box reports each valid number while it is being typed: entering 120 into an
        // emptied box stores and applies 1, 12 and then 120.
        connect(box, &QSpinBox::valueChanged, this, [this, isName](int width) {
            if (m_filling)
                return;
            AppSettings &settings = m_window.editableSettings();
            (isName ? settings.nameColumnWidth : settings.attributeColumnWidth) = width;
            m_window.settingsStore().writeInteger(
                keys::mainKey, isName ? keys::nameColumnWidth : keys::attributeColumnWidth, width);
            m_window.applyColumnWidths();
        });
    }
    grid->addWidget(widths, 3, 1);

    // Two-level titles
    auto *titles = new QGroupBox(QStringLiteral("双层标题（中英同显）"));
    titles->setObjectName(QStringLiteral("GroupBox8"));
    auto *titlesRow = new QHBoxLayout(titles);
    const char *titleNames[3] = {"DTitle1", "DTitle2", "DTitle3"};
    const QString titleTexts[3] = {QStringLiteral("开启物品多标题"), QStringLiteral("开启怪物多标题"),
                                   QStringLiteral("开启技能多标题")};
    // `table` is 0 for items, 1 for monsters and 2 for magic. The names, the texts, the setting
    // names and the bools are all read with it, and it is passed on to the window, so the arrays
    // must keep the same order.
    for (int table = 0; table < 3; ++table) {
        QCheckBox *box =
            storedBox(titleNames[table], titleTexts[table], keys::twoLevelTitles[table],
                      &s.twoLevelTitles[table], [this, table] { m_window.applyTwoLevelTitles(table); });
        titlesRow->addWidget(box);
        m_twoLevelBoxes << box;
    }
    grid->addWidget(titles, 4, 0);

    // Reload message of the server
    auto *m2 = new QGroupBox(QStringLiteral("加载M2不提示成功"));
    m2->setObjectName(QStringLiteral("GroupBox9"));
    auto *m2Row = new QHBoxLayout(m2);
    m2Row->addWidget(new QLabel(QStringLiteral("加载成功后提示")));
    // Has no `after`: the value is only kept here, and nothing in the window has to be refreshed.
    m_m2NoPrompt = storedBox("M2LoadHint", QStringLiteral("不提示"), keys::m2NoPrompt, &s.m2NoPrompt);
    m2Row->addWidget(m_m2NoPrompt);
    grid->addWidget(m2, 4, 1);
    return page;
}

// The four boxes work through storedBox() and share one follow-up, which rebuilds the drop-down
// editors from the settings whichever box was changed.
QWidget *SettingsDialog::buildDropDownTab()
{
    AppSettings &s = m_window.editableSettings();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto *column = new QVBoxLayout(page);
    auto *group = new QGroupBox(QStringLiteral("通用字段"));
    group->setObjectName(QStringLiteral("GroupBox10"));
    auto *boxes = new QVBoxLayout(group);
    struct DropBox
    {
        const char *name;
        const char16_t *text;
        const QString *setting;
        bool AppSettings::*member;
    };
    const DropBox dropBoxes[4] = {
        {"DropCheck1", u"开启  [分类号]  下拉", &keys::stdModeDropDown, &AppSettings::stdModeDropDown},
        {"DropCheck2", u"开启  [触发号]  下拉", &keys::anicountDropDown, &AppSettings::anicountDropDown},
        {"DropCheck3", u"开启  [颜色值]  下拉", &keys::colorDropDown, &AppSettings::colorDropDown},
        {"DropCheck4", u"开启 [特殊条件] 下拉", &keys::needDropDown, &AppSettings::needDropDown},
    };
    // The lambda below captures only `this`; the table row is gone when a box is clicked, so
    // nothing in the lambda may refer to `d`.
    for (const DropBox &d : dropBoxes) {
        QCheckBox *box = storedBox(d.name, QString::fromUtf16(d.text), *d.setting, &(s.*d.member),
                                   [this] { m_window.dropDowns().applyDropDownEditors(); });
        boxes->addWidget(box);
        m_dropDownBoxes << box;
    }
    column->addWidget(group);
    auto *heading = new QLabel(QStringLiteral("功能介绍"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    for (const QString &line : {QStringLiteral("该功能主要用于特殊字段的设置"),
                                QStringLiteral("如物品分类号，有多种分类，通过字段下拉，可直接选择"),
                                QStringLiteral("如特殊条件，通过下拉可直接计算")})
        column->addWidget(new QLabel(line));
    column->addStretch(1);
    return page;
}

// The check boxes of this tab go through storedBox(); the two history bounds have a handler of
// their own, because they are numbers and are also passed to the open database's journal.
QWidget *SettingsDialog::buildTableTab()
{
    AppSettings &s = m_window.editableSettings();
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    auto *column = new QVBoxLayout(page);
    auto *editing = new QGroupBox(QStringLiteral("编辑功能"));
    editing->setObjectName(QStringLiteral("GroupBox11"));
    auto *editingColumn = new QVBoxLayout(editing);
    // Shared by the six check boxes of this tab. storedBox() keeps a copy of it for each, so it
    // may go out of scope at the end of this method.
    const auto applyGrids = [this] { m_window.applyGridOptions(); };
    m_arrowDown = storedBox("Key_CheckBox", QStringLiteral("方向键新增数据"), keys::arrowDownAppendsRow,
                            &s.arrowDownAppendsRow, applyGrids);
    m_arrowDown->setToolTip(QStringLiteral("使用键盘 ↓ 键\n可以在数据达到最大时增加一行空白行"));
    m_keepEditing = storedBox("Editing", QStringLiteral("保持编辑状态"), keys::keepCellEditing,
                              &s.keepCellEditing, applyGrids);
    m_keepEditing->setToolTip(QStringLiteral("勾选后，单元格持续保持编辑状态"));
    // The label speaks of switching continuous paste off, while the setting switches the selection
    // of several rows on. They are two sides of one choice: ticked allows selecting several rows,
    // unticked allows pasting by dragging.
    m_multiSelect = storedBox("Loop_Paste", QStringLiteral("关闭连续粘贴"), keys::multiRowSelect,
                              &s.multiRowSelect, applyGrids);
    m_multiSelect->setToolTip(
        QStringLiteral("取消后不可多选,但可连续粘贴\n连续粘贴方式：\n复制某一个数据后，按住键盘CTRL+V不放\n"
                       "按住鼠标左键不放，横向或者纵向移动即可持续粘贴"));
    editingColumn->addWidget(m_arrowDown);
    editingColumn->addWidget(m_keepEditing);
    editingColumn->addWidget(m_multiSelect);
    column->addWidget(editing);

    auto *numbers = new QGroupBox(QStringLiteral("显示编号"));
    numbers->setObjectName(QStringLiteral("GroupBox12"));
    auto *numbersRow = new QHBoxLayout(numbers);
    const char *numberNames[3] = {"StdItems_ShowNo", "Monster_ShowNo", "Magic_ShowNo"};
    const QString numberTexts[3] = {QStringLiteral("物品"), QStringLiteral("怪物"), QStringLiteral("技能")};
    for (int table = 0; table < 3; ++table) {
        // The index is the same as for the two-level titles: items, monsters, magic.
        QCheckBox *box = storedBox(numberNames[table], numberTexts[table], keys::showRecordNumbers[table],
                                   &s.showRecordNumbers[table], applyGrids);
        numbersRow->addWidget(box);
        m_recordNumberBoxes << box;
    }
    column->addWidget(numbers);

    // The change history each database keeps; a smaller bound takes effect at the next change.
    auto *history = new QGroupBox(QStringLiteral("修改历史（可撤销的修改）"));
    history->setObjectName(QStringLiteral("HistoryGroup"));
    auto *historyRow = new QHBoxLayout(history);
    // Both bounds start at 1, so the history cannot be set to keep nothing.
    m_journalEntries = spinBox("HistoryEntries", 1, 100000, history);
    m_journalMegabytes = spinBox("HistoryMegabytes", 1, 100000, history);
    historyRow->addWidget(new QLabel(QStringLiteral("最多保留")));
    historyRow->addWidget(m_journalEntries);
    historyRow->addWidget(new QLabel(QStringLiteral("条，最多")));
    historyRow->addWidget(m_journalMegabytes);
    historyRow->addWidget(new QLabel(QStringLiteral("MB")));
    historyRow->addStretch(1);
    for (QSpinBox *box : {m_journalEntries, m_journalMegabytes}) {
        const bool entries = box == m_journalEntries;
        connect(box, &QSpinBox::valueChanged, this, [this, entries](int value) {
            if (m_filling || value < 1)
                return;
            AppSettings &settings = m_window.editableSettings();
            (entries ? settings.journalMaxEntries : settings.journalMaxMegabytes) = value;
            m_window.settingsStore().writeInteger(
                keys::extensionKey, entries ? keys::journalMaxEntries : keys::journalMaxMegabytes, value);
            // Without a journal the new bound is only stored. With one, both bounds are passed
            // although one has changed. 1024LL makes the product 64 bits wide: 100000 MB is
            // 104857600000 bytes, far beyond a 32-bit number.
            if (ChangeJournal *journal = m_window.database().journal())
                journal->setLimits({settings.journalMaxEntries, settings.journalMaxMegabytes * 1024LL * 1024});
        });
    }
    column->addWidget(history);
    column->addStretch(1);
    return page;
}

// Filling comes first, so the window does not appear with old values. It is repeated at each
// showing, since settings may have changed elsewhere while the dialog was hidden.
void SettingsDialog::showEvent(QShowEvent *event)
{
    fillFromSettings();
    QDialog::showEvent(event);
}

// Copies the settings into the widgets. All of it runs with m_filling set, because setting a value
// fires the same signals as the user's own change, and each handler would store and apply what was
// just read.
void SettingsDialog::fillFromSettings()
{
    const AppSettings &s = m_window.settings();
    m_filling = true;
    const BackupPeriodParts period = backupPeriodParts(s.backupSeconds);
    m_minutes->setValue(period.minutes);
    m_seconds->setValue(period.seconds);
    // A stored number outside 0 to 2 is shown as the nearest type, 7 as Blue; the setting itself
    // stays as it is.
    m_engine->setCurrentIndex(qBound(0, s.engineType, 2));
    m_autoBackup->setChecked(s.autoBackup);
    // Covers the boxes made by storedBox(); each pointer gives the present value of its bool.
    for (const auto &[box, setting] : std::as_const(m_mirrors))
        box->setChecked(*setting);
    // With any other stored mode neither button is touched.
    if (s.itemInfoMode == 0)
        m_textDisplay->setChecked(true);
    else if (s.itemInfoMode == 1)
        m_editDisplay->setChecked(true);
    // Modes 3 and 4 have buttons in the list, but these are disabled, so a stored 3 or 4 does not
    // select them.
    if (s.connectionMode >= 0 && s.connectionMode < 3)
        m_modeButtons[s.connectionMode]->setChecked(true);
    m_accessName->setText(s.accessDbName);
    m_sqliteName->setText(s.sqliteDbName);
    m_nameWidth->setValue(s.nameColumnWidth);
    m_attributeWidth->setValue(s.attributeColumnWidth);
    m_saveWindowSize->setChecked(m_window.state().saveWindowSize);
    // setValue() keeps to the box's range: a stored bound of 0 shows as 1, and because of
    // m_filling the 1 is not written back.
    m_journalEntries->setValue(s.journalMaxEntries);
    m_journalMegabytes->setValue(s.journalMaxMegabytes);
    // Nothing that sets a widget may come after this line, or its handler would run.
    m_filling = false;
}

// Checks the two boxes together, then stores the period and hands it to the backups part. A
// refused period changes neither the setting nor the store, and the boxes keep what was typed.
void SettingsDialog::saveBackupPeriod()
{
    // 1 minute and 30 seconds give 90. An emptied box counts as 0, so clearing the minutes and
    // leaving 30 gives 30.
    const qint64 period = qint64(spinValue(m_minutes)) * 60 + spinValue(m_seconds);
    try {
        checkBackupPeriod(period);
    } catch (const Error &e) {
        m_window.prompter().inform(e.text(), QStringLiteral("提示"), PromptIcon::Warning);
        return;
    }
    // The casts to qint32 belong after the check, since the boxes can add up to more than a qint32
    // holds.
    m_window.editableSettings().backupSeconds = qint32(period);
    m_window.settingsStore().writeInteger(keys::mainKey, keys::backupSeconds, qint32(period));
    // Called without the period, so the setting has to be in place before it. The result only
    // chooses the message: whether a running backup timer was changed as well.
    const bool running = m_window.backups().applyBackupPeriod();
    m_window.prompter().inform(running ? QStringLiteral("保存时间成功！备份时间已修改")
                                       : QStringLiteral("保存时间成功！"),
                               QStringLiteral("提示"));
}

// Choosing a mode may end in another one: if SQLite (2) is clicked and the window reports 1, the
// Access button is selected again, without starting a second switch.
void SettingsDialog::connectionModeChosen(int mode)
{
    const int open = m_window.switchConnectionMode(mode);
    // The button of the mode that is open afterwards, which may be another than the one clicked.
    m_filling = true;
    // Any other result, such as a negative one, leaves the clicked button selected.
    if (open >= 0 && open < 3)
        m_modeButtons[open]->setChecked(true);
    m_filling = false;
}

// Takes over the text of a name box. `mode` is 1 for Access, and anything else means SQLite. Used
// both when the user leaves a box and after a file was picked, so both ways pass the same check.
void SettingsDialog::commitDatabaseName(int mode)
{
    QLineEdit *edit = mode == 1 ? m_accessName : m_sqliteName;
    AppSettings &settings = m_window.editableSettings();
    // A reference into the settings: assigning to `stored` further down changes the setting
    // itself.
    QString &stored = mode == 1 ? settings.accessDbName : settings.sqliteDbName;
    QString name;
    try {
        // May throw for a text that is no usable name; up to this point nothing has been changed.
        name = databaseFileName(edit->text());
    } catch (const Error &e) {
        // The box goes back to the name in force before the message, so that leaving the box again
        // does not ask a second time.
        m_filling = true;
        edit->setText(stored);
        m_filling = false;
        m_window.prompter().inform(e.text(), QStringLiteral("提示"), PromptIcon::Warning);
        return;
    }
    m_filling = true;
    // The box shows the name as databaseFileName() returned it, which may differ from what was
    // typed, even when the stored name stays the same.
    edit->setText(name);
    m_filling = false;
    // Leaving a box without a change ends here and writes nothing.
    if (name == stored)
        return;
    stored = name;
    m_window.settingsStore().writeString(keys::mainKey, mode == 1 ? keys::accessDbName : keys::sqliteDbName,
                                         name);
}

// Lets the user pick a file for one of the two names; `mode` chooses the file filter and the box
// that receives the path.
void SettingsDialog::browseDatabaseName(int mode)
{
    // The folder that holds the version directory.
    const QString start = QFileInfo(cleanedFolder(m_window.settings().versionDir)).path();
    const QString filter =
        mode == 1 ? QStringLiteral("Accsee数据库文件 (*.mdb)") : QStringLiteral("SQLite (*.db)");
    const QString chosen = chooseFileToOpen(this, QString(), start, filter);
    // Empty means that no file was chosen; the box keeps its name.
    if (chosen.isEmpty())
        return;
    (mode == 1 ? m_accessName : m_sqliteName)->setText(chosen);
    // setText() does not send editingFinished, so the commit is called directly. It also replaces
    // the full path in the box with the name that is stored.
    commitDatabaseName(mode);
}

// QDialog comes through here for accepting, for Escape and for the window's close button, so the
// widths are put right whichever way the dialog is closed.
void SettingsDialog::done(int result)
{
    // A width emptied or set to 0 would hide the columns: closing puts the defaults back.
    AppSettings &settings = m_window.editableSettings();
    // The box is read, not the setting: emptying it sends no new value. Deleting 120 digit by
    // digit stores 12 and 1 and then nothing, so the setting holds 1 while spinValue() gives 0.
    const int nameWidth = spinValue(m_nameWidth);
    const int attributeWidth = spinValue(m_attributeWidth);
    // A width of 1 or more was already stored by the change handler, so only the replaced one is
    // written here. The box keeps its old content until the next showing fills it.
    if (nameWidth < 1) {
        settings.nameColumnWidth = nameWidthOnClose(nameWidth);
        m_window.settingsStore().writeInteger(keys::mainKey, keys::nameColumnWidth, settings.nameColumnWidth);
    }
    if (attributeWidth < 1) {
        settings.attributeColumnWidth = attributeWidthOnClose(attributeWidth);
        m_window.settingsStore().writeInteger(keys::mainKey, keys::attributeColumnWidth,
                                              settings.attributeColumnWidth);
    }
    // Runs after both corrections, so that the grids get their final widths before the dialog
    // goes.
    m_window.applyColumnWidths();
    QDialog::done(result);
}

} // namespace vellora
