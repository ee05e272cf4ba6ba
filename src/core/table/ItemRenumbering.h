// Item renumbering: the item numbers (Idx) become 0, 1, 2, ... in the table's order, as one change.
#pragma once

#include "backup/Backup.h"
#include "store/TableStore.h"

#include <functional>
#include <optional>
#include <QString>

namespace vellora {

class Dataset;

// The item number field of every engine's item table.
inline const QString kItemNumberField = QStringLiteral("Idx");

struct RenumberOptions
{
    // Make a sort backup (排序_) of these files first; none when empty.
    std::optional<BackupSource> backup;
    // Asked when a file of the backup failed: true goes on without it. Without an answer, or with
    // false, the renumbering stops before it changes anything (Error).
    std::function<bool(const BackupResult &)> continueAfterFailedBackup;
    ProgressCallback progress;
};

struct RenumberResult
{
    int items = 0;   // rows numbered
    int changed = 0; // rows whose number changed
    std::optional<BackupResult> backup;
};

// True when `value`, or view row `row` of `items` in field `field`, is exactly `number`, whatever type
// the value has.
bool holdsItemNumber(const QVariant &value, qint64 number);
bool holdsItemNumber(const Dataset &items, int row, int field, qint64 number);

// Writes 0 … N−1 into the item number field of every row, in the dataset's order, whatever filter and
// search are on (both are set again afterwards). Every
// number is checked against the field first; the rows are written as one change: one transaction, or
// one rewrite of a Paradox table. On failure the table is as it was, the new numbers stay pending in
// the dataset and the store's Error is thrown: the caller applies them again or takes them back with
// Dataset::cancelUpdates().
RenumberResult renumberItems(Dataset &items, const RenumberOptions &options = {});

// The numbering alone, as pending changes inside the caller's Dataset::DeferredWrites, for a change
// that writes more than the numbers (a paste of items). Checks the field and the range first.
RenumberResult numberItemsPending(Dataset &items, const ProgressCallback &progress = {});

} // namespace vellora
