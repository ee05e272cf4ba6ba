// The main window: the three table tabs, the top bar, the menus, the status bar, start-up and closing.
#include "MainWindow.h"

#include "BackgroundRun.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "common/Prompter.h"
#include "database/TableDescriptor.h"
#include "DataGrid.h"
#include "DatasetModel.h"
#include "DirectoryBox.h"
#include "EditingTableView.h"
#include "EditorApplication.h"
#include "NavigatorBinding.h"
#include "parts/BackupsPart.h"
#include "parts/DiskChangesPart.h"
#include "parts/DropDownsPart.h"
#include "parts/DropsPart.h"
#include "parts/FindingPart.h"
#include "parts/InterchangePart.h"
#include "parts/ReloadPart.h"
#include "parts/RowToolsPart.h"
#include "parts/SettingsPart.h"
#include "parts/UndoController.h"
#include "RecordModel.h"
#include "RecordNavigator.h"
#include "SaveNoticeDialog.h"
#include "settings/SettingsStore.h"
#include "SettingsDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTime>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <cstdlib>

namespace vellora {

namespace {

const QStringList kNavigatorHints = {
    QStringLiteral("首行"), QStringLiteral("上一行"), QStringLiteral("下一行"), QStringLiteral("尾行"),
    QStringLiteral("插入/增加"), QStringLiteral("删除"), QStringLiteral("修改"), QStringLiteral("保存"),
    QStringLiteral("取消"), QStringLiteral("刷新")};

// The maker's site: the caption of the last menu and the download page behind "新版下载地址".
const QString kMakerSite = QStringLiteral("vellora.app");
const QString kDownloadAddress = QStringLiteral("https://vellora.app/download");

// The texts that differ between the three tabs. They are plain UTF-8 bytes, so buildTabs and
// buildPage turn them into QString with fromUtf8; fromLatin1 would break the Chinese characters
// apart.
struct PageText
{
    const char *tab;
    const char *sidePanelBox;
    const char *searchCaption;
};
// The index is the table number used throughout this window, the same as in m_pages and m_models,
// so a row's place has to match the tab order. Row 1, for example, gives the monster tab its
// title, the caption of its side panel box and that of its search group.
const PageText kPageTexts[3] = {
    {"物品数据库", "显示扩展栏", "搜索  Ctrl+F 可打开定位搜索"},
    {"怪物数据库", "显示怪物爆率", "搜索  Ctrl+F 可打开跟踪搜索"},
    {"技能数据库", "显示扩展栏", "搜索  Ctrl+F 可打开跟踪搜索"},
};
const char *const kGridNames[3] = {"DBGridEh1", "DBGridEh2", "DBGridEh3"};
// Indexed by the connection mode as the settings store it. Go through connectionModeName(), which
// checks the range first.
const QString kModeNames[3] = {QStringLiteral("BDE数据库"), QStringLiteral("Access数据库"), QStringLiteral("SQLite数据库")};

// For object names only. Each byte becomes one character, which is right for ASCII names; a
// Chinese caption passed here would come out as three wrong characters for each real one.
QString n(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

// Builds the whole window but opens no database and applies no stored setting; that waits for
// startUp(). The order of the steps matters, because the parts both supply widgets to the pages
// and look up entries in the finished menus.
MainWindow::MainWindow(SettingsStore &store, Prompter &prompter, const Options &options, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_prompter(prompter), m_options(options)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vellora数据库编辑器 V 4.2"));
    setFont(editorFont());
    setMinimumSize(1160, 720);
    resize(1202, 661 + 40);
    m_descriptor = std::make_unique<TableDescriptor>();

    auto *central = new QWidget(this);
    // Has to exist before buildTopBar and buildTabs, which add their widgets through
    // parent->layout(). The order of those two calls puts the bar above the tabs.
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // These three come before buildTabs because buildPage asks them for buttons, the search group,
    // the duplicate strip and the monster side panel. Created later, they would still be null
    // pointers at that moment.
    m_drops = new DropsPart(*this, this);
    m_finding = new FindingPart(*this, this);
    m_rowTools = new RowToolsPart(*this, this);
    buildTopBar(central);
    buildTabs(central);
    setCentralWidget(central);
    buildStatusBar();
    buildMenus();
    m_drops->setUp();
    m_rowTools->buildRowMenus(m_drops->monsterMenu());

    // Only set up here. startUp() starts it as its last step, so the notice comes about a second
    // after the window has been filled, and onSaveNoticeTimer decides when it stops.
    m_saveNoticeTimer = new QTimer(this);
    m_saveNoticeTimer->setObjectName(QStringLiteral("Timer1"));
    m_saveNoticeTimer->setInterval(1000);
    connect(m_saveNoticeTimer, &QTimer::timeout, this, &MainWindow::onSaveNoticeTimer);
    m_backups = new BackupsPart(*this, this); // after the menus: it connects "手动备份" and "自动备份" by name

    formCreate();
    m_rowTools->setUp(); // after every menu exists: it connects their entries by name
    m_reload = new ReloadPart(*this, this);
    m_interchange = new InterchangePart(*this, this);
    m_dropDowns = new DropDownsPart(*this, this); // after the menus: it connects "物品特殊属性" by name
    // After the menus: it connects "快速目录设置" and "参数设置" by name.
    m_settingsPart = new SettingsPart(*this, [this] { return new SettingsDialog(*this); }, this);
    m_undo = new UndoController(*this, this); // Ctrl+Z, Ctrl+Y, the history window
    m_diskChanges = new DiskChangesPart(*this, this); // what other programs write into the folder
}

// Defaulted here and not in a header because m_descriptor is a unique_ptr: deleting its object
// needs the complete TableDescriptor type, which this file includes.
MainWindow::~MainWindow() = default;

// Sets the starting state and writes the extension defaults to the store. It runs inside the
// constructor, so before startUp() hands the store and m_settings to checkSettingsVersion().
// Calling it later would throw away what m_state has gathered since, such as noticeShown or
// restartAfterClose.
void MainWindow::formCreate()
{
    writeExtensionDefaults(m_store);
    m_state = StartupState{};
    m_settings.showSaveNotice = true;
}

void MainWindow::buildTopBar(QWidget *parent)
{
    auto *bar = new QGroupBox(parent);
    bar->setObjectName(QStringLiteral("GroupBox1"));
    bar->setFixedHeight(49);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(new QLabel(QStringLiteral("版本目录："), bar));

    const DirectoryBox box = createDirectoryBox(bar);
    m_dirEdit = box.edit;
    m_dirEdit->setObjectName(QStringLiteral("MirDirEdit"));
    m_dirEdit->setPlaceholderText(QStringLiteral("请选择一个版本的路径"));
    m_dirEdit->setToolTip(QStringLiteral("小提示：点击文本框使用按键 ↓ 键选择或F4快速打开"));
    m_dirEdit->setMinimumWidth(360);
    connect(box.browse, &QAction::triggered, this, [this] { guarded([this] { browseVersionDir(); }); });
    // textChanged fires for setText() from code as well as for typing. A changed path set by
    // applySettingsToWindow or handleUnhandledError therefore reaches onDirEditChanged too.
    connect(m_dirEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { guarded([&] { onDirEditChanged(text); }); });
    row->addWidget(m_dirEdit, 1);

    // Adds one button to the row, so the order of the calls is the order from left to right. The
    // name has to be ASCII because it passes through n(), while the text is UTF-8.
    auto button = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), bar);
        b->setObjectName(n(name));
        row->addWidget(b);
        return b;
    };
    m_quickChoose = button("MirChoose", "版本快速选择");
    m_loadInServer = button("LoaddingDB", "加载引擎M2数据库");
    m_loadInServer->setToolTip(QStringLiteral("用于执行M2上的加载按钮，并非用于读取数据库"));
    m_importButton = button("ImportDB", "导入数据");
    m_exportButton = button("ExportDB", "导出数据");
    row->addStretch(0);
    parent->layout()->addWidget(bar);
}

