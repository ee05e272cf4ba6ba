// Every stored setting of the editor, the names and defaults they are stored under, and the routines
// that write the defaults, read them all at start-up and check the settings version.
#pragma once

#include "settings/SettingsStore.h"

#include <QList>
#include <QString>
#include <array>

namespace vellora {

class Prompter;

namespace keys {
inline const QString mainKey = QStringLiteral("\\SOFTWARE\\Vellora数据库编辑器4.0");
inline const QString mainKeyWow = QStringLiteral("\\SOFTWARE\\Wow6432Node\\Vellora数据库编辑器4.0");
inline const QString extensionKey = QStringLiteral("\\SOFTWARE\\Vellora数据库编辑器4.0_扩展功能");

// Extension key
inline const QString versionDir = QStringLiteral("版本路径");
inline const QString m2NoPrompt = QStringLiteral("M2加载不提示");
inline const QString connectionMode = QStringLiteral("数据库连接模式");
inline const QString windowHeight = QStringLiteral("主界面高度");
inline const QString windowWidth = QStringLiteral("主界面宽度");
inline const QString showSaveNotice = QStringLiteral("公告提示");
inline const QString quickVersions = QStringLiteral("快速版本选择");
// How much change history a database keeps (the oldest entries go first); absent: the defaults.
inline const QString journalMaxEntries = QStringLiteral("修改历史条数上限");
inline const QString journalMaxMegabytes = QStringLiteral("修改历史大小上限");

// Main key (the ones other code writes by name; the full list is the defaults table in AppSettings.cpp)
inline const QString settingsVersion = QStringLiteral("版本号");
inline const QString engineType = QStringLiteral("引擎类型");
inline const QString accessDbName = QStringLiteral("Access数据库名称");
inline const QString sqliteDbName = QStringLiteral("SQL数据库名称");
inline const QString autoBackup = QStringLiteral("是否开启自动备份");

// Main key: the values the settings dialog writes
inline const QString backupSeconds = QStringLiteral("备份时间");
inline const QString backupBeforeImport = QStringLiteral("导入时备份");
inline const QString backupBeforeSort = QStringLiteral("排序时备份");
inline const QString backupBeforeReplace = QStringLiteral("替换时备份");
inline const QString backupBeforeConvert = QStringLiteral("转换时备份");
inline const QString backupBeforeGenerate = QStringLiteral("生成时备份");
inline const QString itemInfoMode = QStringLiteral("物品信息显示模式");
inline const QString nameColumnWidth = QStringLiteral("名字字段宽度");
inline const QString attributeColumnWidth = QStringLiteral("属性字段宽度");
inline const QString arrowDownAppendsRow = QStringLiteral("使用按键↓增加空行");
inline const QString keepCellEditing = QStringLiteral("是否保持单元格编辑状态");
inline const QString multiRowSelect = QStringLiteral("连续粘贴");
inline const QString stdModeDropDown = QStringLiteral("开启分类号下拉");
inline const QString anicountDropDown = QStringLiteral("开启触发号下拉");
inline const QString colorDropDown = QStringLiteral("开启颜色下拉");
inline const QString needDropDown = QStringLiteral("开启特殊条件下拉");
inline const QString twoLevelTitles[3] = {QStringLiteral("物品双层标题"), QStringLiteral("怪物双层标题"),
                                          QStringLiteral("技能双层标题")};
inline const QString showRecordNumbers[3] = {
    QStringLiteral("物品表显示编号"), QStringLiteral("怪物表显示编号"), QStringLiteral("技能表显示编号")};
} // namespace keys

enum class ConnectionMode { Paradox = 0, Access = 1, SQLite = 2 };
enum class EngineType { Gom = 0, Gee = 1, Blue = 2 };

// Index of the per-table settings, the same as the tab index: 0 items, 1 monsters, 2 skills.
enum TableIndex { ItemsTable = 0, MonstersTable = 1, SkillsTable = 2 };

struct AppSettings
{
    // Extension key
    QString versionDir;
    bool m2NoPrompt = false;
    int connectionMode = 0;
    int windowHeight = 720;
    int windowWidth = 1160;
    bool showSaveNotice = true;

