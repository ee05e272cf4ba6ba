// Runs vellora-cli as a real process for the command-line tests, and small file helpers they share.
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace vellora::test {

struct CliRun
{
    int code = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;

    QString errText() const { return QString::fromUtf8(err); }
    // One message line on standard error, and nothing on standard output.
    bool failedCleanly(int expectedCode) const
    {
        return !crashed && code == expectedCode && out.isEmpty() && err.endsWith('\n') &&
               err.count('\n') == 1;
    }
};

// Runs the tool with the settings the test names, never the settings of whoever runs the tests.
// `childSetUp`, where given (Unix only), runs in the child before the tool starts.
inline CliRun cli(const QStringList &args, const QString &settingsVariable = {},
                  const std::function<void()> &childSetUp = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VELLORA_SETTINGS"));
    if (!settingsVariable.isEmpty())
        environment.insert(QStringLiteral("VELLORA_SETTINGS"), settingsVariable);
    QProcess process;
    process.setProcessEnvironment(environment);
#ifdef Q_OS_UNIX
    if (childSetUp)
        process.setChildProcessModifier(childSetUp);
#endif
    process.start(QStringLiteral(VELLORA_CLI_PATH), args);
    CliRun run;
    if (!process.waitForFinished(-1)) {
        ADD_FAILURE() << "vellora-cli did not run: " << process.errorString().toStdString();
        return run;
    }
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.code = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

#ifdef Q_OS_UNIX
// The tool run as on a full disk: no file it writes may grow past `bytes`, and a write past that
// fails (EFBIG) instead of killing it.
inline CliRun cliWithFileSizeLimit(const QStringList &args, rlim_t bytes)
{
    return cli(args, {}, [bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}
#endif

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace vellora::test
