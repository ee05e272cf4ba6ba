// Runs vellora-cli as a real process for the command-line tests, and small file helpers they share.
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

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
inline CliRun cli(const QStringList &args, const QString &settingsVariable = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("VELLORA_SETTINGS"));
    if (!settingsVariable.isEmpty())
        environment.insert(QStringLiteral("VELLORA_SETTINGS"), settingsVariable);
    QProcess process;
    process.setProcessEnvironment(environment);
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
