// Writing a whole file safely: a temporary file beside the target, every step checked, one rename.
#include "text/FileWrite.h"

#include "common/Error.h"
#include "text/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

namespace vellora {

namespace {

struct Fault
{
    FileWriteStep step = FileWriteStep::None;
    int error = 0;
    int count = 0;
};

QMutex faultMutex;
Fault fault;

// True (with errno set) when a test asked this step to fail.
bool injected(FileWriteStep step)
{
    QMutexLocker locker(&faultMutex);
    if (fault.step != step || fault.count <= 0)
        return false;
    if (--fault.count == 0)
        fault.step = FileWriteStep::None;
    errno = fault.error;
    return true;
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

QString fileWriteReason(int error)
{
    if (error == ENOSPC)
        return QStringLiteral("磁盘空间不足");
#ifdef EDQUOT
    if (error == EDQUOT)
        return QStringLiteral("超出磁盘配额");
#endif
    if (error == EFBIG)
        return QStringLiteral("磁盘空间不足或文件超出了大小上限");
    if (error == EACCES || error == EPERM)
        return QStringLiteral("没有写入权限");
    if (error == EROFS)
        return QStringLiteral("磁盘只读");
    if (error == EIO)
        return QStringLiteral("磁盘读写错误");
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace {

fs::NativePath nativePath(const QString &path)
{
#ifdef _WIN32
    return path.toStdWString();
#else
    return QFile::encodeName(path).toStdString();
#endif
}

} // namespace

void injectFileWriteFault(FileWriteStep step, int errorNumber, int count)
{
    QMutexLocker locker(&faultMutex);
    fault = {step, errorNumber, count};
}

void clearFileWriteFault()
{
    QMutexLocker locker(&faultMutex);
    fault = {};
}

void checkWriteTarget(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        throw Error(QStringLiteral("不能写入 %1：这是一个链接，为免写到别处，不会替换或穿过它写入").arg(shown(path)));
    if (!info.exists())
        return;
    if (info.isDir())
        throw Error(QStringLiteral("不能写入 %1：这是一个文件夹").arg(shown(path)));
    if (fs::isNonRegularFile(nativePath(path)))
        throw Error(QStringLiteral("不能写入 %1：这不是普通文件（而是管道、设备或套接字）").arg(shown(path)));
#ifdef _WIN32
    // The system calls do not tell on Windows; Qt's view of the entry does.
    if (!info.isFile())
        throw Error(QStringLiteral("不能写入 %1：这不是普通文件").arg(shown(path)));
#endif
}

FileWriter::FileWriter(const QString &target) : m_target(QFileInfo(target).absoluteFilePath())
{
    checkWriteTarget(m_target);
    const QFileInfo info(m_target);
    const QString folder = info.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw Error(QStringLiteral("无法写入 %1：文件夹不存在").arg(shown(m_target)));
    // A replaced file keeps its permissions; a new one gets those it is made with (0666 less the umask).
    const std::optional<unsigned> oldPermissions = fs::filePermissions(nativePath(m_target));
    for (int attempt = 0; attempt < 100; ++attempt) {
        m_temporary = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp")
                .arg(info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (injected(FileWriteStep::Create))
            fail(fileWriteReason(errno));
        m_fd = fs::createNew(nativePath(m_temporary));
        if (m_fd >= 0)
            break;
        if (errno != EEXIST) {
            const int error = errno;
            m_temporary.clear();
            fail(fileWriteReason(error));
        }
    }
    if (m_fd < 0) {
        m_temporary.clear();
        fail(QStringLiteral("无法创建临时文件"));
    }
    if (oldPermissions)
        fs::setFilePermissions(m_fd, *oldPermissions);
}

FileWriter::~FileWriter()
{
    if (m_fd >= 0) {
        fs::closeFile(m_fd);
    }
    if (!m_done && !m_temporary.isEmpty())
        QFile::remove(m_temporary);
}

void FileWriter::fail(const QString &reason)
{
    if (m_fd >= 0) {
        fs::closeFile(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    m_temporary.clear();
    m_done = true;
    throw Error(QStringLiteral("无法写入文件 %1：%2，原文件未改动").arg(shown(m_target), reason));
}

void FileWriter::write(const QByteArray &bytes)
{
    write(bytes.constData(), bytes.size());
}

void FileWriter::write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_done)
        throw Error(QStringLiteral("文件 %1 已写完或未能打开").arg(shown(m_target)));
    while (size > 0) {
        const qint64 piece = std::min<qint64>(size, 1 << 30);
        const qint64 written = injected(FileWriteStep::Write) ? -1 : fs::writeSome(m_fd, data, piece);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(fileWriteReason(written < 0 ? errno : ENOSPC));
        data += written;
        size -= written;
    }
}

QString FileWriter::handOverTemporary()
{
    if (m_fd >= 0) {
        fs::closeFile(m_fd);
        m_fd = -1;
    }
    m_handedOver = true;
    return m_temporary;
}

void FileWriter::commit()
{
    if (m_done)
        throw Error(QStringLiteral("文件 %1 已写完").arg(shown(m_target)));
    if (m_handedOver) {
        // Reopened to sync what the library wrote and closed.
        m_fd = fs::openReadWrite(nativePath(m_temporary));
        if (m_fd < 0)
            fail(fileWriteReason(errno));
    }
    // Written data may still fail on its way to the disk (a full disk on a delayed allocation, a
    // network share): only a sync that succeeds says the bytes are there.
    const bool synced = !injected(FileWriteStep::Sync) && fs::syncFile(m_fd);
    if (!synced)
        fail(fileWriteReason(errno));
    const bool closed = fs::closeFile(m_fd);
    m_fd = -1;
    if (!closed)
        fail(fileWriteReason(errno));
    // The target may have been made something else meanwhile; it is checked again right before.
    try {
        checkWriteTarget(m_target);
    } catch (const Error &) {
        QFile::remove(m_temporary);
        m_done = true;
        throw;
    }
    if (injected(FileWriteStep::Rename))
        fail(fileWriteReason(errno));
    fs::ReplaceError error;
    if (!fs::replaceFile(nativePath(m_temporary), nativePath(m_target), error))
        fail(error.systemCode ? QStringLiteral("无法替换原文件（错误 %1）").arg(*error.systemCode)
                              : fileWriteReason(error.errorNumber));
    // The rename itself is on disk only once the folder is synced; failing that is no reason to
    // call the write failed (the file is in place).
    syncFolder(QFileInfo(m_target).absolutePath());
    m_done = true;
}

void writeFileAtomic(const QString &path, const QByteArray &bytes)
{
    FileWriter writer(path);
    writer.write(bytes);
    writer.commit();
}

bool createEmptyFile(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        return false;
    if (injected(FileWriteStep::Create))
        throw Error(QStringLiteral("无法创建文件：%1（%2）").arg(shown(path), fileWriteReason(errno)));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return false;
    throw Error(QStringLiteral("无法创建文件：%1（%2）").arg(shown(path), file.errorString()));
}

int holdFile(const QString &path)
{
    return fs::holdOpen(nativePath(path));
}

void releaseHeldFile(int handle)
{
    if (handle < 0)
        return;
    try {
        std::thread([handle] { fs::closeFile(handle); }).detach();
    } catch (const std::system_error &) {
        fs::closeFile(handle); // no thread to be had: closed here
    }
}

bool syncToDisk(QFileDevice &file)
{
    if (!file.flush())
        return false;
    return fs::syncFile(file.handle());
}

void syncFolder(const QString &folder)
{
    fs::syncFolder(nativePath(folder));
}

} // namespace vellora
