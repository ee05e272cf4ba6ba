// The Paradox store's reading: a table file opened and checked, its fields described, its records loaded.
#include "store/ParadoxTableStore.h"

#include "common/Error.h"
#include "store/ParadoxBlocks.h"
#include "store/ParadoxInternal.h"
#include "text/CodePage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>

namespace vellora {

namespace paradox {

FILE *openFile(const QString &path, const char *mode)
{
#ifdef Q_OS_WIN
    return _wfopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                   QString::fromLatin1(mode).toStdWString().c_str());
#else
    return std::fopen(QFile::encodeName(path).constData(), mode);
#endif
}

// pxlib reports through this instead of printing; warnings (a recalculated position and the like) are
// no failure, the errors explain one.
void collectMessage(pxdoc_t *, int level, const char *message, void *messages)
{
    if (level != PX_Warning && message)
        static_cast<QStringList *>(messages)->append(QString::fromLocal8Bit(message));
}

// The header's list of field types and sizes, to tell whether the table still has the fields it had.
QByteArray fieldInfoOf(const ParadoxImage &image)
{
    return image.bytes.mid(image.header.fieldInfoAt, qsizetype(image.header.fieldCount) * 2);
}

} // namespace paradox

using namespace paradox;

namespace {

// A file of the table's folder with the table's base name and the given extension, letter case ignored
// (tables copied from Windows come as STDITEMS.PX or StdItems.px).
QString siblingFile(const QString &path, const QString &extension)
{
    const QFileInfo info(path);
    const QString wanted = info.completeBaseName() + QLatin1Char('.') + extension;
    const QDir dir = info.absoluteDir();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return {};
}

// The whole file through `file`, from where it stands.
QByteArray readWholeFile(FILE *file, const QString &path)
{
    QByteArray bytes;
    constexpr qsizetype kChunk = 1 << 20;
    // Room for the whole file from the start: a buffer of many megabytes that grows is copied each time.
    bytes.reserve(QFileInfo(path).size() + kChunk);
    for (;;) {
        const qsizetype had = bytes.size();
        bytes.resize(had + kChunk);
        const size_t got = std::fread(bytes.data() + had, 1, size_t(kChunk), file);
        bytes.resize(had + qsizetype(got));
        if (got < size_t(kChunk))
            break;
    }
    if (std::ferror(file))
        throw Error(QStringLiteral("无法读取 Paradox 数据表 %1：%2").arg(nativePath(path), systemErrorText(errno)));
    return bytes;
}

// One table file read whole for the length of an operation: its header checked and its blocks walked
// (ParadoxBlocks) before pxlib sees it, so that pxlib, which follows block links without bounds, only
// ever meets a sound file. pxlib then reads the field descriptions and decodes values; the records come
// from the walked block positions. Writing goes around pxlib (see applyChanges).
class PxDocument
{
public:
    explicit PxDocument(const QString &path) : m_path(path)
    {
        const QFileInfo info(path);
        if (!info.exists())
            throw Error(QStringLiteral("找不到 Paradox 数据表：%1").arg(nativePath(path)));
        if (!info.isFile())
            throw Error(QStringLiteral("无法打开 Paradox 数据表 %1：这不是一个文件").arg(nativePath(path)));
        m_file = openFile(path, "rb");
        if (!m_file) {
            throw Error(
                QStringLiteral("无法打开 Paradox 数据表 %1：%2").arg(nativePath(path), systemErrorText(errno)));
        }
        try {
            m_image = readParadoxImage(readWholeFile(m_file, path), path);
            // An encrypted table's blocks, links included, are scrambled: they cannot be checked, and
            // pxlib would follow whatever the scrambled links say.
            if (m_image.header.encrypted)
                throw Error(QStringLiteral("Paradox 数据表 %1 有密码保护，本程序不能读取").arg(nativePath(path)));
            std::rewind(m_file);
            m_doc = PX_new3(collectMessage, nullptr, nullptr, nullptr, &m_messages);
            if (!m_doc)
                throw Error(QStringLiteral("pxlib 无法打开 Paradox 数据表 %1").arg(nativePath(path)));
            if (PX_open_fp(m_doc, m_file) < 0) {
                throw Error(
                    QStringLiteral("%1 不是 Paradox 数据表，或者它已损坏%2").arg(nativePath(path), explain()));
            }
            // No PX_set_blob_file: pxlib 0.6 overruns its stack reading the blocks of a .MB file. Memo
            // values that fit into the record are read from there; see decodeValue for the others.
            readFields();
        } catch (...) {
            close();
            throw;
        }
    }
    ~PxDocument() { close(); }
    PxDocument(const PxDocument &) = delete;
    PxDocument &operator=(const PxDocument &) = delete;

