// Every stored setting of the editor, the names and defaults they are stored under, and the routines
// that write the defaults, read them all at start-up and check the settings version.
#include "settings/AppSettings.h"

#include "common/Error.h"
#include "common/Prompter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <variant>

#ifdef Q_OS_WIN
#include "platform/win/Registry_win.h"
#endif

namespace vellora {

namespace {

using Member = std::variant<QString AppSettings::*, int AppSettings::*, bool AppSettings::*,
                            std::array<bool, 3> AppSettings::*, std::array<int, 3> AppSettings::*>;

// One row of the main key: the stored name, the AppSettings member it fills and the default. The
// alternative held by `member` decides how the value is read, written and classified, so a new
// setting of an existing type needs just a row in mainValues.
struct MainValue
{
    QString name;
    // A pointer to member, bound to no object, so one static table can fill whichever AppSettings
    // is passed to readInto.
    Member member;
    // Runs from 0 to 2; ignored for members that are not arrays.
    int slot = 0;      // index into the array members
    // Used for string members alone; the other kinds take their default from `number`.
    QString text;      // default of a string value
    // A flag's default is written as 0 or 1.
    int number = 0;    // default of an integer or bool value
};

// The main key in its stored order: WriteDefaultSettings writes it in this order and ReadAllSettings
// reads it in this order (版本号 is handled apart).
const QList<MainValue> &mainValues()
{
    using S = AppSettings;
    // The order carries meaning beyond the layout: readAllSettings derives the table names on
    // reaching the SQLite name, so the engine type must stand before that row. Rows sharing an
    // array member differ by slot: the three twoLevelTitles names fill elements 0, 1 and 2.
    static const QList<MainValue> values = {
        {keys::engineType, &S::engineType, 0, {}, 0},
        {keys::autoBackup, &S::autoBackup, 0, {}, 0},
        {keys::backupSeconds, &S::backupSeconds, 0, {}, 10},
        {QStringLiteral("分类号下拉引擎类型"), &S::stdModeDropDownEngine, 0, {}, 0},
        {keys::twoLevelTitles[0], &S::twoLevelTitles, 0, {}, 0},
        {keys::twoLevelTitles[1], &S::twoLevelTitles, 1, {}, 0},
        {keys::twoLevelTitles[2], &S::twoLevelTitles, 2, {}, 0},
        {keys::backupBeforeSort, &S::backupBeforeSort, 0, {}, 1},
        {keys::backupBeforeImport, &S::backupBeforeImport, 0, {}, 1},
        {keys::backupBeforeReplace, &S::backupBeforeReplace, 0, {}, 1},
        {keys::backupBeforeConvert, &S::backupBeforeConvert, 0, {}, 1},
        {keys::backupBeforeGenerate, &S::backupBeforeGenerate, 0, {}, 1},
        {keys::arrowDownAppendsRow, &S::arrowDownAppendsRow, 0, {}, 1},
        {keys::keepCellEditing, &S::keepCellEditing, 0, {}, 0},
        {keys::multiRowSelect, &S::multiRowSelect, 0, {}, 1},
        {keys::nameColumnWidth, &S::nameColumnWidth, 0, {}, 200},
        {keys::attributeColumnWidth, &S::attributeColumnWidth, 0, {}, 74},
        {keys::itemInfoMode, &S::itemInfoMode, 0, {}, 0},
        {keys::accessDbName, &S::accessDbName, 0, QStringLiteral("HeroDB.mdb"), 0},
        {keys::sqliteDbName, &S::sqliteDbName, 0, QStringLiteral("GeeM2.db"), 0},
        {QStringLiteral("导出的模式"), &S::exportMode, 0, {}, 0},
        {QStringLiteral("导出后打开文本"), &S::openAfterExport, 0, {}, 0},
        {QStringLiteral("导出后关闭窗口"), &S::closeAfterExport, 0, {}, 0},
        {QStringLiteral("导出文件格式"), &S::exportFileFormat, 0, {}, 0},
        {QStringLiteral("分隔符模式"), &S::separatorMode, 0, {}, 0},
        {QStringLiteral("替换符模式"), &S::replacementMode, 0, {}, 0},
        {QStringLiteral("前替换符"), &S::firstReplacement, 0, QStringLiteral("/"), 0},
        {QStringLiteral("后替换符"), &S::secondReplacement, 0, QStringLiteral("\\"), 0},
        {keys::showRecordNumbers[0], &S::showRecordNumbers, 0, {}, 0},
        {keys::showRecordNumbers[1], &S::showRecordNumbers, 1, {}, 0},
        {keys::showRecordNumbers[2], &S::showRecordNumbers, 2, {}, 0},
        {QStringLiteral("物品表左侧锁定"), &S::leftLocked, 0, {}, 0},
        {QStringLiteral("怪物表左侧锁定"), &S::leftLocked, 1, {}, 0},
        {QStringLiteral("技能表左侧锁定"), &S::leftLocked, 2, {}, 0},
        {QStringLiteral("物品左侧锁定数量"), &S::leftLockCount, 0, {}, 0},
        {QStringLiteral("怪物左侧锁定数量"), &S::leftLockCount, 1, {}, 0},
        {QStringLiteral("技能左侧锁定数量"), &S::leftLockCount, 2, {}, 0},
        {QStringLiteral("物品表左侧显示"), &S::leftPanelShown, 0, {}, 0},
        {QStringLiteral("怪物表左侧显示"), &S::leftPanelShown, 1, {}, 0},
        {QStringLiteral("技能表左侧显示"), &S::leftPanelShown, 2, {}, 0},
        {QStringLiteral("物品表右侧显示"), &S::rightPanelShown, 0, {}, 0},
        {QStringLiteral("怪物表右侧显示"), &S::rightPanelShown, 1, {}, 0},
        {QStringLiteral("技能表右侧显示"), &S::rightPanelShown, 2, {}, 0},
        {QStringLiteral("开启物品中文字段"), &S::chineseTitles, 0, {}, 0},
        {QStringLiteral("开启怪物中文字段"), &S::chineseTitles, 1, {}, 0},
        {QStringLiteral("开启技能中文字段"), &S::chineseTitles, 2, {}, 0},
        {keys::stdModeDropDown, &S::stdModeDropDown, 0, {}, 0},
        {keys::anicountDropDown, &S::anicountDropDown, 0, {}, 0},
        {keys::needDropDown, &S::needDropDown, 0, {}, 0},
        {keys::colorDropDown, &S::colorDropDown, 0, {}, 0},
    };
    return values;
}

bool isStringValue(const MainValue &value)
{
    return std::holds_alternative<QString AppSettings::*>(value.member);
}

// An array member is classified by its elements, since each row stands for one element: a row on
// std::array<bool, 3> is a Flag. What is neither text nor bool is an Integer.
SettingKind kindOf(const MainValue &value)
{
    if (isStringValue(value))
        return SettingKind::Text;
    if (std::holds_alternative<bool AppSettings::*>(value.member)
        || std::holds_alternative<std::array<bool, 3> AppSettings::*>(value.member))
        return SettingKind::Flag;
    return SettingKind::Integer;
}

// Overwrites whatever is stored under the name. Flags go through writeInteger and come back
// through readBool, so 0 and 1 must stay readable as flags.
void writeDefault(SettingsStore &store, const MainValue &value)
{
    if (isStringValue(value))
        store.writeString(keys::mainKey, value.name, value.text);
    else
        store.writeInteger(keys::mainKey, value.name, value.number);
}

void readInto(SettingsStore &store, AppSettings &settings, const MainValue &value)
{
    const QString &key = keys::mainKey;
    // The lambda is instantiated for each alternative of Member, and `if constexpr` discards the
    // branches whose assignment would not compile for that type. The last branch stands for the
    // integer array, so a new alternative added to Member needs a branch of its own before it.
    std::visit(
        [&](auto member) {
            using M = decltype(member);
            if constexpr (std::is_same_v<M, QString AppSettings::*>)
                settings.*member = store.readString(key, value.name);
            else if constexpr (std::is_same_v<M, int AppSettings::*>)
                settings.*member = store.readInteger(key, value.name);
            else if constexpr (std::is_same_v<M, bool AppSettings::*>)
                settings.*member = store.readBool(key, value.name);
            else if constexpr (std::is_same_v<M, std::array<bool, 3> AppSettings::*>)
                (settings.*member)[value.slot] = store.readBool(key, value.name);
            else
                (settings.*member)[value.slot] = store.readInteger(key, value.name);
        },
        value.member);
}

} // namespace

const QList<StoredValue> &storedValues()
{
    // Built once, on first use. The main key's entries follow mainValues by themselves, with the
    // settings version put in front because it has no row there; values of the extension key are
    // listed by hand.
    static const QList<StoredValue> values = [] {
        QList<StoredValue> list = {{keys::mainKey, keys::settingsVersion, SettingKind::Text}};
        for (const MainValue &value : mainValues())
            list.append({keys::mainKey, value.name, kindOf(value)});
        const QString &ext = keys::extensionKey;
        list += QList<StoredValue>{
            {ext, keys::versionDir, SettingKind::Text},
            {ext, keys::m2NoPrompt, SettingKind::Flag},
            {ext, keys::connectionMode, SettingKind::Integer},
            {ext, keys::windowHeight, SettingKind::Integer},
            {ext, keys::windowWidth, SettingKind::Integer},
            {ext, keys::showSaveNotice, SettingKind::Flag},
            {ext, keys::quickVersions, SettingKind::Text},
        };
        return list;
    }();
    return values;
}

QString applicationVersion()
{
    return QStringLiteral(VELLORA_VERSION);
}

QString exeFileVersion(const QString &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(win::fileVersion(path.toStdWString()));
#else
    // Program files here carry no version resource; the version the build stamped into this program
    // stands for its own file.
    const QFileInfo info(path);
    // A file that is missing or unreadable gives "-1", which differs from the empty text returned
    // below for another existing file.
    if (!info.exists() || !info.isReadable())
        return QStringLiteral("-1");
    // Canonical paths resolve symbolic links, so a link to the running program counts as the
    // program. The application object is tested first because applicationFilePath depends on it.
    if (QCoreApplication::instance()
        && info.canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return applicationVersion();
    return {};
#endif
}

// Compares part by part as numbers and returns a code, not a plain sign: 2 when `a` is higher, -1
// when it is lower, 0 when equal, 1 when the number of parts differs. "1.10" against "1.9" gives
// 2, as 10 is greater than 9. checkSettingsVersion switches on these codes.
int compareVersions(const QString &a, const QString &b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    // Decided before any number is read: "1.2" against "1.2.0" gives 1. An empty text splits into
    // one empty part, so it also gives 1 against a version with several parts.
    if (left.size() != right.size())
        return 1;
    for (int i = 0; i < left.size(); ++i) {
        bool ok = false;
        int x = left[i].trimmed().toInt(&ok);
        // toInt leaves 0 on failure, which would equal a real 0. With -1 an unreadable part ranks
        // below it, so "1.x" is lower than "1.0".
        if (!ok)
            x = -1;
        int y = right[i].trimmed().toInt(&ok);
        if (!ok)
            y = -1;
        if (x > y)
            return 2;
        if (y > x)
            return -1;
    }
    return 0;
}

void writeExtensionDefaults(SettingsStore &store)
{
    const QString &key = keys::extensionKey;
    // Each value is tested by itself, so a partly filled key gets just what it lacks and the
    // user's choices stay. writeDefaultSettings, by contrast, overwrites.
    if (!store.valueExists(key, keys::versionDir))
        store.writeString(key, keys::versionDir, QStringLiteral("D:\\MirServer"));
    if (!store.valueExists(key, keys::m2NoPrompt))
        store.writeBool(key, keys::m2NoPrompt, false);
    if (!store.valueExists(key, keys::connectionMode))
        store.writeInteger(key, keys::connectionMode, 0);
    if (!store.valueExists(key, keys::windowHeight))
        store.writeInteger(key, keys::windowHeight, 720);
    if (!store.valueExists(key, keys::windowWidth))
        store.writeInteger(key, keys::windowWidth, 1160);
}

// Resets the values of the main key that the table knows, and leaves the extension key alone.
// Names not in the table remain stored unless resetMainSettings ran before.
void writeDefaultSettings(SettingsStore &store, const QString &settingsVersion)
{
    store.writeString(keys::mainKey, keys::settingsVersion, settingsVersion);
    for (const MainValue &value : mainValues())
        writeDefault(store, value);
}

void deriveTableNames(AppSettings &settings)
{
    // A stored engine type outside 0..2 cannot come from the settings dialog; it is read as GOM so
    // that the tables still open.
    if (settings.engineType < 0 || settings.engineType > 2)
        settings.engineType = 0;
    // Only the Blue engine names its tables Item and Skill; the others use StdItems and Magic. The
    // monster table has the same name for all of them.
    const bool blue = settings.engineType == static_cast<int>(EngineType::Blue);
    settings.itemTable = blue ? QStringLiteral("Item") : QStringLiteral("StdItems");
    settings.monsterTable = QStringLiteral("Monster");
    settings.magicTable = blue ? QStringLiteral("Skill") : QStringLiteral("Magic");
}

bool readAllSettings(SettingsStore &store, AppSettings &s)
{
    const QString &ext = keys::extensionKey;
    try {
        s.settingsVersion = store.readString(keys::mainKey, keys::settingsVersion);
        // When the value is absent the member keeps what it held, so the default set in the
        // settings object survives. The journal limits below are treated the same way.
        if (store.valueExists(ext, keys::showSaveNotice))
            s.showSaveNotice = store.readBool(ext, keys::showSaveNotice);
        s.versionDir = store.readString(ext, keys::versionDir);
        s.m2NoPrompt = store.readBool(ext, keys::m2NoPrompt);
        s.connectionMode = store.readInteger(ext, keys::connectionMode);
        s.windowHeight = store.readInteger(ext, keys::windowHeight);
        s.windowWidth = store.readInteger(ext, keys::windowWidth);
        if (store.valueExists(ext, keys::journalMaxEntries))
            s.journalMaxEntries = qMax(1, store.readInteger(ext, keys::journalMaxEntries));
        if (store.valueExists(ext, keys::journalMaxMegabytes))
            s.journalMaxMegabytes = qMax(1, store.readInteger(ext, keys::journalMaxMegabytes));
        for (const MainValue &value : mainValues()) {
            readInto(store, s, value);
            // The engine type has been read by now, since its row comes first. Deriving here
            // rather than after the loop means the table names are set even when a later row fails
            // to read.
            if (value.name == keys::sqliteDbName)
                deriveTableNames(s);
        }
        return true;
    } catch (const Error &) {
        // What was read before the failure stays in `s`, and later members keep their earlier
        // values. The two widths are put back to the defaults of mainValues, so the columns have a
        // usable size. An exception other than Error passes through to the caller.
        s.nameColumnWidth = 200;
        s.attributeColumnWidth = 74;
        return false;
    }
}

QString baseCaption(const QString &version)
{
    return QStringLiteral("Vellora数据库编辑器 V") + version + QStringLiteral("    Beta 1.1（优化版）");
}

void resetMainSettings(SettingsStore &store)
{
    // Both main keys go, while the extension key with the version directory, window size and quick
    // version list is kept. After this the main key holds no values, so the caller must write the
    // defaults before reading.
    store.deleteKey(keys::mainKey);
    store.deleteKey(keys::mainKeyWow);
}

QString checkSettingsVersion(SettingsStore &store, AppSettings &settings, const QString &programPath,
                             Prompter &prompter)
{
    // Stays empty when the first read below throws; the caption then shows no number after the
    // "V".
    QString version;
    try {
        settings.settingsVersion = store.readString(keys::mainKey, keys::settingsVersion);
        version = exeFileVersion(programPath);
        // The program's version is the first argument, so -1 means the program is older than the
        // settings and 2 means it is newer.
        switch (compareVersions(version, settings.settingsVersion)) {
        case -1:
            // Nothing is written here, so the higher version stays stored for the newer program
            // that wrote it.
            prompter.inform(QStringLiteral("您正在使用低版本，有的功能可能受一定影响！！"), QStringLiteral("版本提示"));
            readAllSettings(store, settings);
            break;
        case 0:
            readAllSettings(store, settings);
            break;
        case 1:
            // The two versions differ in their number of parts, as when a four-part version meets
            // an empty stored text. The main key's defaults are then written without asking, and
            // read back so that `settings` matches the store.
            settings.settingsVersion = version;
            writeDefaultSettings(store, version);
            readAllSettings(store, settings);
            break;
        case 2: {
            const PromptAnswer answer = prompter.ask(
                QStringLiteral("当前配置文件版本号较低，建议初始化以获得更多功能！\r\n是否开始初始化？如无需初始化请点击取消！"),
                QStringLiteral("提示"), PromptIcon::Question, PromptButtons::OkCancel, PromptAnswer::Cancel);
            // Any answer but Ok leaves the stored values and their version as they are, so the
            // question returns at the next start.
            if (answer == PromptAnswer::Ok) {
                // Deleting before writing also clears stored names that have no row in mainValues;
                // writing alone would leave them.
                resetMainSettings(store);
                settings.settingsVersion = version;
                writeDefaultSettings(store, version);
            }
            // Runs for either answer: it loads the fresh defaults after a reset, or the values
            // kept after a refusal.
            readAllSettings(store, settings);
            break;
        }
        }
    } catch (...) {
        // The version check never stops start-up.
    }
    // Outside the try block, so a caption is returned even when the check failed.
    return baseCaption(version);
}

} // namespace vellora