    // Main key
    QString settingsVersion;
    int engineType = 0;
    bool autoBackup = false;
    int backupSeconds = 0;
    int stdModeDropDownEngine = 0;
    std::array<bool, 3> twoLevelTitles{};
    bool backupBeforeSort = false;
    bool backupBeforeImport = false;
    bool backupBeforeReplace = false;
    bool backupBeforeConvert = false;
    bool backupBeforeGenerate = false;
    bool arrowDownAppendsRow = false;
    bool keepCellEditing = false;
    bool multiRowSelect = false;
    int nameColumnWidth = 0;
    int attributeColumnWidth = 0;
    int itemInfoMode = 0;
    QString accessDbName;
    QString sqliteDbName;
    int exportMode = 0;
    bool openAfterExport = false;
    bool closeAfterExport = false;
    int exportFileFormat = 0;
    int separatorMode = 0;
    int replacementMode = 0;
    QString firstReplacement;
    QString secondReplacement;
    std::array<bool, 3> showRecordNumbers{};
    std::array<bool, 3> leftLocked{};
    std::array<int, 3> leftLockCount{};
    std::array<bool, 3> leftPanelShown{};
    std::array<bool, 3> rightPanelShown{};
    std::array<bool, 3> chineseTitles{};
    bool stdModeDropDown = false;
    bool anicountDropDown = false;
    bool needDropDown = false;
    bool colorDropDown = false;
    // The change journal keeps at most this many entries and megabytes; the oldest go first.
    int journalMaxEntries = 200;
    int journalMaxMegabytes = 500;

    // Derived from the engine type when the settings are read.
    QString itemTable;
    QString monsterTable;
    QString magicTable;
};

// The application's file version, set by the build ("4.2.3.15").
QString applicationVersion();

// The fixed file version of a program file as four numbers joined by "."; "" for a file without
// version information; "-1" when it cannot be read.
QString exeFileVersion(const QString &path);

// Splits both at "."; 1 when the piece counts differ; else 2 where a is first greater, -1 where b is,
// 0 when all equal. A piece that is no integer counts as -1.
int compareVersions(const QString &a, const QString &b);

// How a stored value is held: text, a number, or a number that is 0 or 1.
enum class SettingKind
{
    Text,
    Integer,
    Flag
};

struct StoredValue
{
    QString key; // keys::mainKey or keys::extensionKey
    QString name;
    SettingKind kind = SettingKind::Integer;
};

// Every value the editor stores under both keys, in the order they are shown: 版本号, the main key in
// its stored order, then the extension key.
const QList<StoredValue> &storedValues();

// Writes the extension values the main window creates when they are absent.
void writeExtensionDefaults(SettingsStore &store);

// Writes every main-key value with its default, and 版本号 := settingsVersion.
void writeDefaultSettings(SettingsStore &store, const QString &settingsVersion);

// Reads all settings in their fixed order and stops at the first value that cannot be read; the rest
// keep their values and the two column widths fall back to 200 and 74. Returns false when it stopped.
bool readAllSettings(SettingsStore &store, AppSettings &settings);

// The table names of an engine type: StdItems/Monster/Magic, or Item/Monster/Skill for Blue.
void deriveTableNames(AppSettings &settings);

// The start-up settings-version check; returns the base window caption. Never throws.
QString checkSettingsVersion(SettingsStore &store, AppSettings &settings, const QString &programPath,
                             Prompter &prompter);

// The caption every window title starts from.
QString baseCaption(const QString &version);

// Deletes the main key and its Wow6432Node twin; the extension key stays.
void resetMainSettings(SettingsStore &store);

} // namespace vellora
