// What every many-row change of the table tools does before its first row: the table is writable and
// settled, so that the change goes into its own transaction.
#include "table/BulkChange.h"

#include "common/Error.h"
#include "common/ErrorClassifier.h"
#include "dataset/Dataset.h"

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

WholeTableView::WholeTableView(Dataset &dataset)
    : m_dataset(dataset), m_filterText(dataset.filterText()), m_filtered(dataset.isFiltered()),
      m_searching(dataset.isSearching()), m_searchText(dataset.searchText()),
      m_searchFields(dataset.searchFields())
{
    if (m_searching)
        m_dataset.clearSearch();
    if (m_filtered)
        m_dataset.setFiltered(false);
}

WholeTableView::~WholeTableView()
{
    if (!m_dataset.isOpen())
        return;
    try {
        if (m_filtered)
            m_dataset.setFilter(m_filterText, true);
        if (m_searching)
            m_dataset.setSearch(m_searchText, m_searchFields);
    } catch (...) { // both were in force before; nothing to report from a destructor
    }
}

} // namespace vellora
