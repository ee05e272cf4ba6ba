// What every many-row change of the table tools does before its first row: the table is writable and
// settled, so that the change goes into its own transaction.
#include "table/BulkChange.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "data/Dataset.h"

namespace vellora {

void beginBulkChange(Dataset &dataset)
{
    if (!dataset.isOpen())
        throw Error(kClosedDatasetMessage);
    if (!dataset.store()->canWrite()) {
        const QString reason = dataset.store()->readOnlyReason();
        throw Error(reason.isEmpty() ? QStringLiteral("表“%1”不能写入").arg(dataset.tableName()) : reason);
    }
    dataset.post();
    if (dataset.hasPendingChanges())
        dataset.applyUpdates();
}

} // namespace vellora
