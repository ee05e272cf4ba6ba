// The block structure of a Paradox table file, read and laid out without pxlib: the header checked, the
// chain of data blocks walked with bounds, and where each record stands.
#include "store/ParadoxBlocks.h"

#include "common/Error.h"

#include <QDir>
#include <QHashFunctions>
#include <QtEndian>

#include <cstring>

namespace vellora {

namespace {

// Places in the common header every Paradox file begins with (little-endian).
constexpr int kRecordSizeAt = 0x00;
constexpr int kHeaderSizeAt = 0x02;
constexpr int kFileTypeAt = 0x04;
constexpr int kBlockKiBAt = 0x05;
constexpr int kRecordCountAt = 0x06;
constexpr int kNextBlockAt = 0x0A;
constexpr int kFileBlocksAt = 0x0C;
constexpr int kFirstBlockAt = 0x0E;
constexpr int kLastBlockAt = 0x10;
constexpr int kFieldCountAt = 0x21;
constexpr int kPrimaryKeyFieldsAt = 0x23;
constexpr int kEncryptionAt = 0x25;
constexpr int kWriteProtectedAt = 0x38;
constexpr int kVersionAt = 0x39;
constexpr int kMaxBlocksAt = 0x3A;
constexpr int kAutoIncAt = 0x49;
constexpr int kFirstFreeBlockAt = 0x4D;
constexpr int kCommonHeaderSize = 0x58;
// The data header of version 4.0 and later tables follows the common header.
constexpr int kDataHeaderEncryptionAt = 0x5C;
constexpr int kCodePageAt = 0x6A;
constexpr int kDataHeaderEnd = 0x78;

constexpr quint32 kNoEncryption = 0xFF00FF00; // "look in the data header" marker of unencrypted tables
constexpr int kBlockHeaderSize = 6;           // next block, previous block, bytes used after the first record
constexpr int kFieldInfoSize = 2;             // type and size of each field
constexpr int kFileTypeIndexedTable = 0;
constexpr int kFileTypeTable = 2;
constexpr int kFirstVersion = 3;  // Paradox 3.0
constexpr int kLastVersion = 12;  // Paradox 7
constexpr int kDataHeaderVersion = 5; // 4.0 and later carry the data header
// pxlib reads block numbers as signed 16-bit values; a larger one would send it astray.
constexpr int kMaxBlocks = 0x7FFF;

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

quint16 wordAt(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

Error damaged(const QString &path, const QString &what)
{
    return Error(QStringLiteral("Paradox 数据表 %1 已损坏：%2").arg(nativePath(path), what));
}

} // namespace

int ParadoxHeader::recordsPerBlock() const
{
    return recordSize > 0 ? (blockSize - kBlockHeaderSize) / recordSize : 0;
}

ParadoxHeader readParadoxHeader(const QByteArray &bytes, const QString &path)
{
    const auto notParadox = [&] {
        return Error(QStringLiteral("%1 不是 Paradox 数据表，或者它的文件头已损坏").arg(nativePath(path)));
    };
    if (bytes.size() < kCommonHeaderSize)
        throw notParadox();

    ParadoxHeader header;
    header.recordSize = wordAt(bytes, kRecordSizeAt);
    header.headerSize = wordAt(bytes, kHeaderSizeAt);
    header.fileType = quint8(bytes.at(kFileTypeAt));
    const int blockKiB = quint8(bytes.at(kBlockKiBAt));
    header.blockSize = blockKiB * 1024;
    header.recordCount = qFromLittleEndian<quint32>(bytes.constData() + kRecordCountAt);
    header.fileBlocks = wordAt(bytes, kFileBlocksAt);
    header.firstBlock = wordAt(bytes, kFirstBlockAt);
    header.fieldCount = wordAt(bytes, kFieldCountAt);
    header.primaryKeyFields = wordAt(bytes, kPrimaryKeyFieldsAt);
    header.writeProtected = bytes.at(kWriteProtectedAt) != 0;
    header.version = quint8(bytes.at(kVersionAt));
    header.autoIncrement = qFromLittleEndian<qint32>(bytes.constData() + kAutoIncAt);

    // Only the two kinds of table file hold records; the others are index files of a table. Blocks come
    // in the sizes Paradox knows: 1, 2, 3 and 4 KiB, and 8, 16 and 32 KiB for tables of long records.
    const bool isTable = header.fileType == kFileTypeIndexedTable || header.fileType == kFileTypeTable;
    const bool knownBlockSize = (blockKiB >= 1 && blockKiB <= 4) || blockKiB == 8 || blockKiB == 16 ||
                                blockKiB == 32;
    if (!isTable || !knownBlockSize || header.version < kFirstVersion || header.version > kLastVersion)
        throw notParadox();

    const bool hasDataHeader = header.version >= kDataHeaderVersion;
    const int fieldInfoAt = hasDataHeader ? kDataHeaderEnd : kCommonHeaderSize;
    header.fieldInfoAt = fieldInfoAt;
    // The field descriptions and the table name's pointer stand in the header.
    if (header.fieldCount < 1 || header.fieldCount > 255 || header.recordSize < 1 ||
        header.headerSize < fieldInfoAt + header.fieldCount * kFieldInfoSize + 4)
        throw notParadox();
    if (header.recordSize > header.blockSize - kBlockHeaderSize)
        throw damaged(path, QStringLiteral("记录长度 %1 字节放不进 %2 字节的数据块")
                                .arg(header.recordSize)
                                .arg(header.blockSize));
    if (header.headerSize > bytes.size() ||
        header.headerSize + qint64(header.fileBlocks) * header.blockSize > bytes.size())
        throw Error(QStringLiteral("Paradox 数据表 %1 不完整，文件可能被截断了").arg(nativePath(path)));
    // The data blocks fill the file after the header; a piece of a block is damage, not data.
    if ((bytes.size() - header.headerSize) % header.blockSize != 0)
        throw damaged(path, QStringLiteral("文件长度 %1 字节不是整数个数据块").arg(bytes.size()));
    if (header.fileBlocks > kMaxBlocks)
        throw damaged(path, QStringLiteral("文件头记载的数据块数 %1 过大").arg(header.fileBlocks));

    // 0xFF00FF00 in the common header sends the reader to the data header, where 0 means no password.
    const quint32 encryption = qFromLittleEndian<quint32>(bytes.constData() + kEncryptionAt);
    if (encryption == kNoEncryption && hasDataHeader)
        header.encrypted = qFromLittleEndian<quint32>(bytes.constData() + kDataHeaderEncryptionAt) != 0;
    else
        header.encrypted = encryption != 0;
    header.codePage = hasDataHeader ? wordAt(bytes, kCodePageAt) : 0;
    return header;
}

QVector<qint64> walkParadoxBlocks(const QByteArray &bytes, const ParadoxHeader &header, const QString &path)
{
    QVector<qint64> positions;
    const int perBlock = header.recordsPerBlock();
    // A table without records may have no blocks at all; the first block is then 0.
    if (header.fileBlocks == 0 && header.firstBlock != 0)
        throw damaged(path, QStringLiteral("文件没有数据块，文件头却指向第 %1 块").arg(header.firstBlock));
    positions.reserve(qsizetype(qMin<qint64>(header.recordCount, qint64(header.fileBlocks) * perBlock)));
    QVector<bool> visited(header.fileBlocks + 1, false);
    int previous = 0;
    for (int block = header.firstBlock; block != 0;) {
        if (block < 1 || block > header.fileBlocks) {
            throw damaged(path, previous == 0
                                    ? QStringLiteral("文件头指向第 %1 个数据块，文件只有 %2 块")
                                          .arg(block)
                                          .arg(header.fileBlocks)
                                    : QStringLiteral("第 %1 个数据块指向第 %2 块，文件只有 %3 块")
                                          .arg(previous)
                                          .arg(block)
                                          .arg(header.fileBlocks));
        }
        if (visited[block])
            throw damaged(path, QStringLiteral("数据块链在第 %1 块处绕回了自身").arg(block));
        visited[block] = true;
        const qint64 at = header.headerSize + qint64(block - 1) * header.blockSize;
        const int next = wordAt(bytes, at);
        const int used = qint16(wordAt(bytes, at + 4));
        // The count is of the bytes after the first record: a block in the chain holds at least one.
        if (used < 0 || used % header.recordSize != 0 || used / header.recordSize + 1 > perBlock) {
            throw damaged(path, QStringLiteral("第 %1 个数据块记载的已用长度 %2 不是整数条记录")
                                    .arg(block)
                                    .arg(used));
        }
        const int records = used / header.recordSize + 1;
        for (int i = 0; i < records; ++i)
            positions.append(at + kBlockHeaderSize + qint64(i) * header.recordSize);
        previous = block;
        block = next;
    }
    if (positions.size() != header.recordCount) {
        throw damaged(path, QStringLiteral("文件头记载 %1 条记录，数据块里却有 %2 条")
                                .arg(header.recordCount)
                                .arg(positions.size()));
    }
    return positions;
}

ParadoxImage readParadoxImage(QByteArray bytes, const QString &path)
{
    ParadoxImage image;
    image.header = readParadoxHeader(bytes, path);
    image.recordPositions = walkParadoxBlocks(bytes, image.header, path);
    image.bytes = std::move(bytes);
    return image;
}

QByteArray layOutParadoxTable(QByteArray headerBytes, const ParadoxHeader &header,
                              const QVector<const char *> &records, qint32 autoIncrement,
                              QVector<qint64> *positions)
{
    const int recordSize = header.recordSize;
    const int blockSize = header.blockSize;
    const int perBlock = header.recordsPerBlock();
    const qint64 blocks = perBlock > 0 ? (records.size() + perBlock - 1) / perBlock : 0;
    if (blocks > kMaxBlocks)
        throw Error(QStringLiteral("Paradox 数据表放不下 %1 条记录：数据块将超过 %2 个")
                        .arg(records.size())
                        .arg(kMaxBlocks));
    const auto putWord = [](char *at, qint64 value) { qToLittleEndian<quint16>(quint16(value), at); };
    char *head = headerBytes.data();
    qToLittleEndian<quint32>(quint32(records.size()), head + kRecordCountAt);
    putWord(head + kNextBlockAt, blocks);
    putWord(head + kFileBlocksAt, blocks);
    putWord(head + kFirstBlockAt, blocks > 0 ? 1 : 0);
    putWord(head + kLastBlockAt, blocks);
    putWord(head + kMaxBlocksAt, blocks);
    putWord(head + kFirstFreeBlockAt, 0);
    qToLittleEndian<qint32>(autoIncrement, head + kAutoIncAt);

    // Every byte is written below: the header, each block's records, and zeros after the last record.
    QByteArray file(headerBytes.size() + blocks * blockSize, Qt::Uninitialized);
    std::memcpy(file.data(), headerBytes.constData(), size_t(headerBytes.size()));
    if (positions) {
        positions->clear();
        positions->reserve(records.size());
    }
    for (qint64 block = 0; block < blocks; ++block) {
        const qint64 first = block * perBlock;
        const int count = int(qMin<qint64>(perBlock, records.size() - first));
        const qint64 blockAt = headerBytes.size() + block * blockSize;
        char *data = file.data() + blockAt;
        putWord(data, block + 1 < blocks ? block + 2 : 0); // next block
        putWord(data + 2, block);                          // previous block, 0 before the first
        putWord(data + 4, qint64(count - 1) * recordSize); // bytes in use after the first record
        for (int i = 0; i < count; ++i) {
            const qint64 at = kBlockHeaderSize + qint64(i) * recordSize;
            std::memcpy(data + at, records[first + i], size_t(recordSize));
            if (positions)
                positions->append(blockAt + at);
        }
        const qint64 used = kBlockHeaderSize + qint64(count) * recordSize;
        std::memset(data + used, 0, size_t(blockSize - used));
    }
    return file;
}

void setParadoxAutoIncrement(QByteArray &file, qint32 autoIncrement)
{
    if (file.size() >= kCommonHeaderSize)
        qToLittleEndian<qint32>(autoIncrement, file.data() + kAutoIncAt);
}

quint64 paradoxRecordHash(const char *record, int size)
{
    constexpr size_t kSeed = 0x5041524144u; // any fixed value: both sides of a comparison use it
    const size_t first = qHashBits(record, size_t(size), kSeed);
    if constexpr (sizeof(size_t) >= sizeof(quint64))
        return first;
    return (quint64(first) << 32) | quint64(qHashBits(record, size_t(size), ~kSeed));
}

} // namespace vellora