void MainWindow::buildTabs(QWidget *parent)
{
    m_tabs = new QTabWidget(parent);
    m_tabs->setObjectName(QStringLiteral("PageControl1"));
    for (int table = 0; table < 3; ++table)
        m_tabs->addTab(buildPage(table), QString::fromUtf8(kPageTexts[table].tab));
    // Connected only once the pages are in: adding the first tab to an empty tab widget already
    // emits currentChanged, and onPageChanged would then run in the middle of building.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::onPageChanged);
    parent->layout()->addWidget(m_tabs);
}

// Builds one tab and records its widgets in m_pages[table]; the caller adds the returned page to
// the tabs, which take ownership. Object names count from 1 while tables count from 0, so table 0
// owns TabSheet1, CBL1 and Splitter1. The tool strip lies on top, and below it a splitter holds
// the side panel and the grid.
QWidget *MainWindow::buildPage(int table)
{
    TablePage &p = m_pages[table];
    const QString number = QString::number(table + 1);
    p.page = new QWidget;
    p.page->setObjectName(QStringLiteral("TabSheet") + number);
    auto *column = new QVBoxLayout(p.page);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);

    // Tool strip with the search group
    auto *strip = new QHBoxLayout;
    p.chineseTitles = new QCheckBox(QStringLiteral("中文切换"));
    p.chineseTitles->setObjectName(QStringLiteral("ChangeChina") + number);
    p.sidePanelBox = new QCheckBox(QString::fromUtf8(kPageTexts[table].sidePanelBox));
    p.sidePanelBox->setObjectName(QStringLiteral("CBL") + number);
    strip->addWidget(p.chineseTitles);
    strip->addWidget(p.sidePanelBox);
    if (table == ItemsTable) {
        strip->addWidget(m_finding->buildShowAllButton());
        strip->addWidget(m_rowTools->buildSortButton());
    } else if (table == MonstersTable) {
        m_drops->buildToolButtons(strip);
    }

    QGroupBox *search = m_finding->buildSearchGroup(table, QString::fromUtf8(kPageTexts[table].searchCaption));
    strip->addWidget(search, 1);
    column->addLayout(strip);

    // Side panel on the left, grid with its bottom strip on the right
    p.splitter = new QSplitter(Qt::Horizontal);
    p.splitter->setObjectName(QStringLiteral("Splitter") + number);
    // The third table has nothing to show at the side but still gets an empty widget, so
    // onSidePanelBoxClicked and the lines below can use p.sidePanel without asking whether it is
    // null.
    if (table == ItemsTable)
        p.sidePanel = buildItemSidePanel();
    else if (table == MonstersTable)
        p.sidePanel = m_drops->buildSidePanel();
    else
        p.sidePanel = new QWidget;
    p.sidePanel->setObjectName(QStringLiteral("RzSizePanel") + number);
    p.sidePanel->setMaximumWidth(321);
    p.sidePanel->setAutoFillBackground(true);
    p.sidePanel->setBackgroundRole(QPalette::Button);
    // Hidden until onSidePanelBoxClicked shows it, either on a click or when applySettingsToWindow
    // restores the stored choice.
    p.sidePanel->setVisible(false);
    p.splitter->addWidget(p.sidePanel);

    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(2);
    p.grid = new DataGrid;
    p.grid->setObjectName(n(kGridNames[table]));
    m_models[table] = new DatasetModel(this);
    m_models[table]->setDataset(&m_database.table(table));
    p.grid->setDatasetModel(m_models[table]);
    // Failures of the model and of the grid both end in showWriteError, which tells them apart by
    // sender(): only a model's message is kept in m_lastRefusal for the navigator's prepare step
    // below.
    connect(m_models[table], &DatasetModel::editFailed, this, &MainWindow::showWriteError);
    connect(p.grid, &DataGrid::errorOccurred, this, &MainWindow::showWriteError);
    // A paste over many cells is written behind the progress box, as the row tools' changes are.
    p.grid->setChangeWriter([this](Dataset &dataset, const QString &summary, const std::function<void()> &prepare,
                                   const std::function<void(const QString &)> &done) {
        // The part of the summary before the first full-width colon is passed along with the whole
        // text: "A：B" gives "A", and a summary without a colon gives itself. The callback done is
        // captured by copy, not by reference, so it still exists whenever the outcome is reported.
        writeChange(this, dataset, summary.section(u'：', 0, 0), summary, prepare, [this, done](const RunOutcome &outcome) {
            if (outcome.ok())
                noteSuccess();
            // An empty text tells the grid that the change was written; anything else is the
            // reason it failed. noteSuccess() has run before this on success, so the error panel
            // is already up to date when the grid goes on.
            done(outcome.ok() ? QString() : runFailureText(outcome));
        });
    });
    connectGridEvents(table);
    mainColumn->addWidget(p.grid, 1);

    auto *bottom = new QHBoxLayout;
    p.navigator = new RecordNavigator;
    p.navigator->setObjectName(QStringLiteral("RzDBNavigatorEx") + number);
    p.navigator->setFixedSize(241, 25);
    p.navigator->setHints(kNavigatorHints);
    p.navigator->setConfirmDelete(true);
    p.navigator->setBatchDel(true);
    p.navigator->setSaveDate(true);
    p.navigator->setPrompter(&m_prompter);
    p.navigator->setAutoFillBackground(true);
    p.navigator->setBackgroundRole(QPalette::Button);
    connect(p.navigator, &RecordNavigator::actionFailed, this, &MainWindow::showWriteError);
    m_navigatorBindings[table] = new NavigatorBinding(p.navigator);
    // Every button first takes the text of an open cell editor, so it is part of what the button
    // moves, posts, writes or refreshes.
    m_navigatorBindings[table]->setPrepare([this, table](RecordNavigator::Button button) {
        if (button == RecordNavigator::Cancel) {
            // Cancelling gives up what was typed into the table's grid as well.
            m_pages[table].grid->discardOpenEditor();
            // The items table can be edited in two places, its grid and the record grid in the
            // side panel, so a cancel has to drop what was typed in either.
            if (table == ItemsTable)
                m_itemRecordGrid->discardOpenEditor();
            return;
        }
        // When a model refuses a value, showWriteError stores the message in m_lastRefusal.
        // Throwing it makes the prepare step end in an error instead of a normal return, with the
        // reason the user has to read.
        if (!commitOpenEditors())
            throw Error(m_lastRefusal);
    });
    connect(p.navigator, &RecordNavigator::afterSaveDBDate, this,
            [this, table](RecordNavigator::Button button) {
                // The Write origin sends a failure to showWriteError. The default path,
                // handleUnhandledError, would also put the directory box back and might change the
                // connection mode, which a failed save should not do.
                guarded([&] { onNavigatorSaved(table, button); }, ErrorOrigin::Write);
            });
    bottom->addWidget(p.navigator);
    bottom->addStretch(1);
    m_finding->buildDuplicateStrip(table, bottom);
    mainColumn->addLayout(bottom);
    p.splitter->addWidget(main);
    // Index 1 is the grid's side: it takes the width gained when the window grows, and the next
    // line keeps it from being dragged shut. The side panel at index 0 has no such limit.
    p.splitter->setStretchFactor(1, 1);
    p.splitter->setCollapsible(1, false);
    column->addWidget(p.splitter, 1);

    // Both boxes use clicked, which setChecked() does not emit. Code that ticks a box has to call
    // the handler itself, as applySettingsToWindow does.
    connect(p.chineseTitles, &QCheckBox::clicked, this, [this, table] { onChineseTitlesClicked(table); });
    connect(p.sidePanelBox, &QCheckBox::clicked, this, [this, table] { onSidePanelBoxClicked(table); });
    return p.page;
}

