// The Paradox store's writing: the checked rewrite of a table file, and the creation of new tables.
#include "store/ParadoxTableStore.h"

#include "common/Error.h"
#include "store/CommitHook.h"
#include "store/ParadoxBlocks.h"
#include "store/ParadoxInternal.h"
#include "text/FileWrite.h"
#include "text/WriteLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellora {

using namespace paradox;

namespace {

constexpr int kBlockHeaderSize = 6;  // next block, previous block, bytes used after the first record

// The fields' types and sizes as the header lists them, laid out in the record as pxlib lays them out.
QVector<PxField> fieldLayoutOf(const ParadoxImage &image)
{
    QVector<PxField> fields;
    int offset = 0;
    for (int i = 0; i < image.header.fieldCount; ++i) {
        PxField field;
        field.type = quint8(image.bytes.at(image.header.fieldInfoAt + 2 * i));
        const int size = quint8(image.bytes.at(image.header.fieldInfoAt + 2 * i + 1));
        field.length = field.type == pxfBCD ? 17 : size;
        field.decimals = field.type == pxfBCD ? size : 0;
        field.offset = offset;
        offset += field.length;
        fields.append(field);
    }
    return fields;
}

// Puts `bytes` in place of the file at `path` in one step: they are written into a new file beside it
// (the same folder, so that the final rename stays on one file system), every write checked, flushed
// and synced to the disk, and only then renamed over the old file. A kill or a power cut at any moment
// leaves the old file or the new one. The new file keeps the old one's permissions and, where the system
// lets us, its owner, so that a server running as another user can still write its tables.
// `beforeCommit` runs once the new file is on disk, before it takes the table's place.
void replaceFile(const QString &path, const QByteArray &bytes, const std::function<void()> &beforeCommit = {})
{
    const auto failed = [&](const QString &why) {
        return Error(QStringLiteral("写入 Paradox 数据表 %1 失败：%2。数据表未改动").arg(nativePath(path), why));
    };
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Why a write or the sync stopped. A write that took only part of the bytes (a full disk) leaves no
    // error of Qt's own, whose text is then "Unknown error"; the system's error number says why.
    const auto writeFailure = [&] {
#ifdef Q_OS_WIN
        return file.error() != QFileDevice::NoError ? file.errorString() : fileWriteReason(ENOSPC);
#else
        return fileWriteReason(errno);
#endif
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed(QStringLiteral("无法在它的文件夹里建立临时文件（%1）").arg(file.errorString()));
    const QFileInfo old(path);
    if (old.exists() && !file.setPermissions(old.permissions()))
        throw failed(file.errorString());
#ifndef Q_OS_WIN
    struct stat oldStat
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &oldStat) == 0 &&
        (oldStat.st_uid != ::geteuid() || oldStat.st_gid != ::getegid())) {
        // Only an administrator may give a file away; anyone else's new file stays their own, as with
        // any program that saves by replacing.
        [[maybe_unused]] const int given = ::fchown(file.handle(), oldStat.st_uid, oldStat.st_gid);
    }
#endif
    if (file.write(bytes) != bytes.size())
        throw failed(writeFailure());
    if (!syncToDisk(file))
        throw failed(writeFailure());
    if (beforeCommit)
        beforeCommit();
    // Freeing the old file's space is the slowest part of a rename over it: done beside the caller.
    const int oldFile = holdFile(path);
    if (!file.commit()) {
        releaseHeldFile(oldFile);
        throw failed(file.errorString());
    }
    // The rename itself reaches the disk with the folder.
    syncFolder(old.absolutePath());
    releaseHeldFile(oldFile);
}

