// What every many-row change of the table tools does before its first row: the table is writable and
// settled, so that the change goes into its own transaction.
#pragma once

namespace vellora {

class Dataset;

// Throws Error when the table cannot be written (with the store's reason). Posts an open edit and
// writes the changes that were waiting (throwing the store's Error when they cannot be written), so
// that the bulk change that follows is alone among the pending changes: when its apply fails, taking
// it back (Dataset::cancelUpdates) takes back nothing else.
void beginBulkChange(Dataset &dataset);

} // namespace vellora