// Puts two views of the current item in one column, the info list and the editable record grid.
// The list shows first and the grid is hidden; applySettingsToWindow then picks one of them by
// itemInfoMode.
QWidget *MainWindow::buildItemSidePanel()
{
    auto *panel = new QWidget;
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(2, 2, 2, 2);
    m_itemInfoList = new QListWidget;
    m_itemInfoList->setObjectName(QStringLiteral("ListBox1"));
    column->addWidget(m_itemInfoList, 1);
    m_itemRecordGrid = new EditingTableView;
    m_itemRecordGrid->setObjectName(QStringLiteral("DBVertGridEh1"));
    m_itemRecordGrid->horizontalHeader()->setVisible(false);
    m_itemRecordGrid->horizontalHeader()->setStretchLastSection(true);
    m_itemRecordGrid->verticalHeader()->setDefaultSectionSize(20);
    m_itemRecordGrid->verticalHeader()->setFixedWidth(100);
    m_itemRecordGrid->setTabKeyNavigation(true);
    m_recordModel = new RecordModel(this);
    m_itemRecordGrid->setModel(m_recordModel);
    // One failure has two receivers: the window shows the message and remembers it as the last
    // refusal, and the view is told that its value was refused.
    connect(m_recordModel, &RecordModel::editFailed, this, &MainWindow::showWriteError);
    connect(m_recordModel, &RecordModel::editFailed, m_itemRecordGrid, &EditingTableView::noteRefusedValue);
    m_itemRecordGrid->setVisible(false);
    column->addWidget(m_itemRecordGrid, 1);
    column->addWidget(m_finding->buildCategoryTabs());
    panel->resize(300, panel->height());
    return panel;
}

