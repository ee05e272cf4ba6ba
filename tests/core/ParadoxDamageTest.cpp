// Damaged Paradox tables: a few hundred deterministic mutations of a small table, each opened in a child
// process that must load exactly the right rows or fail with one clear line, never hang or print.
#include "store/ParadoxTableStore.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>
#include <string>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace vellora;

namespace {

FieldDef field(const QString &name, FieldType type, int size = 0)
{
    FieldDef def;
    def.name = name;
    def.type = type;
    def.size = size;
    return def;
}

// Name A14, Race S, HP N: 24-byte records, 170 to a 4 KiB block.
FieldList monsterFields()
{
    return {field(QStringLiteral("Name"), FieldType::String, 14), field(QStringLiteral("Race"), FieldType::Int16),
            field(QStringLiteral("HP"), FieldType::Float)};
}

constexpr int kRows = 400; // three blocks
constexpr int kRecordSize = 24;
constexpr int kBlockSize = 4096;

QList<RowValues> fixtureRows()
{
    QList<RowValues> rows;
    for (int i = 0; i < kRows; ++i)
        rows.append({QStringLiteral("怪物%1").arg(i), i % 300, 1000.0 * i + 0.5});
    return rows;
}

QList<RowValues> loadRows(const QString &path)
{
    ParadoxTableStore store(path);
    QList<RowValues> rows;
    store.loadAll([&](qint64, RowValues &&values) { rows.append(values); });
    return rows;
}

struct Mutation
{
    std::string what;
    QByteArray bytes;
};

// The mutations: header bytes, block links, used-bytes fields, record counts and truncations.
std::vector<Mutation> mutationsOf(const QByteArray &good)
{
    const int headerSize = qFromLittleEndian<quint16>(good.constData() + 2);
    const int blocks = qFromLittleEndian<quint16>(good.constData() + 0x0C);
    std::vector<Mutation> out;
    const auto add = [&](std::string what, QByteArray bytes) { out.push_back({std::move(what), std::move(bytes)}); };
    const auto withByte = [&](int at, int value) {
        QByteArray bytes = good;
        bytes[at] = char(value);
        return bytes;
    };
    const auto withWord = [&](int at, int value) {
        QByteArray bytes = good;
        qToLittleEndian<quint16>(quint16(value), bytes.data() + at);
        return bytes;
    };

    // Every byte of the common and data header, and of the field descriptions, set to a few values.
    const int fieldInfoEnd = 0x78 + 3 * 2;
    for (int at = 0; at < fieldInfoEnd; ++at) {
        const int was = quint8(good[at]);
        for (int value : {0x00, 0xFF, was ^ 0x01, (was + 0x10) & 0xFF, 0x80}) {
            if (value != was)
                add("header byte " + std::to_string(at) + " = " + std::to_string(value), withByte(at, value));
        }
    }

    // The pointers, table name and field names after the field descriptions: set to zero and to 0xFF.
    for (int at = fieldInfoEnd; at < std::min(0x200, headerSize); ++at) {
        for (int value : {0x00, 0xFF}) {
            if (value != quint8(good[at]))
                add("name area byte " + std::to_string(at) + " = " + std::to_string(value), withByte(at, value));
        }
    }

    // The block links and used-bytes fields of each block.
    for (int block = 1; block <= blocks; ++block) {
        const int at = headerSize + (block - 1) * kBlockSize;
        const std::string name = "block " + std::to_string(block);
        for (int next : {block, blocks + 1, 0xFFFF, 1, block - 1, 0x8000})
            add(name + " next = " + std::to_string(next), withWord(at, next));
        for (int prev : {block, blocks + 1, 0xFFFF, block + 1})
            add(name + " prev = " + std::to_string(prev), withWord(at + 2, prev));
        for (int used : {kRecordSize - 1, 0xFFFF - kRecordSize + 1, 170 * kRecordSize, 169 * kRecordSize + 1, 0xFFFF,
                         0x7FFF, 0, kRecordSize})
            add(name + " used = " + std::to_string(used), withWord(at + 4, used));
    }
    // The header's block counters.
    for (int at : {0x0A, 0x0C, 0x0E, 0x10, 0x3A, 0x4D}) {
        for (int value : {0, 1, blocks - 1, blocks + 1, 0xFFFF})
            add("header word " + std::to_string(at) + " = " + std::to_string(value), withWord(at, value));
    }

    // The record count.
    for (qint64 count : {qint64(kRows) - 1, qint64(kRows) + 1, qint64(0), qint64(1), qint64(0xFFFFFFFF),
                         qint64(0x7FFFFFFF), qint64(0x80000000), qint64(170), qint64(510)}) {
        QByteArray bytes = good;
        qToLittleEndian<quint32>(quint32(count), bytes.data() + 6);
        add("record count " + std::to_string(count), bytes);
    }

    // Cut short at many lengths.
    QList<int> lengths = {0, 1, 2, 5, 0x20, 0x57, 0x58, 0x77, 0x78, 0x100, headerSize - 1, headerSize,
                          headerSize + 1, headerSize + 6, headerSize + kBlockSize - 1, headerSize + kBlockSize,
                          headerSize + kBlockSize + 7, int(good.size()) - kBlockSize, int(good.size()) - 1};
    for (int length = 0x200; length < good.size(); length += 0x2C0)
        lengths.append(length);
    for (int length : lengths) {
        if (length >= 0 && length < good.size())
            add("cut to " + std::to_string(length) + " bytes", good.left(length));
    }
    // Grown by a stray tail.
    add("a stray byte at the end", good + QByteArray(1, 'x'));
    add("half a block at the end", good + QByteArray(kBlockSize / 2, '\0'));
    return out;
}

#ifdef Q_OS_UNIX

// How a child's open ended.
enum class Outcome : char
{
    RightRows = 'R',
    WrongRows = 'W',
    CleanError = 'E',
    UnclearError = 'U',
    OtherException = 'X',
    LeakedFiles = 'F',
};

int openFileCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Runs in the child: opens and loads the table, tells the parent how it went through `report`.
[[noreturn]] void openInChild(const QString &path, const QList<RowValues> &expected, int report)
{
    QByteArray message;
    Outcome outcome = Outcome::RightRows;
    const int filesBefore = openFileCount();
    try {
        const QList<RowValues> rows = loadRows(path);
        if (rows != expected) {
            outcome = Outcome::WrongRows;
            message = QByteArray::number(rows.size()) + " rows";
        }
    } catch (const Error &error) {
        message = error.text().toUtf8();
        const bool oneLine = !message.isEmpty() && !message.contains('\n') && error.text().contains(u"Paradox");
        outcome = oneLine ? Outcome::CleanError : Outcome::UnclearError;
    } catch (const std::exception &error) {
        outcome = Outcome::OtherException;
        message = error.what();
    } catch (...) {
        outcome = Outcome::OtherException;
    }
    if ((outcome == Outcome::CleanError || outcome == Outcome::RightRows) && openFileCount() != filesBefore) {
        outcome = Outcome::LeakedFiles;
        message += " (file handles left open)";
    }
    const char code = char(outcome);
    [[maybe_unused]] const auto a = ::write(report, &code, 1);
    [[maybe_unused]] const auto b = ::write(report, message.constData(), size_t(message.size()));
    ::_exit(0);
}

QByteArray readAllFrom(int fd)
{
    QByteArray all;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        all.append(buffer, int(got));
    return all;
}

struct ChildResult
{
    bool finished = false; // false: killed by a signal (the alarm: it hung)
    int signal = 0;
    QByteArray report;
    QByteArray printed; // what reached standard output or standard error
};

ChildResult openInForkedChild(const QString &path, const QList<RowValues> &expected)
{
    int report[2];
    int printed[2];
    if (::pipe(report) != 0 || ::pipe(printed) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::close(printed[0]);
        ::dup2(printed[1], STDOUT_FILENO);
        ::dup2(printed[1], STDERR_FILENO);
        ::close(printed[1]);
        ::alarm(5); // a hang ends here, as a failure
        openInChild(path, expected, report[1]);
    }
    ::close(report[1]);
    ::close(printed[1]);
    ChildResult result;
    // Both pipes are small; the child writes at most a line to each before it ends.
    result.printed = readAllFrom(printed[0]);
    result.report = readAllFrom(report[0]);
    ::close(report[0]);
    ::close(printed[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.finished = WIFEXITED(status);
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

#endif

} // namespace

TEST(ParadoxDamageTest, EveryMutationLoadsTheRightRowsOrFailsWithOneClearLine)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "runs each case in a forked child";
#else
    QTemporaryDir dir;
    const QString goodPath = dir.filePath(QStringLiteral("Monster.DB"));
    createParadoxTable(goodPath, monsterFields(), fixtureRows());
    QFile goodFile(goodPath);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray good = goodFile.readAll();
    goodFile.close();
    ASSERT_EQ(qFromLittleEndian<quint16>(good.constData() + 0x0C), 3) << "the fixture has three blocks";
    const QList<RowValues> expected = loadRows(goodPath);
    ASSERT_EQ(expected, fixtureRows());

    const std::vector<Mutation> mutations = mutationsOf(good);
    ASSERT_GT(mutations.size(), 300u);
    const QString path = dir.filePath(QStringLiteral("Damaged.DB"));
    int loaded = 0;
    int refused = 0;
    for (const Mutation &mutation : mutations) {
        SCOPED_TRACE(mutation.what);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(mutation.bytes), mutation.bytes.size());
        file.close();

        const ChildResult result = openInForkedChild(path, expected);
        EXPECT_TRUE(result.printed.isEmpty()) << mutation.what << " printed: " << result.printed.toStdString();
        if (!result.finished || result.report.isEmpty()) {
            ADD_FAILURE() << mutation.what << ": the child ended by signal " << result.signal
                          << (result.signal == SIGALRM ? " (it hung)" : "");
            continue;
        }
        const Outcome outcome = Outcome(result.report.at(0));
        const std::string message = result.report.mid(1).toStdString();
        EXPECT_TRUE(outcome == Outcome::RightRows || outcome == Outcome::CleanError)
            << mutation.what << ": outcome " << char(outcome) << " " << message;
        loaded += outcome == Outcome::RightRows;
        refused += outcome == Outcome::CleanError;
    }
    // Both kinds occur: many mutations touch nothing the rows depend on, many break the table.
    EXPECT_GT(loaded, 50);
    EXPECT_GT(refused, 50);
#endif
}
