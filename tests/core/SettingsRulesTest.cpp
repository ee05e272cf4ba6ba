// The rules of the settings dialog and vellora-cli settings: which names exist, which values each
// takes, what is stored, and that a refused value stores nothing.
#include "settings/SettingsRules.h"

#include "common/Error.h"
#include "settings/AppSettings.h"
#include "settings/RegFile.h"
#include "settings/RegFileSettingsStore.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace vellora;

namespace {

// Returns the message of the refusal, or an empty string when the assignments pass, so a case that
// is wrongly accepted shows up as a mismatch with its expected text. Only Error is caught; another
// exception fails the test through gtest.
QString refusal(const QStringList &assignments)
{
    try {
        checkSettingAssignments(assignments);
    } catch (const Error &e) {
        return e.text();
    }
    return {};
}

// A file that cannot be opened reads as empty bytes, without an error.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(SettingsRulesTest, EveryValueTheEditorStoresIsKnown)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    RegFileSettingsStore store(path);
    writeExtensionDefaults(store);
    writeDefaultSettings(store, QStringLiteral("4.2.3.15"));
    // These two are set by hand on top of the defaults, so that the listing is also checked for
    // values stored under the extension key after the defaults.
    store.writeBool(keys::extensionKey, keys::showSaveNotice, false);
    store.writeString(keys::extensionKey, keys::quickVersions, QStringLiteral("D:\\S|甲"));