    pxdoc_t *doc() const { return m_doc; }
    const ParadoxImage &image() const { return m_image; }
    const ParadoxHeader &header() const { return m_image.header; }
    const QVector<PxField> &fields() const { return m_fields; }
    int recordCount() const { return int(m_image.recordPositions.size()); }
    int recordSize() const { return m_image.header.recordSize; }
    // The bytes of record `recno` (from 0, in table order).
    const char *record(int recno) const { return m_image.record(recno); }

    // pxlib's last words, to append to a message.
    QString explain() const
    {
        return m_messages.isEmpty() ? QString() : QStringLiteral("（pxlib：%1）").arg(m_messages.last());
    }

private:
    void readFields()
    {
        const int count = PX_get_num_fields(m_doc);
        const pxfield_t *fields = PX_get_fields(m_doc);
        const auto broken = [&](const QString &what) {
            return Error(QStringLiteral("Paradox 数据表 %1 已损坏：%2").arg(nativePath(m_path), what));
        };
        int offset = 0;
        QSet<QString> names;
        for (int i = 0; i < count && fields; ++i) {
            PxField field;
            field.name = QByteArray(fields[i].px_fname ? fields[i].px_fname : "");
            field.type = quint8(fields[i].px_ftype);
            field.length = fields[i].px_flen;
            field.decimals = fields[i].px_fdc;
            field.offset = offset;
            offset += field.length;
            const ParadoxType *type =
                findParadoxType([&](const ParadoxType &t) { return t.pxType == field.type; });
            if (!type) {
                throw Error(QStringLiteral("Paradox 数据表 %1 的字段“%2”类型未知（%3），文件可能已损坏")
                                .arg(nativePath(m_path), decodeAnsi(field.name))
                                .arg(field.type));
            }
            // A type whose length is fixed must have it: a changed type byte would decode other bytes.
            if (field.length <= 0 || (type->fixedLength > 0 && field.length != type->fixedLength)) {
                const QString expected = type->fixedLength > 0
                                             ? QStringLiteral("，%1 类型的字段应为 %2 字节")
                                                   .arg(QLatin1Char(type->code))
                                                   .arg(type->fixedLength)
                                             : QString();
                throw broken(QStringLiteral("字段“%1”的长度为 %2 字节%3")
                                 .arg(decodeAnsi(field.name))
                                 .arg(field.length)
                                 .arg(expected));
            }
            const QString name = decodeAnsi(field.name).toLower();
            if (name.isEmpty() || names.contains(name))
                throw broken(QStringLiteral("第 %1 个字段的名字为空或重复").arg(i + 1));
            names.insert(name);
            m_fields.append(field);
        }
        if (m_fields.size() != m_image.header.fieldCount || offset != m_image.header.recordSize)
            throw broken(QStringLiteral("字段长度之和与记录长度不符"));
    }

    void close()
    {
        if (m_doc) {
            PX_delete(m_doc); // closes first; our FILE stays ours
            m_doc = nullptr;
        }
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
    }