// The Paradox type and length of a field to create: its declared type letter, else the first type
// for its dataset type.
PxField layoutOf(const FieldDef &def)
{
    static const QRegularExpression code(QStringLiteral("^([ANSI$DT@L+MFBOG#Y])(\\d*)$"));
    const QRegularExpressionMatch match = code.match(def.declaredType.trimmed().toUpper());
    const ParadoxType *type = nullptr;
    int size = def.size;
    if (match.hasMatch()) {
        const char letter = match.captured(1).at(0).toLatin1();
        type = findParadoxType([&](const ParadoxType &t) { return t.code == letter; });
        if (!match.captured(2).isEmpty())
            size = match.captured(2).toInt();
    } else {
        // Paradox has no byte or 64-bit integer field; short and number hold their values.
        const FieldType wanted = def.type == FieldType::Byte    ? FieldType::Int16
                                 : def.type == FieldType::Int64 ? FieldType::Float
                                                                : def.type;
        type = findParadoxType([&](const ParadoxType &t) { return t.type == wanted; });
    }
    if (!type)
        throw Error(QStringLiteral("字段“%1”的类型不能用于 Paradox 数据表").arg(def.name));

    PxField field;
    field.name = encodeText(def.name, def.name);
    field.type = type->pxType;
    field.length = type->fixedLength;
    const auto check = [&](int low, int high) {
        if (size < low || size > high) {
            throw Error(QStringLiteral("Paradox 字段“%1”的长度 %2 不在 %3 到 %4 之间")
                            .arg(def.name)
                            .arg(size)
                            .arg(low)
                            .arg(high));
        }
    };
    if (type->pxType == pxfAlpha || type->pxType == pxfBytes) {
        check(1, 255);
        field.length = size;
    } else if (isBlobType(type->pxType)) {
        if (size == 0)
            size = 240; // the most a record may keep of a memo
        check(1, 240);
        field.length = size + kBlobTrailerSize;
    } else if (type->pxType == pxfBCD) {
        check(0, 32);
        field.decimals = size;
    }
    return field;
}

} // namespace

ParadoxKeyPlaces::ParadoxKeyPlaces(const QVector<qint64> &keys) : m_keys(keys)
{
    for (int i = 0; i < keys.size() && m_way == Way::KeyIsPlace; ++i) {
        if (keys[i] != i)
            m_way = Way::Halving;
    }
    if (m_way == Way::Halving && !std::is_sorted(keys.cbegin(), keys.cend())) {
        m_way = Way::Hash;
        m_places.reserve(keys.size());
        for (int i = 0; i < keys.size(); ++i)
            m_places.insert(keys[i], i);
    }
}

int ParadoxKeyPlaces::operator()(qint64 key) const
{
    switch (m_way) {
    case Way::KeyIsPlace:
        return key >= 0 && key < m_keys.size() ? int(key) : -1;
    case Way::Halving: {
        const auto found = std::lower_bound(m_keys.cbegin(), m_keys.cend(), key);
        return found != m_keys.cend() && *found == key ? int(found - m_keys.cbegin()) : -1;
    }
    case Way::Hash:
        break;
    }
    return m_places.value(key, -1);
}

struct ParadoxTableStore::Image
{
    ParadoxImage image;
    qint64 size = 0;
    QDateTime modified;
    const ChangeSet *rowsFoundFor = nullptr; // the change whose rows syncWithFile found in this image
};

ParadoxTableStore::Image ParadoxTableStore::readImage() const
{
    QFile file(m_path);
    QByteArray read;
    if (file.open(QIODevice::ReadOnly))
        read = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：无法读取它（%2）。数据表未改动")
                        .arg(nativePath(m_path), file.errorString()));
    }
    file.close();
    Image result;
    const QFileInfo info(m_path);
    result.size = read.size();
    result.modified = info.lastModified();
    result.image = readParadoxImage(std::move(read), m_path);
    return result;
}

int ParadoxTableStore::lockWaitMs() const
{
    return m_lockWait == LockWait::Brief ? WriteLock::kBriefWaitMs : -1;
}

bool ParadoxTableStore::rowsInPlace(const Image &read, const ChangeSet &changes) const
{
    const ParadoxImage &image = read.image;
    if (image.bytes.size() != m_fileSize || image.recordPositions.size() != m_keys.size())
        return false;
    const ParadoxKeyPlaces positionOf(m_keys);
    const auto inPlace = [&](qint64 key) {
        const int position = positionOf(key);
        return position >= 0 && paradoxRecordHash(image.record(position), m_recordSize) == m_hashes[position];
    };
    for (qint64 key : changes.deleted) {
        if (!inPlace(key))
            return false;
    }
    for (auto it = changes.changed.constBegin(); it != changes.changed.constEnd(); ++it) {
        if (!inPlace(it.key()))
            return false;
    }
    // The rows added rows are placed before.
    QSet<qint64> added;
    for (const ChangeSet::AddedRow &row : changes.added) {
        if (row.beforeKey != -1 && !added.contains(row.beforeKey) && !inPlace(row.beforeKey))
            return false;
        added.insert(row.tempKey);
    }
    return true;
}