// The eight panels are pairs, a caption at an even index and its value at the odd index after it:
// 0 and 1 are the connection mode, 6 and 7 the error message. Callers of setStatus and the event
// filter use these numbers directly, so inserting or moving a panel means changing them as well.
void MainWindow::buildStatusBar()
{
    struct Panel
    {
        int width;
        bool centred;
        const char *text;
    };
    const Panel panels[8] = {{106, false, "数据库连接方式："}, {100, true, ""}, {66, false, "备份模式："},
                             {70, true, "手动模式"},          {90, true, "自动备份周期："}, {100, true, ""},
                             {70, false, "错误提示："},       {320, true, "暂无错误"}};
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 8; ++i) {
        auto *label = new QLabel(QString::fromUtf8(panels[i].text), bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // Messages can contain characters such as "<". Left to detect the format itself, QLabel
        // might take such a message for rich text and show it wrongly.
        label->setTextFormat(Qt::PlainText);
        // The error panel takes the rest of the bar: a message is read there, not cut at 320 pixels.
        if (i == 7)
            label->setMinimumWidth(panels[i].width);
        else
            label->setFixedWidth(panels[i].width);
        label->setAlignment((panels[i].centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        // These two properties are the label's memory. fitStatusText may shorten the visible text
        // and change the alignment, so the whole text and the wanted alignment are kept here, and
        // statusText and later fits read them back.
        label->setProperty("centred", panels[i].centred);
        label->setProperty("fullText", label->text());
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(label, i == 7 ? 1 : 0);
        m_statusPanels[i] = label;
    }
    m_statusPanels[7]->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the click on the error panel is caught in eventFilter,
    // along with the panel's changes of size.
    m_statusPanels[7]->installEventFilter(this);
}

// The click is used up here and opens the log. A resize is only listened to and then passed on;
// the label already has its new size when the event arrives, so fitStatusText measures the right
// width.
bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusPanels[7] && event->type() == QEvent::MouseButtonRelease) {
        showErrorLog();
        return true;
    }
    if (watched == m_statusPanels[7] && event->type() == QEvent::Resize)
        fitStatusText(7); // wider or narrower with the window: the message fits anew
    return QMainWindow::eventFilter(watched, event);
}