    // Counted from the file itself, across its keys, and not through storedSettings(). If the
    // editor starts to store a value that the rules do not know, the two counts differ and the
    // test fails.
    int valuesInFile = 0;
    for (const RegKey &key : readRegFile(path).keys())
        valuesInFile += int(key.values().size());
    const QList<StoredSetting> shown = storedSettings(store);
    EXPECT_EQ(shown.size(), valuesInFile);
    EXPECT_EQ(shown.first().name, QStringLiteral("版本号"));
    EXPECT_EQ(shown.first().value, QStringLiteral("4.2.3.15"));
    // Name and value are joined so that one lookup checks both; a right value under the wrong name
    // is not found.
    QStringList lines;
    for (const StoredSetting &s : shown)
        lines << s.name + u'=' + s.value;
    EXPECT_TRUE(lines.contains(QStringLiteral("备份时间=10")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SQL数据库名称=GeeM2.db")));
    EXPECT_TRUE(lines.contains(QStringLiteral("版本路径=D:\\MirServer")));
    EXPECT_TRUE(lines.contains(QStringLiteral("快速版本选择=D:\\S|甲")));
    EXPECT_TRUE(lines.contains(QStringLiteral("主界面宽度=1160")));
}

TEST(SettingsRulesTest, ShowingChangesNothingAndSkipsWhatIsNotStored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.reg"));
    {
        // The block ends this store before the bytes are read, and the listing below uses a new
        // one, so what it shows comes from the file.
        RegFileSettingsStore store(path);
        store.writeInteger(keys::mainKey, keys::engineType, 2);
        // A value edited by hand into another type is shown as it stands.
        store.writeString(keys::mainKey, keys::backupSeconds, QStringLiteral("九十"));
    }
    // Taken before the second store is opened, so the comparison at the end covers opening as well
    // as listing. A store's valueExists() creates a missing key, as SettingsStoreTest shows, so
    // listing must not leave such a key in the file.
    const QByteArray before = readAll(path);
    RegFileSettingsStore store(path);
    const QList<StoredSetting> shown = storedSettings(store);
    // Just the two values written above: settings that are not stored are left out, not shown with
    // a default.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].name + u'=' + shown[0].value, QStringLiteral("引擎类型=2"));
    EXPECT_EQ(shown[1].name + u'=' + shown[1].value, QStringLiteral("备份时间=九十"));
    EXPECT_EQ(readAll(path), before); // the extension key, absent, was not created
}

TEST(SettingsRulesTest, ValuesAreCheckedAndStoredWithTheirType)
{
    // The text flag chooses the field that counts: storedText for a string value, storedNumber for
    // an integer. The other field is ignored.
    struct Case
    {
        QString assignment;
        QString key;
        bool text;
        QString storedText;
        qint32 storedNumber;
    };
    // The rows cover what happens between typing and storing. Switches accept 0, 1, true and false
    // in either letter case and are stored as numbers. Setting names ignore case too, as sql数据库名称
    // shows. Database names lose their folders, so D:\MirServer\Mud2\DB\Hero.mdb is stored as
    // Hero.mdb. Boundary values pass: 10 for the backup period and 99999 for a width.
    const Case cases[] = {
        {QStringLiteral("引擎类型=2"), keys::mainKey, false, {}, 2},
        {QStringLiteral("是否开启自动备份=true"), keys::mainKey, false, {}, 1},
        {QStringLiteral("导入时备份=0"), keys::mainKey, false, {}, 0},
        {QStringLiteral("生成时备份=FALSE"), keys::mainKey, false, {}, 0},
        {QStringLiteral("备份时间=90"), keys::mainKey, false, {}, 90},
        {QStringLiteral("备份时间=10"), keys::mainKey, false, {}, 10},
        {QStringLiteral("物品信息显示模式=1"), keys::mainKey, false, {}, 1},
        {QStringLiteral("名字字段宽度=0"),
         keys::mainKey,
         false,
         {},
         100}, // as the dialog's closing corrects it
        {QStringLiteral("属性字段宽度=0"), keys::mainKey, false, {}, 74},
        {QStringLiteral("属性字段宽度=99999"), keys::mainKey, false, {}, 99999},
        {QStringLiteral("Access数据库名称=D:\\MirServer\\Mud2\\DB\\Hero.mdb"), keys::mainKey, true,
         QStringLiteral("Hero.mdb"), 0},
        {QStringLiteral("sql数据库名称=/srv/mir/GEEM2.db"), keys::mainKey, true, QStringLiteral("GEEM2.db"),
         0},
        {QStringLiteral("开启颜色下拉=1"), keys::mainKey, false, {}, 1},
        {QStringLiteral("技能表显示编号=1"), keys::mainKey, false, {}, 1},
        {QStringLiteral("连续粘贴=0"), keys::mainKey, false, {}, 0},
        {QStringLiteral("M2加载不提示=1"), keys::extensionKey, false, {}, 1},
        {QStringLiteral("数据库连接模式=2"), keys::extensionKey, false, {}, 2},
        {QStringLiteral("主界面宽度=1300"), keys::extensionKey, false, {}, 1300},
        {QStringLiteral("技能双层标题=1"), keys::mainKey, false, {}, 1},
    };
    QTemporaryDir dir;
    // One store serves all the cases. That is fine because each value is read back straight after
    // it is stored, before a later row for the same setting, such as 备份时间=10 after 90, replaces
    // it.
    RegFileSettingsStore store(dir.filePath(QStringLiteral("s.reg")));
    for (const Case &c : cases) {
        const QList<SettingValue> values = checkSettingAssignments({c.assignment});
        ASSERT_EQ(values.size(), 1) << c.assignment.toStdString();
        storeSetting(store, values[0]);
        // The name comes from the rule that matched, not from the text typed, so the value is
        // looked up under the rule's own spelling.
        const QString name = values[0].rule->name;
        if (c.text) {
            EXPECT_EQ(store.readString(c.key, name), c.storedText) << c.assignment.toStdString();
            // shown() must give the value after correction, not the one typed: the path typed for
            // a database shows as its file name, and in the branch below a name width of 0 shows
            // as 100.
            EXPECT_EQ(values[0].shown(), c.storedText);
        } else {
            EXPECT_EQ(store.readInteger(c.key, name), c.storedNumber) << c.assignment.toStdString();
            EXPECT_EQ(values[0].shown(), QString::number(c.storedNumber));
            EXPECT_THROW(store.readString(c.key, name), Error) << "an integer is a DWORD value";
        }
    }
}

TEST(SettingsRulesTest, RefusalsSayWhy)
{
    struct Case
    {
        QString assignment;
        QString message;
    };
    const Case cases[] = {
        {QStringLiteral("引擎类型=3"), QStringLiteral("“引擎类型”的值须为 0 到 2 之间的整数，不能是“3”")},
        {QStringLiteral("引擎类型=Gee"), QStringLiteral("“引擎类型”的值须为 0 到 2 之间的整数，不能是“Gee”")},
        {QStringLiteral("备份时间=9"), QStringLiteral("备份周期不能少于10秒")},
        {QStringLiteral("备份时间=0"), QStringLiteral("备份周期不能少于10秒")},
        {QStringLiteral("备份时间=99999999999"), QStringLiteral("备份周期太长：99999999999秒")},
        {QStringLiteral("名字字段宽度=100000"),
         QStringLiteral("“名字字段宽度”的值须为 0 到 99999 之间的整数，不能是“100000”")},
        {QStringLiteral("物品信息显示模式=2"),
         QStringLiteral("“物品信息显示模式”的值须为 0 到 1 之间的整数，不能是“2”")},
        {QStringLiteral("开启分类号下拉=2"), QStringLiteral("“开启分类号下拉”的值只能是 0 或 1，不能是“2”")},
        {QStringLiteral("Access数据库名称="),
         QStringLiteral(
             "数据库名称不能为空，也不能是“.”或“..”：请填写数据库文件名，如 HeroDB.mdb、GeeM2.db")},
        {QStringLiteral("SQL数据库名称=.."),
         QStringLiteral(
             "数据库名称不能为空，也不能是“.”或“..”：请填写数据库文件名，如 HeroDB.mdb、GeeM2.db")},
        {QStringLiteral("SQL数据库名称=D:\\DB\\"),
         QStringLiteral(
             "数据库名称不能为空，也不能是“.”或“..”：请填写数据库文件名，如 HeroDB.mdb、GeeM2.db")},
        {QStringLiteral("SQL数据库名称=../."),
         QStringLiteral(
             "数据库名称不能为空，也不能是“.”或“..”：请填写数据库文件名，如 HeroDB.mdb、GeeM2.db")},
        {QStringLiteral("版本路径=/no/such/server"), QStringLiteral("版本目录不存在：/no/such/server")},
        // C1 controls are refused as C0 controls are, and so are the noncharacters.
        {QStringLiteral("SQL数据库名称=a\u0085b.db"),
         QStringLiteral("“SQL数据库名称”的值含有控制字符（换行、制表符等，第 2 个字符），不能保存")},
        {QStringLiteral("SQL数据库名称=\u0080.db"),
         QStringLiteral("“SQL数据库名称”的值含有控制字符（换行、制表符等，第 1 个字符），不能保存")},
        {QStringLiteral("版本路径=ab\u009F"),
         QStringLiteral("“版本路径”的值含有控制字符（换行、制表符等，第 3 个字符），不能保存")},
        {QStringLiteral("SQL数据库名称=x\uFFFE.db"),
         QStringLiteral("“SQL数据库名称”的值含有非字符 U+FFFE（第 2 个字符），不能保存")},
        {QStringLiteral("SQL数据库名称=\uFFFF"),
         QStringLiteral("“SQL数据库名称”的值含有非字符 U+FFFF（第 1 个字符），不能保存")},
        {QStringLiteral("导出的模式=1"), QStringLiteral("“导出的模式”不是设置窗口中的设置，不能在这里修改")},
        {QStringLiteral("版本号=9.9"), QStringLiteral("“版本号”不是设置窗口中的设置，不能在这里修改")},
        {QStringLiteral("快速版本选择=D:\\S|甲"),
         QStringLiteral("“快速版本选择”请用 vellora-cli quick 修改")},
        {QStringLiteral("颜色=1"), QStringLiteral("没有名为“颜色”的设置")},
        {QStringLiteral("=1"), QStringLiteral("“=1”不是 名称=值 的形式")},
    };
    // The assignment is printed on failure, since many rows expect the same message and the
    // message alone would not tell which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(refusal({c.assignment}), c.message) << c.assignment.toStdString();
    // The first failing value decides, whatever comes before it.
    EXPECT_EQ(refusal({QStringLiteral("引擎类型=1"), QStringLiteral("备份时间=5"), QStringLiteral("颜色=1")}),
              QStringLiteral("备份周期不能少于10秒"));
}

TEST(SettingsRulesTest, BackupPeriodsShowExactly)
{
    struct Case
    {
        qint32 period;
        qint32 minutes;
        qint32 seconds;
    };
    // Whole minutes go in one box and the rest in the other: 90 gives 1 and 30, 3599 gives 59 and
    // 59. Zero, below the allowed minimum, must still split without an error, because a stored
    // period can be shown even if it could not be saved.
    const Case cases[] = {{120, 2, 0}, {90, 1, 30},    {45, 0, 45}, {10, 0, 10},
                          {60, 1, 0},  {3599, 59, 59}, {0, 0, 0}};
    for (const Case &c : cases) {
        const BackupPeriodParts parts = backupPeriodParts(c.period);
        EXPECT_EQ(parts.minutes, c.minutes) << c.period;
        EXPECT_EQ(parts.seconds, c.seconds) << c.period;
        // Saving what the boxes show stores the period that was shown.
        if (c.period >= kMinimumBackupSeconds)
            EXPECT_EQ(parts.minutes * 60 + parts.seconds, c.period);
    }
    // The lower limit is inclusive: 10 passes and 9 throws.
    EXPECT_NO_THROW(checkBackupPeriod(10));
    EXPECT_THROW(checkBackupPeriod(9), Error);
}

TEST(SettingsRulesTest, DatabaseNamesKeepOnlyTheFileName)
{
    // Both kinds of separator are cut on whatever platform the test runs, so a Windows path typed
    // on Linux still yields the bare name.
    EXPECT_EQ(databaseFileName(QStringLiteral("D:\\MirServer\\Mud2\\DB\\HeroDB.mdb")),
              QStringLiteral("HeroDB.mdb"));
    EXPECT_EQ(databaseFileName(QStringLiteral("/home/a/GeeM2.db")), QStringLiteral("GeeM2.db"));
    // Blanks at both ends are dropped.
    EXPECT_EQ(databaseFileName(QStringLiteral("  GeeM2.db ")), QStringLiteral("GeeM2.db"));
    // Leading .. folders do no harm here, because only the last part is kept and checked.
    EXPECT_EQ(databaseFileName(QStringLiteral("..\\..\\x.db")), QStringLiteral("x.db"));
    // The last one shows why the check must come after the cut: C:\x\.. is not a bare .. as typed,
    // but it is once the folders are gone.
    for (const QString &bad :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("C:\\x\\..")})
        EXPECT_THROW(databaseFileName(bad), Error) << bad.toStdString();
}

TEST(SettingsRulesTest, ClosingWidthsBelowOneBecomeTheDefaults)
{
    // Any width below 1, negative ones included, falls back to 100 for names, while 1 itself is
    // kept. Attribute widths follow the same rule with 74. ValuesAreCheckedAndStoredWithTheirType
    // expects the same results when 0 is assigned, so the two ways of saving must stay in step.
    EXPECT_EQ(nameWidthOnClose(0), 100);
    EXPECT_EQ(nameWidthOnClose(-5), 100);
    EXPECT_EQ(nameWidthOnClose(1), 1);
    EXPECT_EQ(attributeWidthOnClose(0), 74);
    EXPECT_EQ(attributeWidthOnClose(80), 80);
}
