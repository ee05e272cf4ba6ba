// Every file writer under faults: a write, sync or rename that fails, a really full disk, and a target
// that is no regular file all leave the old file as it was and are reported as errors.
#include "backup/Backup.h"
#include "common/Error.h"
#include "dataset/Dataset.h"
#include "drops/DropBatch.h"
#include "drops/DropText.h"
#include "interchange/Export.h"
#include "interchange/Import.h"
#include "interchange/XlsxWorkbook.h"
#include "scripts/ScriptFile.h"
#include "server/QuickVersions.h"
#include "settings/RegFile.h"
#include "settings/RegFileSettingsStore.h"
#include "store/ParadoxTableStore.h"
#include "text/FileWrite.h"
#include "text/TextFile.h"

#include "support/FakeTableStore.h"
#include "support/XlsxReader.h"

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace vellora;
using vellora::test::FakeTableStore;

static void PrintTo(const QString &text, std::ostream *out)
{
    *out << text.toStdString();
}

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The names in a folder, to see that no temporary file stays behind.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

std::unique_ptr<Dataset> itemTable()
{
    FieldDef idx;
    idx.name = QStringLiteral("Idx");
    idx.type = FieldType::Int32;
    FieldDef name;
    name.name = QStringLiteral("Name");
    name.type = FieldType::String;
    name.size = 60;
    std::vector<FakeTableStore::Row> rows;
    // Large enough that the export is written in more than one piece.
    for (int i = 0; i < 3000; ++i)
        rows.push_back({i + 1, {i, u("木剑") + QString::number(i)}});
    auto dataset = std::make_unique<Dataset>();
    dataset->open(std::make_unique<FakeTableStore>(FieldList{idx, name}, std::move(rows)));
    return dataset;
}

void exportAs(ExportFormat format, const QString &target)
{
    ExportOptions options;
    options.mode = ExportMode::All;
    options.format = format;
    exportToFile(*itemTable(), options, target);
}

const QString kSettingsKey = QStringLiteral("\\SOFTWARE\\Vellora\\Test");

// One file writer: where its file is in a server-like folder, the old bytes put there first, and the
// write itself (which throws Error when it fails).
struct Writer
{
    const char *name;
    QString relativePath;
    QByteArray oldBytes;
    std::function<void(const QString &root, const QString &target)> write;
};

QString dbFolder(const QString &root)
{
    return root + QStringLiteral("/Mud2/DB/");
}

const QDateTime kLogMoment(QDate(2026, 1, 2), QTime(3, 4, 5));

QList<Writer> writers()
{
    const QByteArray oldDrop = QByteArray("\xBD\xF0\xB1\xD2 1\r\n");
    const QByteArray oldScript("[@StdModeFunc1]\r\nA\r\n[@StdModeFunc2]\r\nB\r\n");
    const QByteArray oldReg("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vellora\\Test]\r\n\"a\"=\"old\"\r\n\r\n");
    return {
        {"DropSave", QStringLiteral("Mir200/Envir/MonItems/鸡.txt"), oldDrop,
         [](const QString &, const QString &target) {
             DropText text = readDropFile(target);
             text.text = u("金币 2\n木剑 3");
             writeDropFile(text);
         }},
        {"SameDrops", QStringLiteral("Mir200/Envir/MonItems/鸡.txt"), oldDrop,
         [](const QString &root, const QString &) {
             const SameDropsResult result = writeSameDrops({u("鸡")}, u("金币 2"), true, dbFolder(root));
             if (!result.failed.isEmpty())
                 throw Error(QStringLiteral("failed"));
         }},
        {"TriggerSave", QStringLiteral("Mir200/Envir/Market_Def/QFunction-0.txt"), oldScript,
         [](const QString &, const QString &target) {
             const ScriptFile file = ScriptFile::read(target);
             file.write(file.prepare(2, {QStringLiteral("[@StdModeFunc2]"), QStringLiteral("C")},
                                     scriptSectionRange()));
         }},
        {"ExportTxt", QStringLiteral("out/Item.txt"), QByteArray("old export\r\n"),
         [](const QString &, const QString &target) { exportAs(ExportFormat::Txt, target); }},
        {"ExportCsv", QStringLiteral("out/Item.csv"), QByteArray("old,export\r\n"),
         [](const QString &, const QString &target) { exportAs(ExportFormat::Csv, target); }},
        {"ExportXlsx", QStringLiteral("out/Item.xlsx"), QByteArray("PK old workbook"),
         [](const QString &, const QString &target) { exportAs(ExportFormat::Excel, target); }},
        {"Settings", QStringLiteral("settings/vellora.reg"), oldReg,
         [](const QString &, const QString &target) {
             RegFileSettingsStore store(target);
             store.writeString(kSettingsKey, QStringLiteral("a"), QStringLiteral("new"));
         }},
        {"QuickList", QStringLiteral("settings/vellora.reg"), oldReg,
         [](const QString &, const QString &target) {
             RegFileSettingsStore store(target);
             updateQuickVersions(store, [](QList<QuickVersion> &list) { list.append({u("D:/MirServer"), u("传奇")}); });
         }},
        {"ImportLog", QStringLiteral("logs/") + backupTimestamp(kLogMoment) + QStringLiteral(".txt"),
         QByteArray("old log\r\n"),
         [](const QString &, const QString &target) {
             writeImportLog(QFileInfo(target).absolutePath(), kLogMoment, {u("第 1 行：错误")});
         }},
    };
}

