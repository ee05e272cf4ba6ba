// Which stored settings exist, which of them the settings dialog (and vellora-cli settings set) may
// change, and which values each accepts: every value is checked before anything is written.
#include "settings/SettingsRules.h"

#include "common/Error.h"
#include "settings/RegFile.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <limits>
#include <QFileInfo>

namespace vellora {

namespace {

// Turns the list of stored values into rules, and text typed by a user into checked values that
// can be stored. ruleOf merges each stored value with its row in the override table, and
// settingRules keeps the result for the life of the program. checkSettingAssignments splits the
// text, finds the rule and calls checkSetting, which returns a SettingValue pointing at that rule;
// storeSetting then writes it without checking again. Checking and storing are separate so that a
// bad assignment can stop a whole batch before the first write.
constexpr qint32 kIntMax = std::numeric_limits<qint32>::max();

// What differs from a stored value's plain rule (shown only; a flag 0 or 1, an integer from 0 up): the
// values the settings dialog writes (and 版本路径, which the directory box writes) with the ranges of
// their boxes, and the ranges of the integers that other windows write.
struct RuleOverride
{
    QString name;
    bool settable = false;
    // The range is read for integers only, so a flag or text row may leave it out. An integer row
    // has to give both ends, or it would accept nothing but 0.
    qint32 minimum = 0;
    qint32 maximum = 0;
};

const QList<RuleOverride> &ruleOverrides()
{
    // A value without a row here stays read-only with the plain range of its kind. Rows are
    // matched by exact name, so their order doesn't matter.
    static const QList<RuleOverride> overrides = {
        {keys::engineType, true, 0, 2},
        {keys::autoBackup, true},
        {keys::backupSeconds, true, kMinimumBackupSeconds, kIntMax},
        {QStringLiteral("分类号下拉引擎类型"), false, 0, 2},
        {keys::twoLevelTitles[0], true},
        {keys::twoLevelTitles[1], true},
        {keys::twoLevelTitles[2], true},
        {keys::backupBeforeSort, true},
        {keys::backupBeforeImport, true},
        {keys::backupBeforeReplace, true},
        {keys::backupBeforeConvert, true},
        {keys::backupBeforeGenerate, true},
        {keys::arrowDownAppendsRow, true},
        {keys::keepCellEditing, true},
        {keys::multiRowSelect, true},
        {keys::nameColumnWidth, true, 0, 99999},
        {keys::attributeColumnWidth, true, 0, 99999},
        {keys::itemInfoMode, true, 0, 1},
        {keys::accessDbName, true},
        {keys::sqliteDbName, true},
        {QStringLiteral("导出的模式"), false, 0, 4},
        {QStringLiteral("导出文件格式"), false, 0, 2},
        {QStringLiteral("分隔符模式"), false, 0, 1},
        {QStringLiteral("替换符模式"), false, 0, 3},
        {keys::showRecordNumbers[0], true},
        {keys::showRecordNumbers[1], true},
        {keys::showRecordNumbers[2], true},
        {keys::stdModeDropDown, true},
        {keys::anicountDropDown, true},
        {keys::needDropDown, true},
        {keys::colorDropDown, true},
        {keys::versionDir, true},
        {keys::m2NoPrompt, true},
        {keys::connectionMode, true, 0, 2},
        {keys::windowHeight, true, 1, 65535},
        {keys::windowWidth, true, 1, 65535},
    };
    return overrides;
}

SettingRule ruleOf(const StoredValue &value)
{
    // Starts as not settable with the range 0 to 0, which text values keep because checkSetting
    // doesn't look at it for them.
    SettingRule rule{value.name, value.key, value.kind, false, 0, 0};
    if (value.kind == SettingKind::Flag)
        rule.maximum = 1;
    else if (value.kind == SettingKind::Integer)
        rule.maximum = kIntMax;
    for (const RuleOverride &entry : ruleOverrides()) {
        if (entry.name != value.name)
            continue;
        rule.settable = entry.settable;
        // A flag keeps its 0 to 1 from above, since its row leaves the range at 0 to 0.
        if (value.kind == SettingKind::Integer) {
            rule.minimum = entry.minimum;
            rule.maximum = entry.maximum;
        }
    }
    return rule;
}

bool isDatabaseName(const SettingRule &rule)
{
    return rule.name == keys::accessDbName || rule.name == keys::sqliteDbName;
}

} // namespace

const QList<SettingRule> &settingRules()
{
    // Built on the first call and never changed afterwards, so pointers to its elements stay
    // valid. findSettingRule hands out such pointers, and SettingValue keeps them.
    static const QList<SettingRule> rules = [] {
        QList<SettingRule> list;
        for (const StoredValue &value : storedValues())
            list.append(ruleOf(value));
        return list;
    }();
    return rules;
}

const SettingRule *findSettingRule(const QString &name)
{
    for (const SettingRule &rule : settingRules()) {
        if (rule.name.compare(name, Qt::CaseInsensitive) == 0)
            return &rule;
    }
    return nullptr;
}

QString SettingValue::shown() const
{
    // Without a rule the number is shown, so a default-constructed value gives "0".
    return rule && rule->kind == SettingKind::Text ? text : QString::number(number);
}

QString backupPeriodTooShortMessage()
{
    return QStringLiteral("备份周期不能少于%1秒").arg(kMinimumBackupSeconds);
}

// Takes 64 bits so that a period too large for the stored 32-bit value is still seen here and
// refused, not cut down first: 9 is refused, 10 and 2147483647 pass.
void checkBackupPeriod(qint64 seconds)
{
    if (seconds < kMinimumBackupSeconds)
        throw Error(backupPeriodTooShortMessage());
    if (seconds > kIntMax)
        throw Error(QStringLiteral("备份周期太长：%1秒").arg(seconds));
}

BackupPeriodParts backupPeriodParts(qint32 period)
{
    // Division of a negative number would give negative parts, such as -1 and -30 for -90, so it
    // counts as 0.
    if (period < 0)
        period = 0;
    return {period / 60, period % 60};
}

QString databaseFileName(const QString &text)
{
    // Both kinds of separator are brought to one before the cut: "C:\data\HeroDB.mdb" gives
    // "HeroDB.mdb". Text that ends in a separator leaves an empty name and is refused below.
    QString name = text.trimmed();
    name.replace(u'\\', u'/');
    name = name.section(u'/', -1);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        throw Error(QStringLiteral(
            "数据库名称不能为空，也不能是“.”或“..”：请填写数据库文件名，如 HeroDB.mdb、GeeM2.db"));
    return name;
}

qint32 nameWidthOnClose(qint32 width)
{
    // 0 lies within the rule's range but becomes 100 here, while 1 is kept.
    return width < 1 ? kClosingNameWidth : width;
}

qint32 attributeWidthOnClose(qint32 width)
{
    return width < 1 ? kClosingAttributeWidth : width;
}

SettingValue checkSetting(const SettingRule &rule, const QString &valueText)
{
    // Refused before the text is looked at, so even a well-formed value gets this message. The
    // quick versions get their own, naming the command that changes them.
    if (!rule.settable) {
        if (rule.name == keys::quickVersions)
            throw Error(QStringLiteral("“%1”请用 vellora-cli quick 修改").arg(rule.name));
        throw Error(QStringLiteral("“%1”不是设置窗口中的设置，不能在这里修改").arg(rule.name));
    }
    SettingValue value;
    // Only the address is kept: the rule must outlive the returned value, as those from
    // settingRules() do.
    value.rule = &rule;
    switch (rule.kind) {
    case SettingKind::Flag: {
        const QString word = valueText.trimmed().toLower();
        if (word == QStringLiteral("1") || word == QStringLiteral("true"))
            value.number = 1;
        else if (word == QStringLiteral("0") || word == QStringLiteral("false"))
            value.number = 0;
        else
            throw Error(QStringLiteral("“%1”的值只能是 0 或 1，不能是“%2”").arg(rule.name, valueText));
        break;
    }
    case SettingKind::Integer: {
        bool ok = false;
        // Parsed as 64 bits, so 3000000000 is still a number and fails on the range below. Empty
        // text, or a number beyond 64 bits, leaves ok false.
        const qint64 number = valueText.trimmed().toLongLong(&ok);
        // Comes before the general range check to give the period its own message: 5 is reported
        // as too short, not as outside a range.
        if (ok && rule.name == keys::backupSeconds)
            checkBackupPeriod(number);
        if (!ok || number < rule.minimum || number > rule.maximum)
            throw Error(QStringLiteral("“%1”的值须为 %2 到 %3 之间的整数，不能是“%4”")
                            .arg(rule.name)
                            .arg(rule.minimum)
                            .arg(rule.maximum)
                            .arg(valueText));
        // The narrowing loses nothing, because both ends of the range just checked are 32-bit
        // values.
        value.number = qint32(number);
        // A width the settings dialog would leave below 1 is corrected as its closing corrects it.
        if (rule.name == keys::nameColumnWidth)
            value.number = nameWidthOnClose(value.number);
        else if (rule.name == keys::attributeColumnWidth)
            value.number = attributeWidthOnClose(value.number);
        break;
    }
    case SettingKind::Text:
        // An empty problem means the text can be stored; otherwise it becomes part of the message.
        if (const QString problem = settingTextProblem(valueText); !problem.isEmpty())
            throw Error(QStringLiteral("“%1”的值%2，不能保存").arg(rule.name, problem));
        if (isDatabaseName(rule)) {
            // What is stored may differ from what was typed, as only the file name is kept.
            value.text = databaseFileName(valueText);
        } else if (rule.name == keys::versionDir) {
            // As the directory box: only a folder that exists is stored.
            if (valueText.trimmed().isEmpty() || !QFileInfo(valueText).isDir())
                throw Error(QStringLiteral("版本目录不存在：%1").arg(valueText));
            // Trimming serves only the test for blank text; the folder is stored exactly as it was
            // tested.
            value.text = valueText;
        } else {
            value.text = valueText;
        }
        break;
    }
    return value;
}

QList<SettingValue> checkSettingAssignments(const QStringList &assignments)
{
    // An Error leaves the function without this list, so the caller never gets part of a batch.
    QList<SettingValue> values;
    for (const QString &assignment : assignments) {
        // The first "=" separates, so a value may contain more of them: "A=b=c" gives the name "A"
        // and the value "b=c". No "=" gives -1 and a leading one gives 0; both are refused.
        const qsizetype equals = assignment.indexOf(u'=');
        if (equals <= 0)
            throw Error(QStringLiteral("“%1”不是 名称=值 的形式").arg(assignment));
        const QString name = assignment.left(equals).trimmed();
        const SettingRule *rule = findSettingRule(name);
        if (!rule)
            throw Error(QStringLiteral("没有名为“%1”的设置").arg(name));
        // The value is passed untrimmed, unlike the name, since spaces can belong to a text; flags
        // and integers trim their own.
        values.append(checkSetting(*rule, assignment.mid(equals + 1)));
    }
    return values;
}

void storeSetting(SettingsStore &store, const SettingValue &value)
{
    // value.rule must not be null here. The name written is the rule's own spelling, whatever
    // letter case the user typed.
    if (value.rule->kind == SettingKind::Text)
        store.writeString(value.rule->key, value.rule->name, value.text);
    else
        store.writeInteger(value.rule->key, value.rule->name, value.number);
}

QList<StoredSetting> storedSettings(SettingsStore &store)
{
    QList<StoredSetting> stored;
    for (const SettingRule &rule : settingRules()) {
        // Uses valueStored because valueExists in the .reg file store creates a missing key, and a
        // listing must not write.
        if (!store.valueStored(rule.key, rule.name))
            continue;
        // A value stored with another type than ours (edited by hand) is shown as it is stored.
        QString shown;
        // The type the rule expects is tried first; an Error leads to the other type, so a flag
        // stored as the string "yes" is listed as "yes".
        try {
            shown = rule.kind == SettingKind::Text ? store.readString(rule.key, rule.name)
                                                   : QString::number(store.readInteger(rule.key, rule.name));
        } catch (const Error &) {
            try {
                shown = rule.kind == SettingKind::Text
                            ? QString::number(store.readInteger(rule.key, rule.name))
                            : store.readString(rule.key, rule.name);
            } catch (const Error &) {
                continue; // neither text nor number (a binary value): nothing we can show
            }
        }
        stored.append({rule.name, shown});
    }
    return stored;
}

} // namespace vellora