// Matches the records as this store last saw them (their fingerprints, in file order) with the records
// the file holds now, in order: each row keeps its key where its record is found at or after the place
// the previous row was found; records found for no row (added or changed by another writer) get new keys.
void ParadoxTableStore::findRowsAgain(const Image &read)
{
    const ParadoxImage &image = read.image;
    const qsizetype count = image.recordPositions.size();
    QVector<quint64> now(count);
    QHash<quint64, QVector<int>> placesOf;
    for (qsizetype i = 0; i < count; ++i) {
        now[i] = paradoxRecordHash(image.record(i), m_recordSize);
        placesOf[now[i]].append(int(i));
    }
    QVector<qint64> keys(count, -1);
    int next = 0;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const auto found = placesOf.constFind(m_hashes[i]);
        if (found == placesOf.constEnd())
            continue; // deleted or changed by another writer
        const QVector<int> &places = found.value();
        const auto at = std::lower_bound(places.cbegin(), places.cend(), next);
        if (at == places.cend())
            continue;
        keys[*at] = m_keys[i];
        next = *at + 1;
    }
    for (qint64 &key : keys) {
        if (key < 0)
            key = m_nextKey++;
    }
    m_keys = std::move(keys);
    m_hashes = std::move(now);
    m_fileSize = image.bytes.size();
}

void ParadoxTableStore::syncWithFile(const ChangeSet &changes)
{
    const WriteLock lock(QFileInfo(m_path).absolutePath(), lockWaitMs());
    auto read = std::make_shared<Image>(readImage());
    if (fieldInfoOf(read->image) == m_fieldInfo && read->image.header.recordSize == m_recordSize) {
        if (!rowsInPlace(*read, changes))
            findRowsAgain(*read);
        read->rowsFoundFor = &changes;
    }
    m_readUnderLock = std::move(read);
}