// Shows the messages setStatus has gathered in this session, in a modal box that lives on the
// stack and is gone when exec() returns. With no message yet it shows the same words as the idle
// panel.
void MainWindow::showErrorLog()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ErrorLog"));
    dialog.setWindowTitle(QStringLiteral("错误记录"));
    dialog.resize(640, 360);
    auto *column = new QVBoxLayout(&dialog);
    auto *list = new QPlainTextEdit(&dialog);
    list->setObjectName(QStringLiteral("ErrorLogText"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    list->setPlainText(m_errorLog.isEmpty() ? QStringLiteral("暂无错误") : m_errorLog.join(QLatin1Char('\n')));
    // setStatus appends, so the newest message is at the end; moving the cursor there brings it
    // into view.
    list->moveCursor(QTextCursor::End);
    column->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog.exec();
}

// Builds the menu bar from left to right. Entries connected here belong to the window itself.
// Others are left for the parts made later, which find them by object name, so a name given here
// must not change without the part that looks for it.
void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Lets the lambda below leave out the "|" before the first menu only, so three menus A, B and
    // C appear as A | B | C.
    bool firstMenu = true;
    auto menu = [&](const QString &title) {
        if (!firstMenu) {
            // Top-level menus are set apart by disabled "|" items.
            QAction *bar_ = bar->addAction(QStringLiteral("|"));
            bar_->setEnabled(false);
        }
        firstMenu = false;
        return bar->addMenu(title);
    };
    // Items of a menu are separated from each other.
    auto item = [](QMenu *m, const char *name, const QString &text) {
        // A submenu counts as an action too, so the first entry after one also gets a separator. A
        // submenu added with addMenu() does not come through here, which is why the help menu adds
        // its own separator before the repair submenu.
        if (!m->actions().isEmpty())
            m->addSeparator();
        QAction *a = m->addAction(text);
        a->setObjectName(n(name));
        return a;
    };

    QMenu *file = menu(QStringLiteral("打开文件"));
    QMenu *open = file->addMenu(QStringLiteral("打开数据库"));
    open->menuAction()->setObjectName(QStringLiteral("N38"));
    // The outer lambda is what Qt calls; guarded() runs the inner one and turns an exception into
    // a status message, so that none leaves the slot.
    connect(item(open, "N39", QStringLiteral("打开当前路径")), &QAction::triggered, this,
            [this] { guarded([this] { onOpenCurrentPath(); }); });
    item(open, "N40", QStringLiteral("打开外部数据库"));
    item(open, "N42", QStringLiteral("关闭外部数据库"));
    item(file, "N29", QStringLiteral("快速目录设置"));
    connect(item(file, "N24", QStringLiteral("关闭当前数据库")), &QAction::triggered, this,
            [this] { guarded([this] { onCloseDatabase(); }); });

    QMenu *edit = menu(QStringLiteral("数据编辑与备份"));
    item(edit, "N61", QStringLiteral("手动备份"));
    item(edit, "N63", QStringLiteral("自动备份"));
    item(edit, "N64", QStringLiteral("批量编辑"))->setEnabled(false);
    connect(item(edit, "z1", QStringLiteral("字段隐藏与显示")), &QAction::triggered, this,
            [this] { guarded([this] { showColumnChooser(); }); });
    item(edit, "s2", QStringLiteral("数据库转换"));

    QMenu *tools = menu(QStringLiteral("其他工具"));
    item(tools, "w1", QStringLiteral("物品特殊属性"));

    QMenu *lock = menu(QStringLiteral("锁定字段"));
    item(lock, "N19", QStringLiteral("设  置"));

    QMenu *setup = menu(QStringLiteral("软件设置"));
    item(setup, "N20", QStringLiteral("参数设置"));
    connect(item(setup, "N25", QStringLiteral("程序初始配置")), &QAction::triggered, this, &MainWindow::onResetSettings);

    QMenu *modes = menu(QStringLiteral("数据库切换"));
    const char *modeNames[3] = {"BDE1", "Access1", "SQLite1"};
    const QString modeTexts[3] = {QStringLiteral("BDE 连接"), QStringLiteral("Access 连接"), QStringLiteral("SQLite 连接")};
    // The three entries are checkable but belong to no exclusive group, so a click toggles only
    // its own tick and the other ticks have to be set in code. The lambda copies mode, since the
    // loop variable is gone by the time of the click.
    for (int mode = 0; mode < 3; ++mode) {
        QAction *a = item(modes, modeNames[mode], modeTexts[mode]);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, mode] { guarded([&] { onConnectionModeChosen(mode); }); });
        m_modeActions[mode] = a;
    }

    QMenu *help = menu(QStringLiteral("常见问题解疑"));
    // Each answer is one fixed box that changes nothing.
    struct HelpTopic
    {
        const char *name;
        const char16_t *title;
        const char16_t *text;
        const char16_t *caption;
        PromptIcon icon;
        PromptButtons buttons;
    };
    // Has to be static: the lambdas below keep a reference to their topic and run long after
    // buildMenus has returned.
    static constexpr HelpTopic kHelpTopics[] = {
        {"N65", u"右键不能复制行",
         u"系统权限问题！\r\n可以自己百度WIN10修改管理员权限\r\n或更换当前用户为Administrator", u"无法右键复制行",
         PromptIcon::Information, PromptButtons::Ok},
        {"N41", u"关于SQLite、Access",
         u"由于该两种类型特殊性质\r\n请尽量避免添加或修改数据重复(实际是可保存的)\r\n修改后请点击【SQL保存】按钮，导入、排序时自动保存",
         u"SQL操作说明", PromptIcon::Information, PromptButtons::Ok},
        {"A11", u"Access、SQLite排序卡住",
         u"该原因为当前打开的数据库中重复数据库较多\r\n请等待排序完成（等待根据重复数据多少决定的）\r\n"
         u"排序完成后，只要数据重复极少情况下可以都实现秒排序（因为排序后就不算是重复数据了）",
         u"SQL操作说明", PromptIcon::Information, PromptButtons::Ok},
        {"N56", u"数据库打开失败",
         u"请检查版本中数据库是否存在\r\n如Access、SQLite依然无法打开，请在顶部菜单-参数设置中，手动设置相应数据库名字！",
         u"数据库打开失败", PromptIcon::Warning, PromptButtons::OkCancel},
        {"N58", u"数据库读取方式( 重要)",
         u"1、软件可读取Access、SQLite非选择目录的数据库（如数据库存在）\r\n2、BDE需自行选择对应版本路径，无法读取指向其他路径的数据库\r\n"
         u"3、BDE如指向非选择目录的数据库，则无法使用M2加载数据库功能，Access、SQLite不受此限制",
         u"数据库打开失败", PromptIcon::Warning, PromptButtons::OkCancel},
    };
    for (const HelpTopic &topic : kHelpTopics) {
        connect(item(help, topic.name, QString::fromUtf16(topic.title)), &QAction::triggered, this, [this, &topic] {
            m_prompter.ask(QString::fromUtf16(topic.text), QString::fromUtf16(topic.caption), topic.icon,
                           topic.buttons, PromptAnswer::Ok);
        });
    }
    if (!help->actions().isEmpty())
        help->addSeparator();
    QMenu *repair = help->addMenu(QStringLiteral("修复数据库"));
    repair->menuAction()->setObjectName(QStringLiteral("N43"));
    repair->menuAction()->setVisible(false); // kept, but never shown
    item(repair, "N44", QStringLiteral("修复物品数据库"));
    item(repair, "N48", QStringLiteral("修复怪物数据库"));
    item(repair, "N51", QStringLiteral("修复技能数据库"));
    // Does not ask saveNoticeDue(), so the notice can be opened from the menu at any time, even
    // when it was already shown or is switched off.
    connect(item(help, "N68", QStringLiteral("公告提示")), &QAction::triggered, this, &MainWindow::showSaveNotice);

    QMenu *site = menu(kMakerSite);
    connect(item(site, "N59", QStringLiteral("新版下载地址")), &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(kDownloadAddress)); });
    for (const char *hidden : {"N66", "N67"}) {
        QAction *a = site->addAction(QString());
        a->setObjectName(n(hidden));
        a->setVisible(false);
    }
}

// Runs once, after the constructor. The settings come first because the folder, the window size
// and the connection mode depend on them; the database opens before the titles are applied,
// because onChineseTitlesClicked does nothing for a model without columns. m_startedUp is set
// before the work, so a start that failed is not repeated by a second call.
void MainWindow::startUp()
{
    if (m_startedUp)
        return;
    m_startedUp = true;
    // Stays at 1 while the controls are filled. It goes back to 0 at the end of the steps below
    // or, when one of them throws, in handleUnhandledError; a new way out of this method has to
    // reset it as well.
    m_state.suppressEvents = 1;
    try {
        m_baseCaption = checkSettingsVersion(m_store, m_settings, m_options.programPath, m_prompter);
        setWindowTitle(m_baseCaption);
        // Comes after checkSettingsVersion, which is given m_settings, so the override has the
        // last word. A path that is not an existing folder still counts for this session but is
        // not written to the store.
        if (!m_options.versionDirOverride.isEmpty()) {
            // As if typed into the directory box: an existing folder becomes the stored version directory.
            m_settings.versionDir = QDir::toNativeSeparators(m_options.versionDirOverride);
            if (QFileInfo(m_options.versionDirOverride).isDir())
                m_store.writeString(keys::extensionKey, keys::versionDir, m_settings.versionDir);
        }
        resize(m_settings.windowWidth, m_settings.windowHeight);
        centreOnScreen();
        closeDatabase();
        openDatabase(OpenHow::Detect);
        loadTitleLists();
        applySettingsToWindow();
        m_dropDowns->applyDropDownEditors(); // the last step of applying the settings
        m_rowTools->syncColumnLockEntries();
        m_finding->setSearchBoxHeight(22);
        m_state.suppressEvents = 0;
        // Reached only when every step above went through. After a failed start the timer stays
        // off, and the notice does not come up by itself.
        m_saveNoticeTimer->start();
    } catch (const Error &e) {
        // Start-up stops at the failing step; the error handler keeps the window usable.
        handleUnhandledError(e.text());
    } catch (const std::exception &e) {
        handleUnhandledError(QString::fromUtf8(e.what()));
    }
}