class FileFaults : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    void TearDown() override { clearFileWriteFault(); }
    QString root() const { return m_dir.path(); }
    QTemporaryDir m_dir;
};

struct Fault
{
    const char *name;
    FileWriteStep step;
    int error;
};

// Every writer × every fault: an error, and the old file byte for byte, with nothing left beside it.
TEST_F(FileFaults, EveryWriterKeepsTheOldFileWhenAWriteStepFails)
{
    const Fault faults[] = {{"full disk on write", FileWriteStep::Write, ENOSPC},
                            {"sync error", FileWriteStep::Sync, EIO},
                            {"rename error", FileWriteStep::Rename, EIO},
                            {"no temporary file", FileWriteStep::Create, ENOSPC}};
    for (const Writer &writer : writers()) {
        for (const Fault &fault : faults) {
            // The workbook library writes its file itself; a full disk reaches it for real (FullDisk).
            if (QByteArray(writer.name) == "ExportXlsx" && fault.step == FileWriteStep::Write)
                continue;
            SCOPED_TRACE(std::string(writer.name) + " / " + fault.name);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString target = dir.filePath(writer.relativePath);
            writeAll(target, writer.oldBytes);
            const QStringList before = namesIn(QFileInfo(target).absolutePath());
            injectFileWriteFault(fault.step, fault.error);
            EXPECT_THROW(writer.write(dir.path(), target), Error);
            clearFileWriteFault();
            EXPECT_EQ(readAll(target), writer.oldBytes);
            EXPECT_EQ(namesIn(QFileInfo(target).absolutePath()).filter(QStringLiteral(".tmp")),
                      before.filter(QStringLiteral(".tmp")));
            // Without the fault the same write goes through: the fault, not the case, made it fail.
            EXPECT_NO_THROW(writer.write(dir.path(), target));
            EXPECT_NE(readAll(target), writer.oldBytes);
        }
    }
}

TEST_F(FileFaults, FullDiskMessageSaysSo)
{
    const QString target = m_dir.filePath(QStringLiteral("a.txt"));
    writeAll(target, "old");
    injectFileWriteFault(FileWriteStep::Write, ENOSPC);
    try {
        writeFileAtomic(target, "new");
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u("磁盘空间不足"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("a.txt")));
    }
}

#ifdef Q_OS_UNIX
// A target that is no regular file is refused by every writer and stays what it was: a pipe stays a
// pipe, a link stays a link and what it points to keeps its bytes.
TEST_F(FileFaults, EveryWriterRefusesATargetThatIsNoRegularFile)
{
    for (const Writer &writer : writers()) {
        for (const char *kind : {"fifo", "symlink"}) {
            SCOPED_TRACE(std::string(writer.name) + " / " + kind);
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString target = dir.filePath(writer.relativePath);
            QDir().mkpath(QFileInfo(target).absolutePath());
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.txt"));
            writeAll(elsewhere, writer.oldBytes);
            if (QByteArray(kind) == "fifo")
                ASSERT_EQ(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
            else
                ASSERT_TRUE(QFile::link(elsewhere, target));
            EXPECT_THROW(writer.write(dir.path(), target), Error);
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_EQ(QByteArray(kind) == "fifo" ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode), true);
            EXPECT_EQ(readAll(elsewhere), writer.oldBytes);
        }
    }
}