QHash<qint64, qint64> ParadoxTableStore::applyChanges(const ChangeSet &changes)
{
    if (!canWrite())
        throw Error(m_readOnlyReason);
    if (changes.isEmpty())
        return {};

    // One read of the file under the folder's lock: everything is checked and the new file built in
    // memory before a byte is written, and the new file replaces the old in one step before the lock is
    // let go. pxlib only encodes values here; the fields are the ones the store opened with, as long as
    // the header still describes them byte for byte.
    const WriteLock lock(QFileInfo(m_path).absolutePath(), lockWaitMs());
    std::shared_ptr<const Image> read = std::move(m_readUnderLock);
    if (read) {
        // Read by syncWithFile under this same hold of the lock, unless the file changed since.
        const QFileInfo info(m_path);
        if (!WriteLock::isHeld(info.absolutePath()) || info.size() != read->size ||
            info.lastModified() != read->modified)
            read.reset();
    }
    if (!read)
        read = std::make_shared<Image>(readImage());
    const ParadoxImage &image = read->image;
    const QVector<PxField> fields = fieldLayoutOf(image);
    QStringList messages;
    const std::unique_ptr<pxdoc_t, void (*)(pxdoc_t *)> codec(
        PX_new3(collectMessage, nullptr, nullptr, nullptr, &messages), [](pxdoc_t *doc) { PX_delete(doc); });
    if (!codec)
        throw Error(QStringLiteral("pxlib 无法打开 Paradox 数据表 %1").arg(nativePath(m_path)));
    // Another writer may have changed the table since this store read it. A new layout of its fields is
    // refused; rows it moved (deleting or adding others) are found again by their records.
    if (image.header.encrypted || fieldInfoOf(image) != m_fieldInfo || image.header.recordSize != m_recordSize)
        throw Error(QStringLiteral("Paradox 数据表 %1 的结构已被其他程序改动，请重新打开数据库后再修改（这次的修改没有写入）")
                        .arg(nativePath(m_path)));
    // Every row the set names now stands where the store's keys say, with the bytes it was read with
    // (checked, or found again: a row whose bytes changed is found no more).
    if (read->rowsFoundFor != &changes && !rowsInPlace(*read, changes))
        findRowsAgain(*read);
    const ParadoxKeyPlaces positionOf(m_keys);
    // A row another writer changed or deleted since this store read it: the set is refused whole.
    const auto storedPosition = [&](qint64 key) {
        const int position = positionOf(key);
        if (position < 0) {
            throw Error(QStringLiteral("Paradox 数据表 %1 读取时的第 %2 行已被其他程序修改或删除，这次的修改没有写入，"
                                       "请重新读取后再修改")
                            .arg(nativePath(m_path))
                            .arg(key + 1));
        }
        return position;
    };
    const auto applyValues = [&](const QHash<int, QVariant> &values, char *record) {
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            if (it.key() < 0 || it.key() >= fields.size())
                throw Error(QStringLiteral("Paradox 数据表 %1 没有第 %2 个字段")
                                .arg(nativePath(m_path))
                                .arg(it.key() + 1));
            encodeValue(codec.get(), fields[it.key()], m_fields[it.key()].name, it.value(), record);
        }
    };

    QSet<qint64> deleted;
    for (qint64 key : changes.deleted) {
        storedPosition(key);
        deleted.insert(key);
    }
    QVector<int> changedPositions;
    changedPositions.reserve(changes.changed.size());
    for (auto it = changes.changed.constBegin(); it != changes.changed.constEnd(); ++it) {
        if (!deleted.contains(it.key()))
            changedPositions.append(storedPosition(it.key()));
    }

    QByteArray bytes;
    QVector<qint64> keys;
    QVector<quint64> hashes;  // what the store will know of each record
    QVector<qint64> laidOut;  // where the records went, when they were laid out anew
    bool laidAnew = false;
    QHash<qint64, qint64> realKeys;
    qint64 nextKey = m_nextKey;
    if (changes.added.isEmpty() && deleted.isEmpty()) {
        // Only values changed: the file as it is, with those records changed in place.
        bytes = image.bytes;
        char *base = bytes.data(); // a copy of its own from here on
        keys = m_keys;
        hashes = m_hashes;
        for (int position : changedPositions) {
            char *record = base + image.recordPositions[position];
            applyValues(changes.changed.value(m_keys[position]), record);
            hashes[position] = paradoxRecordHash(record, m_recordSize);
        }
    } else {
        // Rows are inserted or deleted: the records are laid out anew in the dataset's order. Changed and
        // added records are made in one buffer, sized first so that pointers into it stay valid.
        const int changedCount = int(changedPositions.size());
        QByteArray made(qsizetype(changedCount + changes.added.size()) * m_recordSize, '\0');
        QHash<int, const char *> changedRecord;
        for (int i = 0; i < changedCount; ++i) {
            const int position = changedPositions[i];
            char *record = made.data() + qsizetype(i) * m_recordSize;
            std::memcpy(record, image.record(position), size_t(m_recordSize));
            applyValues(changes.changed.value(m_keys[position]), record);
            changedRecord.insert(position, record);
        }

        // Each added row stands before a stored row (by its key), before a row added earlier in this set
        // (by its temporary key), or at the end.
        constexpr qint64 kAtTheEnd = -1;
        QHash<qint64, QVector<int>> addedBefore; // stored key or kAtTheEnd -> added rows, in order
        QHash<qint64, int> addedByTempKey;
        QVector<qint64> anchorOf(changes.added.size());
        qint32 autoInc = image.header.autoIncrement;
        for (int i = 0; i < changes.added.size(); ++i) {
            const ChangeSet::AddedRow &row = changes.added[i];
            const QByteArray record =
                row.columnRow >= 0
                    ? encodeRecord(codec.get(), fields, m_fields, *changes.addedColumns, row.columnRow, m_recordSize,
                                   &autoInc)
                    : encodeRecord(codec.get(), fields, m_fields, row.values, m_recordSize, &autoInc);
            std::memcpy(made.data() + qsizetype(changedCount + i) * m_recordSize, record.constData(),
                        size_t(m_recordSize));
            qint64 anchor = kAtTheEnd;
            if (row.beforeKey != -1) {
                if (const auto earlier = addedByTempKey.constFind(row.beforeKey);
                    earlier != addedByTempKey.constEnd()) {
                    anchor = anchorOf[earlier.value()];
                    QVector<int> &group = addedBefore[anchor];
                    group.insert(group.indexOf(earlier.value()), i);
                } else if (positionOf(row.beforeKey) >= 0) {
                    anchor = row.beforeKey;
                    addedBefore[anchor].append(i);
                } else {
                    throw Error(QStringLiteral("Paradox 数据表 %1 里找不到插入位置的记录（%2）")
                                    .arg(nativePath(m_path))
                                    .arg(row.beforeKey));
                }
            } else {
                addedBefore[anchor].append(i);
            }
            anchorOf[i] = anchor;
            addedByTempKey.insert(row.tempKey, i);
            realKeys.insert(row.tempKey, nextKey + i);
        }
        nextKey += changes.added.size();

        // Per place in the file: deleted or not, the changed record, the rows added before it.
        QVector<bool> deletedAt(m_keys.size(), false);
        for (qint64 key : std::as_const(deleted))
            deletedAt[positionOf(key)] = true;
        QVector<const char *> changedAt(m_keys.size(), nullptr);
        for (auto it = changedRecord.constBegin(); it != changedRecord.constEnd(); ++it)
            changedAt[it.key()] = it.value();
        QVector<const QVector<int> *> addedAt(m_keys.size(), nullptr);
        for (auto it = addedBefore.constBegin(); it != addedBefore.constEnd(); ++it) {
            if (it.key() != kAtTheEnd)
                addedAt[positionOf(it.key())] = &it.value();
        }

        QVector<const char *> records;
        records.reserve(m_keys.size() - deleted.size() + changes.added.size());
        keys.reserve(records.capacity());
        hashes.reserve(records.capacity());
        const auto placeAdded = [&](const QVector<int> &group) {
            for (int i : group) {
                records.append(made.constData() + qsizetype(changedCount + i) * m_recordSize);
                keys.append(realKeys.value(changes.added[i].tempKey));
                hashes.append(paradoxRecordHash(records.last(), m_recordSize));
            }
        };
        for (int position = 0; position < m_keys.size(); ++position) {
            if (addedAt[position])
                placeAdded(*addedAt[position]);
            if (deletedAt[position])
                continue;
            keys.append(m_keys[position]);
            if (const char *changed = changedAt[position]) {
                records.append(changed);
                hashes.append(paradoxRecordHash(changed, m_recordSize));
            } else {
                // A row the set does not touch keeps the fingerprint it was loaded with, even where
                // another program changed it meanwhile: the dataset still holds the values of then.
                records.append(image.record(position));
                hashes.append(m_hashes[position]);
            }
        }
        placeAdded(addedBefore.value(kAtTheEnd));

        bytes = layOutParadoxTable(image.bytes.left(image.header.headerSize), image.header, records, autoInc,
                                   &laidOut);
        laidAnew = true;
    }

    // The new file must read back as meant before it may replace the table: the same walk that opens a
    // table finds every record where it was put.
    const ParadoxImage written = readParadoxImage(bytes, m_path);
    if (written.recordPositions != (laidAnew ? laidOut : image.recordPositions) ||
        written.recordPositions.size() != keys.size()) {
        throw Error(QStringLiteral("写入 Paradox 数据表 %1 失败：新文件读回时与预期不符。数据表未改动")
                        .arg(nativePath(m_path)));
    }
    replaceFile(m_path, bytes, &BeforeCommit::run);

    m_keys = std::move(keys);
    m_hashes = std::move(hashes);
    m_fileSize = bytes.size();
    m_nextKey = nextKey;
    return realKeys;
}

