// What the change journal's files share: its steps, statuses, and which side of an entry a table holds.
#pragma once

#include "journal/JournalEntry.h"

#include <QHash>
#include <QSet>
#include <QStringList>

namespace vellora {

namespace journal {

// Tells the step hook (see ChangeJournal::setStepHook) that a change got to step `name`.
void step(const char *name);

// Replaces `path` with `bytes` in one step, synced before the rename; the rename itself is synced
// with the folder when `syncRename`.
void replaceSynced(const QString &path, const QByteArray &bytes, const QString &what, bool syncRename = true);

QString nativePath(const QString &path);

// The locators of every row, for a status that keeps what the store gave.
JournalStatus statusOf(const JournalEntry &entry, JournalState state);

// Paradox: the fingerprint of the record at each of `places` as the store last read or wrote it; empty
// when the store is no Paradox store or a place is outside the table.
QVector<quint64> fingerprintsAt(TableStore &store, const QVector<qint64> &places);

// The places of an entry's rows on one side, when every row changed where it stands; empty otherwise.
QVector<qint64> inPlacePlaces(const JournalEntry &entry);

// Where each entry field is in the store's fields (-1: the store no longer has it).
QVector<int> storeFieldsOf(const JournalEntry &entry, const FieldList &fields);

// Reads what a file holds now into its "after" side; a file the change left as it was is untouched.
void noteAfter(JournalFile &file);

// Every row of the store by key, and their count.
struct TableNow
{
    QHash<qint64, RowValues> rows;
    qint64 count = 0;
};

TableNow readTable(TableStore &store, const QSet<qint64> *only);

// Whether the table holds the entry's `after` side (or its before side), by the rows the entry names.
// Rows of that side whose locator is unknown (-1) are found by their values, and their locators filled.
// Rows it names that differ go to `differing`.
bool holdsSide(JournalEntry &entry, bool after, const TableNow &now, const FieldList &fields,
               QStringList *differing);

} // namespace journal

} // namespace vellora