// A really full file system: a small tmpfs filled up. Mounting needs root (as in CI).
class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small tmpfs needs root";
        m_mount = m_dir.filePath(QStringLiteral("disk"));
        QDir().mkpath(m_mount);
        if (::mount("tmpfs", QFile::encodeName(m_mount).constData(), "tmpfs", 0, "size=256k") != 0)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
    }
    // Fills the disk with one file until no byte more fits.
    void fill()
    {
        QFile filler(m_mount + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    QTemporaryDir m_dir;
    QString m_mount;
    bool m_mounted = false;
};

TEST_F(FullDisk, EveryWriterKeepsItsSmallFileOnAFullDisk)
{
    for (const Writer &writer : writers()) {
        SCOPED_TRACE(writer.name);
        const QString target = m_mount + u'/' + writer.relativePath;
        writeAll(target, writer.oldBytes);
        fill();
        try {
            writer.write(m_mount, target);
            ADD_FAILURE() << "written";
        } catch (const Error &e) {
            // It says so, naming the file and not the temporary one beside it (a batch names its failed
            // names instead, see SameDropsGoesOnPastALink).
            if (QByteArray(writer.name) != "SameDrops") {
                EXPECT_TRUE(e.text().contains(u("磁盘空间不足"))) << e.text().toStdString();
                EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(target))) << e.text().toStdString();
                EXPECT_FALSE(e.text().contains(u(".tmp"))) << e.text().toStdString();
            }
        }
        EXPECT_EQ(readAll(target), writer.oldBytes);
        EXPECT_TRUE(namesIn(QFileInfo(target).absolutePath()).filter(QStringLiteral(".tmp")).isEmpty());
        QFile::remove(m_mount + QStringLiteral("/filler"));
    }
}

// A Paradox table rewritten on a full disk: the store says the disk is full and that the table was
// left as it was, which it is.
TEST_F(FullDisk, AParadoxTableOnAFullDiskSaysSoAndStaysAsItWas)
{
    const QString path = m_mount + QStringLiteral("/Monster.DB");
    FieldDef name;
    name.name = QStringLiteral("Name");
    name.type = FieldType::String;
    name.size = 14;
    FieldDef hp;
    hp.name = QStringLiteral("HP");
    hp.type = FieldType::Int32;
    QList<RowValues> rows;
    for (int i = 0; i < 3000; ++i)
        rows.append({QStringLiteral("怪物%1").arg(i), i});
    createParadoxTable(path, {name, hp}, rows);
    const QByteArray before = readAll(path);
    ASSERT_GT(before.size(), 32 * 1024); // the new file does not fit in what a full disk has left
    ParadoxTableStore store(path);
    fill();
    ChangeSet changes;
    changes.changed[1] = {{1, 99}};
    try {
        store.applyChanges(changes);
        ADD_FAILURE() << "written";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(u("磁盘空间不足"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(u("数据表未改动"))) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path))) << e.text().toStdString();
    }
    QFile::remove(m_mount + QStringLiteral("/filler"));
    EXPECT_EQ(readAll(path), before);
}
#endif

// Size limits: a file no server would have is refused with its size, before it fills the memory.
TEST_F(FileFaults, TextFilesAboveTheLimitAreRefusedNamingTheSize)
{
    const QString drop = m_dir.filePath(QStringLiteral("big.txt"));
    const QString script = m_dir.filePath(QStringLiteral("QFunction-0.txt"));
    for (const QString &path : {drop, script}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kMaxTextFileBytes + 1)); // sparse: no real disk space taken
    }
    try {
        readDropFile(drop);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("64.0 MB"))) << e.text().toStdString();
    }
    EXPECT_THROW(ScriptFile::read(script), Error);
    // At the limit it is read.
    QFile(drop).resize(1024);
    EXPECT_NO_THROW(readDropFile(drop));
}

// A section far larger than any real one is saved, line for line, without a table of its square.
TEST_F(FileFaults, HugeTriggerSectionIsSaved)
{
    QByteArray bytes("[@StdModeFunc1]\r\n");
    QStringList edited{QStringLiteral("[@StdModeFunc1]")};
    QByteArray expected = bytes;
    constexpr int kLines = 200000;
    for (int i = 0; i < kLines; ++i) {
        bytes += "OLD " + QByteArray::number(i) + "\r\n";
        edited << QStringLiteral("NEW %1").arg(i);
        expected += "NEW " + QByteArray::number(i) + "\r\n";
    }
    bytes += "[@StdModeFunc2]\r\nB\r\n";
    expected += "[@StdModeFunc2]\r\nB\r\n";
    const QString path = m_dir.filePath(QStringLiteral("QFunction-0.txt"));
    writeAll(path, bytes);
    const ScriptFile file = ScriptFile::read(path);
    file.write(file.prepare(1, edited, scriptSectionRange()));
    EXPECT_EQ(readAll(path), expected);
}