namespace {

// The files of a new table without records as pxlib lays them out: the header (the fields, the table's
// name, its code page and block size) and, for a table with memo or blob fields, the empty .MB file.
struct EmptyTable
{
    QByteArray table;
    QByteArray blobs; // empty when the table has no memo or blob field
};

EmptyTable emptyTableFiles(const QString &path, const QVector<PxField> &layout, int codePage, int blockKiB)
{
    QTemporaryDir workDir;
    const QString workPath = workDir.filePath(QStringLiteral("new.db"));
    QStringList messages;
    pxdoc_t *doc = PX_new3(collectMessage, nullptr, nullptr, nullptr, &messages);
    FILE *file = workDir.isValid() ? openFile(workPath, "w+b") : nullptr;
    const auto cleanUp = [&] {
        if (doc)
            PX_delete(doc);
        if (file)
            std::fclose(file);
        doc = nullptr;
        file = nullptr;
    };
    const auto failure = [&](const QString &what) {
        const QString why =
            messages.isEmpty() ? QString() : QStringLiteral("（pxlib：%1）").arg(messages.last());
        cleanUp();
        return Error(QStringLiteral("无法创建 Paradox 数据表 %1：%2%3").arg(nativePath(path), what, why));
    };
    if (!doc || !file)
        throw failure(QStringLiteral("无法写入临时文件"));

    EmptyTable made;
    try {
        // pxlib takes the field array and names and frees them with its own allocator.
        auto *pxFields =
            static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(layout.size()), "fields"));
        for (int i = 0; i < layout.size(); ++i) {
            pxFields[i].px_fname = PX_strdup(doc, layout[i].name.constData());
            pxFields[i].px_ftype = char(layout[i].type);
            pxFields[i].px_flen = layout[i].length;
            pxFields[i].px_fdc = layout[i].decimals;
        }
        if (PX_create_fp(doc, pxFields, int(layout.size()), file, pxfFileTypNonIndexDB) < 0)
            throw failure(QStringLiteral("pxlib 无法建立文件头"));
        doc->px_head->px_doscodepage = codePage;
        doc->px_head->px_maxtablesize = blockKiB;
        if (PX_set_tablename(doc, QFileInfo(path).completeBaseName().toLocal8Bit().constData()) < 0)
            throw failure(QStringLiteral("pxlib 无法写入文件头"));
        // A table with memo or blob fields comes with its .MB file, even while every value fits into
        // the records.
        const bool withBlobFile =
            std::any_of(layout.cbegin(), layout.cend(), [](const PxField &f) { return isBlobType(f.type); });
        const QString workBlobPath = workDir.filePath(QStringLiteral("new.mb"));
        if (withBlobFile &&
            PX_create_blob_file(PX_new_blob(doc), QFile::encodeName(workBlobPath).constData()) < 0)
            throw failure(QStringLiteral("pxlib 无法建立备注文件"));
        PX_delete(doc); // closes the document, writing the header; the FILE stays ours
        doc = nullptr;
        const bool flushed = std::fclose(file) == 0;
        file = nullptr;
        if (!flushed)
            throw failure(QStringLiteral("无法写入临时文件"));
        const auto readBack = [&](const QString &from, QByteArray &into) {
            QFile madeFile(from);
            if (!madeFile.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("无法创建 Paradox 数据表 %1：%2")
                                .arg(nativePath(path), madeFile.errorString()));
            into = madeFile.readAll();
        };
        readBack(workPath, made.table);
        if (withBlobFile)
            readBack(workBlobPath, made.blobs);
    } catch (...) {
        cleanUp();
        throw;
    }
    return made;
}