    QString m_path;
    ParadoxImage m_image;
    QStringList m_messages;
    pxdoc_t *m_doc = nullptr;
    FILE *m_file = nullptr;
    QVector<PxField> m_fields;
};

// The number a field's type letter carries: the length of a text or bytes field, the part of a memo or
// blob kept in the record, the decimals of a BCD number; -1 for types without one.
int typeNumberOf(const PxField &field)
{
    if (field.type == pxfAlpha || field.type == pxfBytes)
        return field.length;
    if (isBlobType(field.type))
        return field.length - kBlobTrailerSize;
    return field.type == pxfBCD ? field.decimals : -1;
}

FieldDef fieldDefOf(const PxField &field)
{
    const ParadoxType *type = findParadoxType([&](const ParadoxType &t) { return t.pxType == field.type; });
    FieldDef def;
    def.name = decodeAnsi(field.name);
    def.type = type ? type->type : FieldType::Unknown;
    def.size = field.type == pxfAlpha ? field.length : 0;
    def.lowestIsNull = def.type == FieldType::Int16 || def.type == FieldType::Int32 || def.type == FieldType::AutoInc;
    const int number = typeNumberOf(field);
    def.declaredType =
        QString(QLatin1Char(type ? type->code : '?')) + (number >= 0 ? QString::number(number) : QString());
    return def;
}

QString readOnlyReasonOf(const QString &path, const ParadoxHeader &header)
{
    const QString name = nativePath(path);
    // pxlib does not maintain index files; writing records behind the index's back would damage it.
    if (header.fileType == pxfFileTypIndexDB || header.primaryKeyFields > 0 ||
        !siblingFile(path, QStringLiteral("PX")).isEmpty()) {
        return QStringLiteral(
                   "Paradox 数据表 %1 带有主索引（.PX 文件），本程序不维护索引，只能读取，不能修改")
            .arg(name);
    }
    if (header.writeProtected)
        return QStringLiteral("Paradox 数据表 %1 设置了写保护，只能读取，不能修改").arg(name);
    // A file whose owner may not write it is meant to be left alone, even by an administrator who could.
    const QFileInfo file(path);
    if (!file.isWritable() || !(file.permissions() & QFileDevice::WriteOwner))
        return QStringLiteral("Paradox 数据表 %1 没有写入权限（文件是只读的），只能读取，不能修改").arg(name);
#ifndef Q_OS_WIN
    // A change is written into a new file beside the table, which then replaces it: the folder must take
    // new files. (Windows folders carry a read-only mark that means something else; there the write
    // itself says so.)
    const QFileInfo folder(file.absolutePath());
    if (!folder.isWritable() || !(folder.permissions() & QFileDevice::WriteOwner)) {
        return QStringLiteral("Paradox 数据表 %1 所在的文件夹 %2 没有写入权限（修改时要在那里写好新文件再替换"
                              "数据表），只能读取，不能修改")
            .arg(name, nativePath(folder.absoluteFilePath()));
    }
#endif
    return {};
}

} // namespace

ParadoxTableStore::ParadoxTableStore(const QString &filePath) : m_path(filePath)
{
    const PxDocument document(filePath);
    m_recordSize = document.recordSize();
    m_headerCodePage = document.header().codePage;
    for (const PxField &field : document.fields())
        m_fields.append(fieldDefOf(field));
    m_readOnlyReason = readOnlyReasonOf(filePath, document.header());
    m_fieldInfo = fieldInfoOf(document.image());
    // Until loadAll runs, the rows are the records as they are now.
    const int count = document.recordCount();
    m_keys.resize(count);
    m_hashes.resize(count);
    for (int i = 0; i < count; ++i) {
        m_keys[i] = i;
        m_hashes[i] = paradoxRecordHash(document.record(i), m_recordSize);
    }
    m_fileSize = document.image().bytes.size();
    m_nextKey = count;
}

QString ParadoxTableStore::tableName() const
{
    return QFileInfo(m_path).completeBaseName();
}

qint64 ParadoxTableStore::rowCountHint()
{
    return m_keys.size();
}

void ParadoxTableStore::loadAll(const std::function<void(qint64, RowValues &&)> &sink,
                                const ProgressCallback &progress)
{
    const PxDocument document(m_path);
    if (document.recordSize() != m_recordSize || fieldInfoOf(document.image()) != m_fieldInfo) {
        throw Error(QStringLiteral("Paradox 数据表 %1 的结构已被其他程序改动，请重新打开数据库")
                        .arg(nativePath(m_path)));
    }
    const int count = document.recordCount();
    const QVector<PxField> &fields = document.fields();
    QVector<qint64> keys(count);
    QVector<quint64> hashes(count);
    for (int recno = 0; recno < count; ++recno) {
        const char *record = document.record(recno);
        RowValues values;
        values.reserve(fields.size());
        for (const PxField &field : fields)
            values.append(decodeValue(document.doc(), field, record));
        keys[recno] = recno;
        hashes[recno] = paradoxRecordHash(record, m_recordSize);
        sink(recno, std::move(values));
        if (progress && (recno % 64 == 63 || recno + 1 == count))
            progress(recno + 1, count);
    }
    m_keys = std::move(keys);
    m_hashes = std::move(hashes);
    m_fileSize = document.image().bytes.size();
    m_nextKey = count;
}

} // namespace vellora