// Two programs adding to the quick list at once keep every entry.
TEST_F(FileFaults, TwoWritersOfTheQuickListKeepBoth)
{
    const QString path = m_dir.filePath(QStringLiteral("vellora.reg"));
    constexpr int kEach = 40;
    auto adder = [&](const QString &prefix) {
        return QThread::create([=] {
            RegFileSettingsStore store(path);
            for (int i = 0; i < kEach; ++i) {
                updateQuickVersions(store, [&](QList<QuickVersion> &list) {
                    list.append({prefix + QString::number(i), QString()});
                });
            }
        });
    };
    std::unique_ptr<QThread> first(adder(QStringLiteral("A")));
    std::unique_ptr<QThread> second(adder(QStringLiteral("B")));
    first->start();
    second->start();
    first->wait();
    second->wait();
    RegFileSettingsStore store(path);
    EXPECT_EQ(readQuickVersions(store).size(), 2 * kEach);
}

// What the .reg writer escapes its reader reads back as it was; control characters are refused
// before anything is written, so the file always parses.
TEST_F(FileFaults, SettingTextsRoundTripOrAreRefused)
{
    const QString path = m_dir.filePath(QStringLiteral("vellora.reg"));
    const QStringList kept = {u("a\\b"),      u("\"quoted\""), u("ends with \\"), u("\\\""),
                              u("x=hex:01\\"), u(" spaced "),   u("[key]"),       u(";not a comment"),
                              u("D:\\传奇\\😀"), u("\u00A0\uFFFD"), QString()};
    {
        RegFileSettingsStore store(path);
        for (int i = 0; i < kept.size(); ++i)
            store.writeString(kSettingsKey, QStringLiteral("v%1").arg(i), kept[i]);
    }
    const QByteArray good = readAll(path);
    RegFileSettingsStore reread(path);
    for (int i = 0; i < kept.size(); ++i)
        EXPECT_EQ(reread.readString(kSettingsKey, QStringLiteral("v%1").arg(i)), kept[i]) << i;

    for (const QString &bad : {u("a\nb.db"), u("a\rb"), u("tab\there"), QString(QChar(0)), QString(QChar(0xD800)),
                               u("a\u0085b"), u("\u009F"), u("x\uFFFE"), QString(QChar(0xFFFF))}) {
        EXPECT_THROW(reread.writeString(kSettingsKey, QStringLiteral("v0"), bad), Error);
        EXPECT_THROW(updateQuickVersions(reread, [&](QList<QuickVersion> &list) { list.append({bad, {}}); }),
                     Error);
    }
    EXPECT_EQ(readAll(path), good);
    EXPECT_NO_THROW(RegFile::parse(readAll(path)));
}

TEST_F(FileFaults, SettingsWriteThatCannotReachTheDiskIsAnError)
{
    // The folder of the settings file cannot be made: a file stands where it would be.
    writeAll(m_dir.filePath(QStringLiteral("blocked")), "x");
    RegFileSettingsStore store(m_dir.filePath(QStringLiteral("blocked/vellora.reg")));
    EXPECT_THROW(store.writeString(kSettingsKey, QStringLiteral("a"), QStringLiteral("b")), Error);
    EXPECT_THROW(store.writeInteger(kSettingsKey, QStringLiteral("n"), 1), Error);
}

// Drop files keep the bytes that were not edited: a stray byte, a last character cut short.
struct KeptBytesCase
{
    const char *name;
    QByteArray file;
    QByteArray expectedAfterAppend; // "NEW" appended as a line; empty: appending is refused
    int undecodedLine;              // 0-based
};

TEST_F(FileFaults, DropFilesKeepBytesThatDoNotDecode)
{
    const KeptBytesCase cases[] = {
        // Lines after half a UTF-16 unit would be read shifted by a byte: refused.
        {"Utf16OddLength", QByteArray("\xFF\xFE" "A\0\r\0\n\0B\0X", 11), QByteArray(), 1},
        {"GbkDanglingLeadByte", QByteArray("\xBD\xF0\xB1\xD2\r\nA\xB0"), QByteArray("\xBD\xF0\xB1\xD2\r\nA\xB0\r\nNEW"), 1},
        {"Utf8WithMarkAndABadByte", QByteArray("\xEF\xBB\xBF\xE9\xB8\xA1\xFF\r\nB\r\n"),
         QByteArray("\xEF\xBB\xBF\xE9\xB8\xA1\xFF\r\nB\r\nNEW\r\n"), 0},
    };
    for (const KeptBytesCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(QStringLiteral("%1.txt").arg(QString::fromLatin1(c.name)));
        writeAll(path, c.file);
        DropText text = readDropFile(path);
        EXPECT_TRUE(text.lines().value(c.undecodedLine).contains(QChar::ReplacementCharacter));
        writeDropFile(text);
        EXPECT_EQ(readAll(path), c.file);
        text.text += QStringLiteral("\nNEW");
        if (c.expectedAfterAppend.isEmpty()) {
            EXPECT_THROW(writeDropFile(text), Error);
            EXPECT_EQ(readAll(path), c.file);
            continue;
        }
        writeDropFile(text);
        EXPECT_EQ(readAll(path), c.expectedAfterAppend);
        // A changed line that held such bytes cannot be written back as it was: refused, naming it.
        DropText edited = readDropFile(path);
        QStringList lines = edited.lines();
        lines[c.undecodedLine] += u'!';
        edited.text = lines.join(u'\n');
        EXPECT_THROW(writeDropFile(edited), Error);
        EXPECT_EQ(readAll(path), c.expectedAfterAppend);
    }
}