// A new table at `path` with `rowCount` records, each encoded by `encode` (the codec, the fields' layout,
// the row, the autoincrement counter, the record's zero bytes): pxlib lays out the header, the records are
// laid out in blocks in memory with the store's own writer, and the new file replaces any old one in one
// step.
using RecordEncoder = std::function<void(pxdoc_t *codec, const QVector<PxField> &layout, qsizetype row,
                                         qint32 *autoInc, char *record)>;

void writeNewTable(const QString &path, const FieldList &fields, qsizetype rowCount, int codePage,
                   const RecordEncoder &encode)
{
    if (fields.isEmpty())
        throw Error(QStringLiteral("Paradox 数据表 %1 至少要有一个字段").arg(nativePath(path)));
    QVector<PxField> layout;
    int recordSize = 0;
    for (const FieldDef &def : fields) {
        PxField field = layoutOf(def);
        field.offset = recordSize;
        recordSize += field.length;
        layout.append(field);
    }
    // Blocks of 4 KiB, as the database engine makes them, or larger for very long records.
    int blockKiB = 4;
    while (blockKiB * 1024 - kBlockHeaderSize < recordSize && blockKiB < 32)
        blockKiB *= 2;
    if (blockKiB * 1024 - kBlockHeaderSize < recordSize)
        throw Error(
            QStringLiteral("Paradox 数据表 %1 的记录太长（%2 字节）").arg(nativePath(path)).arg(recordSize));

    const EmptyTable empty = emptyTableFiles(path, layout, codePage, blockKiB);
    const ParadoxHeader header = readParadoxHeader(empty.table, path);
    if (header.recordSize != recordSize || header.blockSize != blockKiB * 1024 ||
        header.codePage != codePage || header.fieldCount != layout.size())
        throw Error(
            QStringLiteral("无法创建 Paradox 数据表 %1：pxlib 写出的文件头与预期不符").arg(nativePath(path)));

    QStringList messages;
    const std::unique_ptr<pxdoc_t, void (*)(pxdoc_t *)> codec(
        PX_new3(collectMessage, nullptr, nullptr, nullptr, &messages), [](pxdoc_t *doc) { PX_delete(doc); });
    if (!codec)
        throw Error(QStringLiteral("无法创建 Paradox 数据表 %1：pxlib 无法启动").arg(nativePath(path)));
    // The blocks are laid out with empty records first, and each record is then encoded where it stands.
    const QByteArray emptyRecord(recordSize, '\0');
    const QVector<const char *> emptyRecords(rowCount, emptyRecord.constData());
    QVector<qint64> positions;
    QByteArray bytes =
        layOutParadoxTable(empty.table.left(header.headerSize), header, emptyRecords, 0, &positions);
    qint32 autoInc = 0;
    for (qsizetype row = 0; row < rowCount; ++row)
        encode(codec.get(), layout, row, &autoInc, bytes.data() + positions[row]);
    setParadoxAutoIncrement(bytes, autoInc);
    // The new file must read back as meant before it takes the table's place: the same walk that opens
    // a table finds every record where it was put.
    const ParadoxImage check = readParadoxImage(bytes, path);
    if (check.recordPositions != positions || check.header.codePage != codePage)
        throw Error(
            QStringLiteral("无法创建 Paradox 数据表 %1：新文件读回时与预期不符").arg(nativePath(path)));
    if (!empty.blobs.isEmpty()) {
        const QFileInfo target(path);
        replaceFile(target.absoluteDir().filePath(target.completeBaseName() + QStringLiteral(".MB")),
                    empty.blobs);
    }
    replaceFile(path, bytes);
}

} // namespace