// Copies m_settings into the controls. Text and ticks are set first; the handlers called from here
// then do the visible work and write the same values back to the store.
void MainWindow::applySettingsToWindow()
{
    m_dirEdit->setText(m_settings.versionDir);
    // Any mode other than 0 or 1 leaves the two views as they are, which after building means the
    // list is shown.
    if (m_settings.itemInfoMode == 0) {
        m_itemInfoList->setVisible(true);
        m_itemRecordGrid->setVisible(false);
    } else if (m_settings.itemInfoMode == 1) {
        m_itemInfoList->setVisible(false);
        m_itemRecordGrid->setVisible(true);
    }
    for (int table = 0; table < 3; ++table) {
        // setChecked() does not emit clicked, so the handler is called by hand, here and for the
        // titles below. It reads the state from the box, so the tick has to be set before the
        // call.
        m_pages[table].sidePanelBox->setChecked(m_settings.leftPanelShown[table]);
        onSidePanelBoxClicked(table);
        m_pages[table].chineseTitles->setChecked(m_settings.chineseTitles[table]);
        onChineseTitlesClicked(table);
    }
    try {
        m_backups->applySettings();
        for (int table = 0; table < 3; ++table) {
            DataGrid *grid = m_pages[table].grid;
            grid->setAppendOnArrowDown(m_settings.arrowDownAppendsRow);
            grid->setKeepCellEditing(m_settings.keepCellEditing);
            grid->setSelectionMode(m_settings.multiRowSelect ? QAbstractItemView::ExtendedSelection
                                                             : QAbstractItemView::SingleSelection);
            grid->setShowRecordNumbers(m_settings.showRecordNumbers[table]);
        }
    } catch (...) {
        // Pushing the remaining settings into the controls never stops start-up.
    }
}

// Takes the choice from the box, stores it, and then changes the captions of the table. It serves
// the click as well as applySettingsToWindow.
void MainWindow::onChineseTitlesClicked(int table)
{
    // These are the names under which the store keeps the choice, not captions. Changing one would
    // lose the choice users have already stored.
    static const QString names[3] = {QStringLiteral("开启物品中文字段"), QStringLiteral("开启怪物中文字段"),
                                     QStringLiteral("开启技能中文字段")};
    const bool on = m_pages[table].chineseTitles->isChecked();
    m_settings.chineseTitles[table] = on;
    m_store.writeBool(keys::mainKey, names[table], on);
    // Without columns there is nothing to give titles to. The choice is already stored by now, so
    // it is not lost.
    if (m_models[table]->columnCount() == 0)
        return;
    if (!on) {
        clearCaptions(table);
        return;
    }
    try {
        if (table == ItemsTable)
            applyItemTitles();
        else
            applyTableTitles(table, m_settings.twoLevelTitles[table]);
    } catch (...) {
        // A title that cannot be given leaves the field name showing.
    }
}

void MainWindow::onSidePanelBoxClicked(int table)
{
    static const QString names[3] = {QStringLiteral("物品表左侧显示"), QStringLiteral("怪物表左侧显示"),
                                     QStringLiteral("技能表左侧显示")};
    TablePage &p = m_pages[table];
    const bool on = p.sidePanelBox->isChecked();
    p.sidePanel->setVisible(on);
    if (on && table == ItemsTable) {
        // Detached and attached again, so that the model takes up the table anew each time the
        // panel is shown.
        m_recordModel->setDataset(nullptr);
        m_recordModel->setDataset(&m_database.table(ItemsTable));
    }
    if (on) {
        // Keeps the width between 240 and 321, the upper end being the maximum set in buildPage: a
        // hint of 100 gives 240, 280 stays 280, and 500 gives 321.
        const int width = qMin(321, qMax(240, p.sidePanel->sizeHint().width()));
        // The grid gets what is left, but at least 1, since the splitter may not have its real
        // width yet. With a splitter of 100 and a panel of 240 the difference would be -140.
        p.splitter->setSizes({width, qMax(1, p.splitter->width() - width)});
    }
    m_settings.leftPanelShown[table] = on;
    m_store.writeBool(keys::mainKey, names[table], on);
}

void MainWindow::onSaveNoticeTimer()
{
    // Not over a long run's box: the notice waits for the run's end.
    if (BackgroundRun::activeCount() > 0)
        return;
    // Stopping only here turns the repeating timer into a single attempt: while a run is active
    // the method returns above, the timer goes on, and a second later it asks again.
    m_saveNoticeTimer->stop();
    if (saveNoticeDue()) {
        // Set before the dialog opens, so that saveNoticeDue() already answers no while the notice
        // is on the screen.
        m_state.noticeShown = true;
        showSaveNotice();
    }
}

bool MainWindow::saveNoticeDue() const
{
    return m_settings.showSaveNotice && !m_state.noticeShown;
}

void MainWindow::showSaveNotice()
{
    if (m_options.screenshotMode) {
        // Screenshots never wait for a modal box; say what would have been shown.
        fprintf(stderr, "[保存提示] %s\n", qPrintable(SaveNoticeDialog::noticeText().split(u'\n').first()));
        return;
    }
    // Made on first use and then kept for later showings; as a child of the window it is deleted
    // with it.
    if (!m_saveNotice)
        m_saveNotice = new SaveNoticeDialog(m_store, this);
    m_saveNotice->showNotice(m_settings.showSaveNotice);
    // Takes the user's choice back from the dialog. Otherwise m_settings would keep the value
    // passed in above, and the next showing would start from it.
    m_settings.showSaveNotice = m_saveNotice->showNoticeSetting();
}