// A batch goes on past a name whose file cannot be read, and counts it as failed.
#ifdef Q_OS_UNIX
TEST_F(FileFaults, SameDropsGoesOnPastALink)
{
    const QString drops = root() + QStringLiteral("/Mir200/Envir/MonItems");
    QDir().mkpath(drops);
    QDir().mkpath(dbFolder(root()));
    writeAll(root() + QStringLiteral("/target.txt"), "outside\r\n");
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/target.txt"), drops + QStringLiteral("/B.txt")));
    const SameDropsResult result =
        writeSameDrops({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, u("金币 1"), true,
                       dbFolder(root()));
    EXPECT_EQ(result.written, 2);
    EXPECT_EQ(result.failed, QStringList{QStringLiteral("B")});
    EXPECT_TRUE(QFileInfo::exists(drops + QStringLiteral("/C.txt")));
    EXPECT_EQ(readAll(root() + QStringLiteral("/target.txt")), QByteArray("outside\r\n"));
}
#endif

// Workbooks hold every text XML can: others become "?" and are counted; "_xHHHH_" stays literal.
TEST_F(FileFaults, WorkbookTextsAreValidXmlAndReadBackAsThemselves)
{
    const QString path = m_dir.filePath(QStringLiteral("t.xlsx"));
    XlsxSheetWriter sheet(path, QStringLiteral("S"));
    sheet.writeText(0, 0, QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b"));
    sheet.writeText(1, 0, QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    sheet.writeText(2, 0, QStringLiteral("_x0041_"));
    sheet.writeText(3, 0, QStringLiteral("tab\there\r\n\x01"));
    sheet.finish();
    EXPECT_EQ(sheet.alteredCells(), 2);
    const test::XlsxSheet read = test::readXlsx(path);
    EXPECT_EQ(read.cell(0, 0).text, QStringLiteral("a?b"));
    EXPECT_EQ(read.cell(1, 0).text, QStringLiteral("a?b"));
    EXPECT_EQ(read.cell(2, 0).text, QStringLiteral("_x0041_"));
    EXPECT_EQ(read.cell(3, 0).text, QStringLiteral("tab\there\r\n\x01"));
}

// The import says what it could not decode instead of storing garbage.
TEST_F(FileFaults, ImportDecodingRefusesOrReadsWhatItCannotGuess)
{
    // UTF-8 with one stray byte: read as UTF-8, the bad line carries U+FFFD (the import refuses it).
    const QString text = decodeImportBytes(QByteArray("\xE9\xB8\xA1,1\r\n\xE9\xB8\xA1\xFF,2\r\n") +
                                           QByteArray("\xE9\xB9\xBF,3\r\n").repeated(10));
    EXPECT_EQ(importTextLines(text).value(0), u("鸡,1"));
    EXPECT_TRUE(importTextLines(text).value(1).contains(QChar::ReplacementCharacter));
    // UTF-16 without its mark.
    EXPECT_EQ(decodeImportBytes(QByteArray("A\0,\0" "1\0", 6)), QStringLiteral("A,1"));
    EXPECT_EQ(decodeImportBytes(QByteArray("\0A\0,\0" "1", 6)), QStringLiteral("A,1"));
    // NUL bytes that are no UTF-16.
    EXPECT_THROW(decodeImportBytes(QByteArray("A\0\0B,1", 6)), Error);
    // Invalid GBK: the line holds U+FFFD, never a guess.
    EXPECT_TRUE(decodeImportBytes(QByteArray("\xBD\xF0\x81\x20,1")).contains(QChar::ReplacementCharacter));
}

} // namespace
