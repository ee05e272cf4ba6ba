// What every many-row change of the table tools does before its first row: the table is writable and
// settled, so that the change goes into its own transaction.
#pragma once

#include <QList>
#include <QString>

namespace vellora {

class Dataset;

// Throws Error when the table cannot be written (with the store's reason). Posts an open edit and
// writes the changes that were waiting (throwing the store's Error when they cannot be written), so
// that the bulk change that follows is alone among the pending changes: when its apply fails, taking
// it back (Dataset::cancelUpdates) takes back nothing else.
void beginBulkChange(Dataset &dataset);

// The whole table in the view while it lives: the dataset's filter (the categories) and its search are
// set aside, the current row staying current, and set again when it ends, whatever happened. Numbers
// and counts that a change gives rows come from every row of the table, not from what a search shows.
class WholeTableView
{
public:
    explicit WholeTableView(Dataset &dataset);
    ~WholeTableView();
    WholeTableView(const WholeTableView &) = delete;
    WholeTableView &operator=(const WholeTableView &) = delete;

private:
    Dataset &m_dataset;
    QString m_filterText;
    bool m_filtered = false;
    bool m_searching = false;
    QString m_searchText;
    QList<int> m_searchFields;
};

} // namespace vellora