// A change of tab enables the three buttons of the top bar again, whatever had disabled them, but
// not while a sort is running.
void MainWindow::onPageChanged()
{
    if (m_rowTools->sortIdle()) {
        m_loadInServer->setEnabled(true);
        m_importButton->setEnabled(true);
        m_exportButton->setEnabled(true);
    }
}

void MainWindow::onResetSettings()
{
    const PromptAnswer answer =
        m_prompter.ask(QStringLiteral("程序即将初始化所有设置，是否初始化？\r\n初始化后将自动重启"), QStringLiteral("提示"),
                       PromptIcon::Question, PromptButtons::OkCancel, PromptAnswer::Cancel);
    if (answer != PromptAnswer::Ok)
        return;
    resetMainSettings(m_store);
    // closeEvent reads this after the database has closed. If the close is refused, say because of
    // a value still open in an editor, the flag stays set and the restart follows the next close
    // that goes through.
    m_state.restartAfterClose = true;
    close();
}

void MainWindow::onConnectionModeChosen(int mode)
{
    // Clicking the entry of the current mode has just removed its tick, because a checkable action
    // toggles before it emits triggered. Ticking it again puts the menu right without reopening
    // anything.
    if (m_state.browsingDir || mode == m_settings.connectionMode) {
        m_modeActions[mode]->setChecked(true);
        return;
    }
    if (!commitOpenEditors()) {
        // A value the table refused stays in its editor; the mode stays as it is.
        for (int i = 0; i < 3; ++i)
            m_modeActions[i]->setChecked(i == m_settings.connectionMode);
        return;
    }
    m_finding->resetDuplicateButtons();
    const int previous = m_settings.connectionMode;
    // Set before the database is reopened and put back when that fails. Going from mode 2 to mode
    // 1 without success leaves the setting at 2 and only entry 2 ticked.
    m_settings.connectionMode = mode;
    // No detection: the mode opens in the folder of the last detection with the stored file names.
    if (!reopenDatabase(OpenHow::Current)) {
        m_settings.connectionMode = previous;
        for (int i = 0; i < 3; ++i)
            m_modeActions[i]->setChecked(i == previous);
    }
}

