// The settings store kept in a .reg file, for systems without a registry.
#include "settings/RegFileSettingsStore.h"

#include "common/Error.h"
#include "text/FileWrite.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellora {

namespace {

using FileStamp = RegFileSettingsStore::FileStamp;

// How long a write waits for another program's write to finish. A write holds the lock for the few
// milliseconds it takes to read and replace the file; a lock left by a program that died is taken over
// at once (QLockFile sees that its process is gone).
constexpr int kLockWaitMs = 5000;

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void refuseNonFile(const QString &path)
{
    throw Error(
        QStringLiteral("设置文件 %1 不是普通文件（而是文件夹、管道或设备），不能使用").arg(shown(path)));
}

// A value the file could not hold as it is is refused before anything is written.
void checkSettingText(const QString &name, const QString &text)
{
    const QString problem = settingTextProblem(text);
    if (!problem.isEmpty())
        throw Error(QStringLiteral("设置“%1”的值%2，不能保存").arg(name, problem));
}

[[noreturn]] void refuseUnreadable(const QString &path, const QString &reason)
{
    throw Error(QStringLiteral("设置文件 %1 无法读取：%2").arg(shown(path), reason));
}

#ifdef Q_OS_UNIX
FileStamp stampOf(const struct stat &st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = qint64(st.st_size);
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    stamp.inode = quint64(st.st_ino);
    return stamp;
}
#endif

// The stamp of the file at `path`; exists is false when there is none. Throws Error when the path
// names something other than a regular file.
FileStamp stampOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        refuseUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!S_ISREG(st.st_mode))
        refuseNonFile(path);
    return stampOf(st);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (!info.isFile())
        refuseNonFile(path);
    FileStamp stamp;
    stamp.exists = true;
    stamp.size = info.size();
    stamp.modified = info.lastModified().toMSecsSinceEpoch() * 1000000;
    return stamp;
#endif
}

// The bytes of the regular file at `path` and the stamp of what was read. A pipe or a device is
// refused before it is opened, and again after (in case the name was replaced in between), so a read
// neither blocks nor runs on forever. Throws Error; a missing file gives no bytes and exists false.
QByteArray readRegularFile(const QString &path, FileStamp &stamp)
{
    stamp = stampOf(path);
    if (!stamp.exists)
        return {};
    QFile file;
#ifdef Q_OS_UNIX
    // O_NONBLOCK: should a pipe have taken the file's place since the check, opening it returns at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            stamp = {};
            return {};
        }
        refuseUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuseNonFile(path);
    }
    stamp = stampOf(st);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuseUnreadable(path, file.errorString());
    }
#else
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        refuseUnreadable(path, file.errorString());
#endif
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        refuseUnreadable(path, file.errorString());
    return bytes;
}

} // namespace

RegFile readRegFile(const QString &path, bool *exists)
{
    FileStamp stamp;
    const QByteArray bytes = readRegularFile(path, stamp);
    if (exists)
        *exists = stamp.exists;
    return stamp.exists ? RegFile::parse(bytes) : RegFile();
}

RegFileSettingsStore::RegFileSettingsStore(const QString &path) : m_path(path)
{
    QString reason;
    if (load(reason))
        return;
    // Never overwrite what the operator had: keep it beside under a new name. Under the lock, and read
    // once more there, so that a good file another program has just put in its place is not the one moved.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (lock.tryLock(kLockWaitMs) && load(reason))
        return;
    const QString aside = moveAside();
    if (aside.isEmpty())
        throw Error(QStringLiteral("设置文件 %1 无法读取（%2），也无法改名保留").arg(shown(path), reason));
    m_notice =
        QStringLiteral(
            "vellora: settings file %1 could not be read as a .reg file (%2); kept as %3, defaults written")
            .arg(shown(path), reason, shown(aside));
}

bool RegFileSettingsStore::load(QString &reason)
{
    if (!stampOf(m_path).exists) { // a folder, pipe or device throws here, before anything opens it
        m_file = RegFile();
        m_stamp = FileStamp{};
        return true;
    }
    try {
        FileStamp stamp;
        const QByteArray bytes = readRegularFile(m_path, stamp);
        m_file = stamp.exists ? RegFile::parse(bytes) : RegFile();
        m_stamp = stamp;
        return true;
    } catch (const Error &e) {
        reason = e.text();
        return false;
    }
}

QString RegFileSettingsStore::moveAside()
{
    const QString stampText = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_path + QStringLiteral(".unreadable-") + stampText;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_path + QStringLiteral(".unreadable-") + stampText + u'-' + QString::number(n);
    if (!QFile::rename(m_path, aside))
        return {};
    m_file = RegFile();
    m_stamp = FileStamp{};
    return aside;
}

QString RegFileSettingsStore::fullPath(const QString &key)
{
    QString path = key;
    if (!path.startsWith(u'\\'))
        path.prepend(u'\\');
    return QStringLiteral("HKEY_LOCAL_MACHINE") + path;
}

void RegFileSettingsStore::refresh(bool moveAsideUnreadable)
{
    if (stampOf(m_path) == m_stamp)
        return;
    const RegFile lastGood = m_file;
    const FileStamp lastStamp = m_stamp;
    QString reason;
    if (load(reason))
        return;
    // Someone broke the file by hand since it was read. A read keeps the values it had; a write
    // (holding the lock) keeps the broken file aside, as a start does, and starts from nothing.
    m_file = lastGood;
    m_stamp = lastStamp;
    if (!moveAsideUnreadable)
        return;
    const QString aside = moveAside();
    if (aside.isEmpty())
        throw Error(QStringLiteral("设置文件 %1 无法读取（%2），也无法改名保留").arg(shown(m_path), reason));
    m_notice = QStringLiteral("vellora: settings file %1 could not be read as a .reg file (%2); kept as %3")
                   .arg(shown(m_path), reason, shown(aside));
}

