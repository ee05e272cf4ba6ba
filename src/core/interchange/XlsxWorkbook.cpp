// A workbook of one worksheet written row by row into a new .xlsx file with libxlsxwriter.
#include "interchange/XlsxWorkbook.h"

#include "common/Error.h"
#include "text/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace vellora {

namespace {

// libxlsxwriter prints each error on standard error besides returning it. The caller reports the failure
// itself, naming the file the user chose, so while a call of the library that may fail on the disk runs,
// standard error goes nowhere. It is the process's one standard error: a line another thread prints
// meanwhile is lost too, and one silence runs at a time so that each puts back the real one.
class LibraryErrorsSilenced
{
public:
    LibraryErrorsSilenced() : m_locker(&mutex())
    {
        std::fflush(stderr);
#ifdef Q_OS_WIN
        const int sink = ::_open("NUL", _O_WRONLY);
        m_saved = sink >= 0 ? ::_dup(2) : -1;
        if (m_saved >= 0 && ::_dup2(sink, 2) != 0) {
            ::_close(m_saved);
            m_saved = -1;
        }
        if (sink >= 0)
            ::_close(sink);
#else
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        m_saved = sink >= 0 ? ::fcntl(2, F_DUPFD_CLOEXEC, 0) : -1;
        if (m_saved >= 0 && ::dup2(sink, 2) < 0) {
            ::close(m_saved);
            m_saved = -1;
        }
        if (sink >= 0)
            ::close(sink);
#endif
    }
    ~LibraryErrorsSilenced()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
#ifdef Q_OS_WIN
        ::_dup2(m_saved, 2);
        ::_close(m_saved);
#else
        ::dup2(m_saved, 2);
        ::close(m_saved);
#endif
    }
    LibraryErrorsSilenced(const LibraryErrorsSilenced &) = delete;
    LibraryErrorsSilenced &operator=(const LibraryErrorsSilenced &) = delete;

private:
    static QMutex &mutex()
    {
        static QMutex silence;
        return silence;
    }
    QMutexLocker<QMutex> m_locker;
    int m_saved = -1;
};

QByteArray fileNameBytes(const QString &path)
{
#ifdef Q_OS_WIN
    // libxlsxwriter takes UTF-8 file names on Windows and opens them with the wide API.
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

QString reasonOf(int error)
{
    return QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error)));
}

// Why the library failed: the disk's own reason when the system's error number names one (a full
// disk), else the library's words.
QString reasonOf(int error, int systemError)
{
    switch (systemError) {
    case ENOSPC:
    case EFBIG:
    case EIO:
    case EROFS:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return fileWriteReason(systemError);
    default:
        return reasonOf(error);
    }
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

XlsxSheetWriter::XlsxSheetWriter(const QString &path, const QString &sheetName, const QString &target)
    : m_path(path), m_target(target.isEmpty() ? path : target)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = nullptr;
    // A sheet larger than 4 GB needs ZIP64; tables never come near it, and ZIP64 files trouble some readers.
    options.use_zip64 = LXW_FALSE;
    const QByteArray name = fileNameBytes(path);
    m_workbook = workbook_new_opt(name.constData(), &options);
    if (!m_workbook)
        throw Error(QStringLiteral("无法创建 Excel 文件 %1：内存不足").arg(QDir::toNativeSeparators(m_target)));
    const QByteArray sheet = sheetName.toUtf8();
    const lxw_error valid = workbook_validate_sheet_name(m_workbook, sheet.constData());
    if (valid != LXW_NO_ERROR) {
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        throw Error(QStringLiteral("无法创建 Excel 工作表“%1”：%2").arg(sheetName, reasonOf(valid)));
    }
    {
        const LibraryErrorsSilenced silenced;
        m_sheet = workbook_add_worksheet(m_workbook, sheet.constData());
    }
    if (!m_sheet) {
        // In constant-memory mode the sheet needs a temporary file; that is the one thing that can fail here.
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        throw Error(QStringLiteral("无法创建 Excel 工作表“%1”：无法创建临时文件").arg(sheetName));
    }
}

XlsxSheetWriter::~XlsxSheetWriter()
{
    if (m_workbook) {
        // Never finished: drop the data without assembling a file. Nothing was written at the path,
        // but a failed finish may have left part of one there.
        lxw_workbook_free(m_workbook);
    }
}

void XlsxSheetWriter::fail(const QString &where, const QString &reason) const
{
    // Written into a temporary file that stands in for the target: the target was not touched.
    const QString kept = m_target != m_path ? QStringLiteral("，原文件未改动") : QString();
    throw Error(QStringLiteral("写入 Excel 文件 %1 失败%2：%3%4")
                    .arg(QDir::toNativeSeparators(m_target), where, reason, kept));
}

void XlsxSheetWriter::check(int error, qint64 row, int column) const
{
    if (error == LXW_NO_ERROR)
        return;
    fail(QStringLiteral("（第 %1 行第 %2 列）").arg(row + 1).arg(column + 1), reasonOf(error));
}

void XlsxSheetWriter::writeNumber(qint64 row, int column, double value)
{
    check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, nullptr), row, column);
}

void XlsxSheetWriter::writeText(qint64 row, int column, const QString &text)
{
    QString stored;
    stored.reserve(text.size());
    bool altered = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            stored += c;
            stored += text[++i];
        } else if (u == 0 || u == 0xFFFE || u == 0xFFFF || c.isSurrogate()) {
            // libxlsxwriter takes a C string (a NUL would end the text) and escapes the other control
            // characters itself; these XML cannot hold at all.
            stored += u'?';
            altered = true;
        } else if (u == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_' &&
                   isHexDigit(text[i + 2]) && isHexDigit(text[i + 3]) && isHexDigit(text[i + 4]) &&
                   isHexDigit(text[i + 5])) {
            // A reader takes "_xHHHH_" for the character HHHH; its own "_" escaped keeps it literal.
            stored += QStringLiteral("_x005F_");
        } else {
            stored += c;
        }
    }
    if (altered)
        ++m_altered;
    const QByteArray utf8 = stored.toUtf8();
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr), row,
          column);
}

void XlsxSheetWriter::writeUtf8(qint64 row, int column, const QByteArray &utf8)
{
    writeText(row, column, QString::fromUtf8(utf8));
}

void XlsxSheetWriter::writeBoolean(qint64 row, int column, bool value)
{
    check(worksheet_write_boolean(m_sheet, lxw_row_t(row), lxw_col_t(column), value ? 1 : 0, nullptr), row,
          column);
}

void XlsxSheetWriter::finish()
{
    if (!m_workbook)
        throw Error(QStringLiteral("Excel 文件 %1 已经写过").arg(QDir::toNativeSeparators(m_target)));
    // workbook_close frees the workbook whatever it returns.
    lxw_workbook *workbook = m_workbook;
    m_workbook = nullptr;
    m_sheet = nullptr;
    lxw_error error = LXW_NO_ERROR;
    int systemError = 0;
    {
        const LibraryErrorsSilenced silenced;
        errno = 0;
        error = workbook_close(workbook);
        systemError = errno;
    }
    if (error != LXW_NO_ERROR) {
        QFile::remove(m_path);
        fail(QString(), reasonOf(error, systemError));
    }
}

} // namespace vellora