// Runs an action for a slot and turns an Error or a standard exception into a message, since Qt
// does not support exceptions that leave a slot. The origin picks the handler: Write only reports
// the failure, while the other path also brings the window back to a usable state.
void MainWindow::guarded(const std::function<void()> &action, ErrorOrigin origin)
{
    QString message;
    try {
        action();
        return;
    } catch (const Error &e) {
        message = e.text();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    if (origin == ErrorOrigin::Write)
        showWriteError(message);
    else
        handleUnhandledError(message);
}

// Closing passes several gates in a fixed order: open cell editors, a long run, a running sort,
// then the database with its waiting edits. Each gate that refuses ignores the event and returns,
// so the window stays. Only after the last one is the restart begun.
void MainWindow::closeEvent(QCloseEvent *event)
{
    try {
        // Text typed into a cell and not yet committed is part of what closing writes.
        if (!commitOpenEditors()) {
            event->ignore();
            return;
        }
        // m_state.sortIdle is 0 while a sort runs. A sort can also count as an active run, so it
        // is left out here and gets its own question below.
        if (BackgroundRun::activeCount() > 0 && m_state.sortIdle != 0) {
            // A long run is writing: the window goes once it has ended.
            m_prompter.inform(QStringLiteral("正在执行的操作完成后才能关闭"), QStringLiteral("提示"));
            event->ignore();
            return;
        }
        if (m_state.sortIdle == 0) {
            const PromptAnswer answer = m_prompter.ask(
                QStringLiteral("Access、SQLite重复数据较多时第一次拍戏可能排序较慢，请稍后"), QStringLiteral("当前正在排序中"),
                PromptIcon::Question, PromptButtons::OkCancel, PromptAnswer::Ok);
            if (answer == PromptAnswer::Ok)
                std::_Exit(0); // ends the process at once, as the question says
            // While the store writes the new numbers on its thread, the other tables wait for it.
            for (int table = 0; table < 3 && BackgroundRun::activeCount() == 0; ++table) {
                // Caught for each table, so that a failure in one is reported and the next table
                // still gets its turn.
                try {
                    applyPendingOf(table, LockWait::Patient);
                } catch (const Error &e) {
                    showWriteError(e.text());
                }
            }
            event->ignore();
            return;
        }
        // Edits that wait to be written are written now, or the user decides what becomes of them.
        if (!closeDatabase()) {
            event->ignore();
            return;
        }
        // Comes after closeDatabase() so that the new process starts only when this one has
        // finished with the database. A restart function in the options takes the place of
        // starting the program. mid(1) drops argument 0, the program's own name, which is passed
        // separately.
        if (m_state.restartAfterClose) {
            if (m_options.restart)
                m_options.restart();
            else
                QProcess::startDetached(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
        }
    } catch (...) {
        // Closing follows the sort flag whatever failed here.
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_state.saveWindowSize) {
        // The same measure start-up restores with resize(): storing the outer size made the window grow
        // by its frame on every start.
        m_store.writeInteger(keys::extensionKey, keys::windowWidth, width());
        m_store.writeInteger(keys::extensionKey, keys::windowHeight, height());
    }
}

// The last stop for errors that are not about writing. It puts the directory box back to the
// folder in the settings, shows the connection mode again and lets classifyError decide what the
// error panel says and whether the mode changes.
void MainWindow::handleUnhandledError(const QString &message)
{
    // Only when it differs: setting the same text would move the cursor of a path being typed.
    if (m_dirEdit->text() != m_settings.versionDir)
        m_dirEdit->setText(m_settings.versionDir);
    setStatus(1, connectionModeName());
    const ErrorClassification c = classifyError(message, m_dbFolder);
    if (c.changesPanel)
        setStatus(7, c.panelText);
    // Only the setting changes here; nothing is reopened in this method.
    if (c.switchToAccess)
        m_settings.connectionMode = static_cast<int>(ConnectionMode::Access);
    // Undoes what startUp() set at its beginning. Without this line a failed start would leave the
    // value at 1.
    m_state.suppressEvents = 0;
}

void MainWindow::showWriteError(const QString &message)
{
    // Only a refusal that came straight from a model is kept, for the navigator's prepare step to
    // throw. When the navigator then reports that same error through actionFailed, the sender is
    // the navigator and the stored text stays as it is.
    if (sender() == m_models[0] || sender() == m_models[1] || sender() == m_models[2] || sender() == m_recordModel)
        m_lastRefusal = message;
    const ErrorClassification c = classifyError(message, m_dbFolder, ErrorOrigin::Write);
    if (c.changesPanel) {
        setStatus(7, c.panelText);
    }
    // Lowers the flag that noteSuccess() checks, so the next success may clear the panel even if
    // edits are still waiting.
    m_pendingNoticeShown = false;
}

void MainWindow::noteSuccess()
{
    // Edits kept after a failed save are still not in the database: the panel keeps saying so.
    if (m_pendingNoticeShown && m_database.hasPendingChanges())
        return;
    m_pendingNoticeShown = false;
    setStatus(7, QStringLiteral("暂无错误"));
}

// Asks every editor, even after one has refused: with a refusal in the first grid, the values
// typed in the other grids and the record grid are still taken. The result is true only if none
// refused. It needs the record grid, so it must not be called before buildTabs.
bool MainWindow::commitOpenEditors()
{
    bool all = true;
    for (TablePage &p : m_pages) {
        if (!p.grid->commitOpenEditor())
            all = false;
    }
    if (!m_itemRecordGrid->commitOpenEditor())
        all = false;
    return all;
}

// A mode outside 0 to 2 gives an empty text instead of reading past the end of the array.
QString MainWindow::connectionModeName() const
{
    const int mode = m_settings.connectionMode;
    return mode >= 0 && mode < 3 ? kModeNames[mode] : QString();
}

void MainWindow::setStatus(int panel, const QString &text)
{
    QLabel *label = m_statusPanels[panel];
    // statusText(7) still returns the old message here, so this check has to come before the
    // property is set below. The messages A, A, B, A are listed as A, B, A: only a direct
    // repetition is left out. The idle text and an empty one are never listed.
    if (panel == 7 && text != QStringLiteral("暂无错误") && !text.isEmpty() && text != statusText(7)) {
        // Kept for the session, so that a message replaced by the next one can still be read; a
        // message the panel already shows (a save retried) is not listed again.
        constexpr int kKept = 500;
        m_errorLog << QStringLiteral("%1  %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), text);
        // One line is added at a time, so removing one is enough: the 501st message pushes out the
        // first.
        if (m_errorLog.size() > kKept)
            m_errorLog.removeFirst();
    }
    label->setProperty("fullText", text);
    fitStatusText(panel);
}

// Works out what the label can show from the "fullText" property, never from the label's own text,
// which may already be shortened. That is why it can run again after each resize and bring back
// more of the message when the panel gets wider.
void MainWindow::fitStatusText(int panel)
{
    QLabel *label = m_statusPanels[panel];
    const QString text = label->property("fullText").toString();
    QString line = text;
    // "\r\n" is replaced first, so that a Windows line break becomes one blank and no stray "\r"
    // is left behind.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    // The width inside the frame less the margin on both sides and 4 pixels to spare: 320 with no
    // margin leaves 316. It is at least 1, even for a panel that has no width yet.
    const int room = qMax(label->contentsRect().width() - 2 * label->margin() - 4, 1);
    const QFontMetrics metrics = label->fontMetrics();
    QString shown = line;
    if (metrics.horizontalAdvance(line) > room) {
        if (panel == 7) {
            // A message longer than the error panel goes on in a second line, and is cut only beyond it;
            // a click on the panel lists it whole.
            int fits = 0;
            // A binary search for the longest beginning that fits, instead of measuring every
            // length. With 10 characters of which 6 fit, it tries 5 (fits), 8 (too long), 6 (fits)
            // and 7 (too long), and ends with fits at 6.
            for (int low = 1, high = int(line.size()); low <= high;) {
                const int middle = (low + high) / 2;
                if (metrics.horizontalAdvance(line.left(middle)) <= room) {
                    fits = middle;
                    low = middle + 1;
                } else {
                    high = middle - 1;
                }
            }
            // Puts at least one character on the first line, even when the panel is too narrow for
            // it.
            fits = qMax(fits, 1);
            shown = line.left(fits) + u'\n' + metrics.elidedText(line.mid(fits), Qt::ElideRight, room);
        } else {
            // A panel narrower than its text shows it from its start, cut at the end.
            shown = metrics.elidedText(line, Qt::ElideRight, room);
        }
    }
    label->setText(shown);
    // Also true for a message that fits but had its line breaks turned into blanks. Changed text
    // starts at the left so that its beginning can be read; once the text is shown unchanged
    // again, a centred panel goes back to the middle. The other panels are on the left from the
    // start and need nothing.
    if (shown != text)
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    else if (label->property("centred").toBool())
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The whole text on hovering.
    label->setToolTip(panel == 7 || shown != text ? text : QString());
}

// The tab index is the table number because buildTabs adds the pages in the order 0, 1, 2.
int MainWindow::currentTable() const
{
    return m_tabs->currentIndex();
}

// Moving to another tab this way emits currentChanged as a click would, so onPageChanged runs as
// well.
void MainWindow::showTable(int table)
{
    m_tabs->setCurrentIndex(table);
}

QString MainWindow::versionDirText() const
{
    return m_dirEdit->text();
}

// Returns the whole message, not the label's text, which may be shortened or broken into two
// lines. setStatus relies on this to recognise a repeated message.
QString MainWindow::statusText(int panel) const
{
    return m_statusPanels[panel]->property("fullText").toString();
}

} // namespace vellora
