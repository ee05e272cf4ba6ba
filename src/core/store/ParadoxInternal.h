// The Paradox store's shared pieces: a field's place in the record, the type table, common helpers.
#pragma once

#include "store/ParadoxBlocks.h"
#include "values/DatasetColumn.h"
#include "values/Field.h"
#include "values/PackedRows.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QVariant>
#include <QVector>

// paradox.h declares its C functions without extern "C" of its own.
extern "C" {
#include <paradox.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

namespace vellora {

namespace paradox {

constexpr int kBlobTrailerSize = 10; // a memo or blob field ends in its pointer into the .MB file

inline QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

inline QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct PxField
{
    QByteArray name;
    int type = 0;
    int length = 0;   // bytes in the record
    int decimals = 0; // BCD fields only
    int offset = 0;   // bytes before it in the record
};

inline bool isBlobType(int type)
{
    return type == pxfMemoBLOb || type == pxfFmtMemoBLOb || type == pxfBLOb || type == pxfOLE ||
           type == pxfGraphic;
}

// Each Paradox field type: the letter Paradox names it by ("A30", "N", "M20"), the dataset's type for it
// and its length in the record where that is fixed (0: the field's size decides).
struct ParadoxType
{
    int pxType;
    char code;
    FieldType type;
    int fixedLength;
};

// The first entry of a dataset type is the one a new field of that type gets.
constexpr ParadoxType kParadoxTypes[] = {
    {pxfAlpha, 'A', FieldType::String, 0},       {pxfNumber, 'N', FieldType::Float, 8},
    {pxfCurrency, '$', FieldType::Currency, 8},  {pxfShort, 'S', FieldType::Int16, 2},
    {pxfLong, 'I', FieldType::Int32, 4},         {pxfAutoInc, '+', FieldType::AutoInc, 4},
    {pxfDate, 'D', FieldType::Date, 4},          {pxfTime, 'T', FieldType::Time, 4},
    {pxfTimestamp, '@', FieldType::DateTime, 8}, {pxfLogical, 'L', FieldType::Bool, 1},
    {pxfMemoBLOb, 'M', FieldType::Memo, 0},      {pxfFmtMemoBLOb, 'F', FieldType::Memo, 0},
    {pxfBLOb, 'B', FieldType::Blob, 0},          {pxfOLE, 'O', FieldType::Blob, 0},
    {pxfGraphic, 'G', FieldType::Blob, 0},       {pxfBCD, '#', FieldType::Float, 17},
    {pxfBytes, 'Y', FieldType::Blob, 0},
};

template <typename Match> const ParadoxType *findParadoxType(Match match)
{
    const auto found = std::find_if(std::begin(kParadoxTypes), std::end(kParadoxTypes), match);
    return found == std::end(kParadoxTypes) ? nullptr : found;
}

// Defined with the reading (ParadoxTableStore.cpp): a file opened by its path on every system, pxlib's
// messages collected, the header's list of field types and sizes.
FILE *openFile(const QString &path, const char *mode);
void collectMessage(pxdoc_t *, int level, const char *message, void *messages);
QByteArray fieldInfoOf(const ParadoxImage &image);

// Values decoded from a record's bytes and encoded into them (ParadoxRecords.cpp).
QVariant decodeValue(pxdoc_t *doc, const PxField &field, const char *record);
QByteArray encodeText(const QString &fieldName, const QString &text);
void encodeValue(pxdoc_t *doc, const PxField &field, const QString &fieldName, const QVariant &value,
                 char *record);
QByteArray encodeRecord(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                        const RowValues &values, int recordSize, qint32 *autoInc);
// The same into `record`, whose bytes (the record's size) are zero.
void encodeRecordInto(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                      const RowValues &values, qint32 *autoInc, char *record);
QByteArray encodeRecord(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                        const std::vector<DatasetColumn> &columns, int row, int recordSize, qint32 *autoInc);
void encodeRecordInto(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                      const std::vector<DatasetColumn> &columns, int row, qint32 *autoInc, char *record);
void encodeRecordInto(pxdoc_t *doc, const QVector<PxField> &fields, const FieldList &defs,
                      const std::vector<const DatasetColumn *> &columns, int row, qint32 *autoInc,
                      char *record);

} // namespace paradox

} // namespace vellora
