// The block structure of a Paradox table file, read and laid out without pxlib: the header checked, the
// chain of data blocks walked with bounds, and where each record stands.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace vellora {

// What the common header (and, from version 4.0 on, the data header) of a table says, checked.
struct ParadoxHeader
{
    int recordSize = 0;
    int headerSize = 0;
    int fileType = 0;
    int blockSize = 0; // bytes
    int version = 0;   // the version byte as it stands in the file
    int fieldCount = 0;
    int fieldInfoAt = 0; // where the fields' type and size pairs start
    int fileBlocks = 0;
    int firstBlock = 0;
    qint64 recordCount = 0;
    int primaryKeyFields = 0;
    int codePage = 0; // 0 before version 4.0, which had no data header
    qint32 autoIncrement = 0;
    bool writeProtected = false;
    bool encrypted = false;

    int recordsPerBlock() const;
};

// The bytes of a table file with its header checked and its data blocks walked.
struct ParadoxImage
{
    QByteArray bytes;
    ParadoxHeader header;
    QVector<qint64> recordPositions; // where each record starts, in table order

    const char *record(qsizetype index) const { return bytes.constData() + recordPositions[index]; }
};

// Checks the header at the start of `bytes` (the whole file): a table file of a known version, sizes that
// fit each other and the file. Throws Error naming `path` when they do not.
ParadoxHeader readParadoxHeader(const QByteArray &bytes, const QString &path);

// Walks the data blocks from the first, following each block's link to the next: every block number
// within the file, none visited twice, each block's count of used bytes a whole number of records that
// fits the block, and all records together as many as the header says. Returns where each record
// starts, in table order. Throws Error naming `path` on the first thing that does not hold.
QVector<qint64> walkParadoxBlocks(const QByteArray &bytes, const ParadoxHeader &header, const QString &path);

// Both of the above.
ParadoxImage readParadoxImage(QByteArray bytes, const QString &path);

// The table file with the records `records` points at (each header.recordSize bytes), in this order: the
// given header bytes with their counters set for the new records, then full data blocks numbered and
// chained from the first to the last. `positions`, when given, gets where each record starts.
QByteArray layOutParadoxTable(QByteArray headerBytes, const ParadoxHeader &header,
                              const QVector<const char *> &records, qint32 autoIncrement,
                              QVector<qint64> *positions = nullptr);

// Sets the autoincrement counter in the header at the start of `file` (a table file's bytes).
void setParadoxAutoIncrement(QByteArray &file, qint32 autoIncrement);

// A 64-bit fingerprint of a record's bytes, to tell later whether a record is still the one loaded.
quint64 paradoxRecordHash(const char *record, int size);

} // namespace vellora
