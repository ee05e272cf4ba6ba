// The binary form of the change journal's entries and statuses, as their writing and reading both know it.
#pragma once

#include <QtGlobal>

namespace vellora {

namespace journal {

constexpr char kEntryMagic[4] = {'V', 'J', 'E', '1'};
constexpr char kStatusMagic[4] = {'V', 'J', 'S', '1'};

// Values are tagged; integers are zigzag varints, so that the common small numbers take a byte or two
// and the journal of a many-row change stays near the size of the rows themselves.
enum Tag : quint8
{
    TagNull = 0,
    TagInt = 1,
    TagDouble = 2,
    TagText = 3,
    TagBytes = 4,
    TagFalse = 5,
    TagTrue = 6,
    TagDate = 7,
    TagTime = 8,
    TagDateTime = 9
};

// A row's flags: it has values before (1), after (2); its values before are a packed row (4), as the
// change kept them, instead of tagged values.
constexpr quint8 kPackedBefore = 4;

// A structure entry's fields before and after travel where a file entry keeps its first file's bytes
// before: readers that know no structure pass over those bytes, and an entry without them (a
// conversion, or one written before structures were kept) keeps the slot empty.
constexpr quint8 kStructureVersion = 1;

enum FieldFlag : quint8
{
    FieldRowKey = 1,
    FieldKeyAlias = 2,
    FieldLowestIsNull = 4
};

} // namespace journal

} // namespace vellora