bool RegFileSettingsStore::valueExists(const QString &key, const QString &name)
{
    try {
        refresh(false);
    } catch (const Error &) {
        // The file became unreadable: the values last read stand.
    }
    if (RegKey *regKey = m_file.findKey(fullPath(key)))
        return regKey->findValue(name) != nullptr;
    // Opening the key creates it, as the registry does.
    bool exists = false;
    change([&](RegFile &file) {
        if (RegKey *regKey = file.findKey(fullPath(key))) {
            exists = regKey->findValue(name) != nullptr;
            return false;
        }
        file.ensureKey(fullPath(key));
        return true;
    });
    return exists;
}

bool RegFileSettingsStore::valueStored(const QString &key, const QString &name)
{
    try {
        refresh(false);
    } catch (const Error &) {
        // As in readString.
    }
    const RegKey *regKey = m_file.findKey(fullPath(key));
    return regKey && regKey->findValue(name) != nullptr;
}

QString RegFileSettingsStore::readString(const QString &key, const QString &name)
{
    try {
        refresh(false);
    } catch (const Error &) {
        // The file went away from under us or became unreadable: the values last read stand.
    }
    RegKey *regKey = m_file.findKey(fullPath(key));
    if (!regKey)
        return {};
    const RegValue *value = regKey->findValue(name);
    if (!value)
        return {};
    if (value->kind != RegValue::Kind::String)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return value->text;
}

qint32 RegFileSettingsStore::readInteger(const QString &key, const QString &name)
{
    try {
        refresh(false);
    } catch (const Error &) {
        // As in readString.
    }
    RegKey *regKey = m_file.findKey(fullPath(key));
    if (!regKey)
        return 0;
    const RegValue *value = regKey->findValue(name);
    if (!value || value->kind != RegValue::Kind::Dword)
        throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
    return static_cast<qint32>(value->dword);
}

void RegFileSettingsStore::writeString(const QString &key, const QString &name, const QString &text)
{
    checkSettingText(name, text);
    change([&](RegFile &file) {
        RegValue &value = file.ensureKey(fullPath(key)).ensureValue(name);
        value.kind = RegValue::Kind::String;
        value.text = text;
        return true;
    });
}

void RegFileSettingsStore::writeInteger(const QString &key, const QString &name, qint32 number)
{
    change([&](RegFile &file) {
        RegValue &value = file.ensureKey(fullPath(key)).ensureValue(name);
        value.kind = RegValue::Kind::Dword;
        value.dword = static_cast<quint32>(number);
        return true;
    });
}

void RegFileSettingsStore::updateString(const QString &key, const QString &name,
                                        const std::function<QString(const QString &)> &change)
{
    // Read under the lock, from the file as it is now: two programs adding to one list keep both.
    RegFileSettingsStore::change([&](RegFile &file) {
        RegKey &regKey = file.ensureKey(fullPath(key));
        const RegValue *old = regKey.findValue(name);
        if (old && old->kind != RegValue::Kind::String)
            throw Error(QStringLiteral("Invalid data type for '%1'").arg(name));
        const QString text = change(old ? old->text : QString());
        checkSettingText(name, text);
        RegValue &value = regKey.ensureValue(name);
        value.kind = RegValue::Kind::String;
        value.text = text;
        return true;
    });
}

void RegFileSettingsStore::deleteKey(const QString &key)
{
    change([&](RegFile &file) {
        file.removeKey(fullPath(key));
        return true;
    });
}

void RegFileSettingsStore::change(const std::function<bool(RegFile &)> &edit)
{
    // A write that cannot take the lock, read the file or replace it is an error for the caller; the
    // file on disk stays whole either way, and the values in memory go back to what the file holds.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        throw Error(QStringLiteral("无法保存设置：无法建立文件夹 %1").arg(shown(QFileInfo(m_path).absolutePath())));
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        // The lock file holds a line: a full disk refuses it as a folder without write permission does.
        const QString reason = lock.error() == QLockFile::LockFailedError
                                   ? QStringLiteral("另一个程序正在写入设置文件")
                                   : QStringLiteral("无法建立锁文件（文件夹不可写，或磁盘空间不足？）");
        throw Error(QStringLiteral("无法保存设置到 %1：%2").arg(shown(m_path), reason));
    }
    refresh(true);
    const RegFile before = m_file;
    try {
        if (!edit(m_file))
            return;
        save();
    } catch (...) {
        m_file = before;
        throw;
    }
    // Still under the lock: nobody else has replaced the file since.
    try {
        m_stamp = stampOf(m_path);
    } catch (const Error &) {
        m_stamp = FileStamp{};
    }
}

void RegFileSettingsStore::save()
{
    // The new file replaces the old one only when complete (and synced), so a crash or a full disk
    // leaves the old file whole.
    try {
        writeFileAtomic(m_path, m_file.toBytes());
    } catch (const Error &error) {
        throw Error(QStringLiteral("无法保存设置：") + error.text());
    }
}

} // namespace vellora