void createParadoxTable(const QString &path, const FieldList &fields, const QList<RowValues> &rows,
                        int codePage)
{
    writeNewTable(path, fields, rows.size(), codePage,
                  [&](pxdoc_t *codec, const QVector<PxField> &layout, qsizetype row, qint32 *autoInc,
                      char *record) { encodeRecordInto(codec, layout, fields, rows[row], autoInc, record); });
}

void createParadoxTableFromColumns(const QString &path, const FieldList &fields,
                                   const std::vector<const DatasetColumn *> &columns, int codePage)
{
    const qsizetype rowCount = columns.empty() ? 0 : columns.front()->size();
    const bool fit = columns.size() == size_t(fields.size()) &&
                     std::all_of(columns.cbegin(), columns.cend(),
                                 [&](const DatasetColumn *column) { return column->size() == rowCount; });
    if (!fit)
        throw Error(
            QStringLiteral("无法创建 Paradox 数据表 %1：字段与各列的值不相配").arg(nativePath(path)));
    writeNewTable(path, fields, rowCount, codePage,
                  [&](pxdoc_t *codec, const QVector<PxField> &layout, qsizetype row, qint32 *autoInc,
                      char *record) { encodeRecordInto(codec, layout, fields, columns, int(row), autoInc, record); });
}

} // namespace vellora
