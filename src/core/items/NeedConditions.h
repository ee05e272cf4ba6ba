// An item's use condition: the condition kinds (Need), their plain reading, and the value NeedLevel with
// the kinds that pack two parts into it as high × 65536 + low.
#pragma once

#include "items/EditorRanges.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vellora {

struct NeedCondition
{
    int code = 0;
    QString text;
};

// The condition kinds of the NEED resource, in its order. Throws Error when the resource is missing.
QList<NeedCondition> needConditions();

// The values both condition editors offer before the field narrows them: 0 to 2147483647.
ValueRange needValueRange();

// Item kind 49 (聚灵珠) with AniCount 0 (元宝) or 1 (金币) keeps the amount it asks for in Need itself;
// Need is then no condition kind and NeedLevel holds nothing packed.
bool needHoldsAmount(qint64 stdMode, qint64 aniCount);
// "提取经验需要元宝:" or "提取经验需要金币:" for such an item.
QString amountLabel(qint64 aniCount);

// The reading of a condition: a lead text, a value and a unit (empty where the kind has none).
struct NeedReading
{
    QString lead;
    QString value;
    QString unit;
};

// How the condition of a row reads. `stdMode` and `aniCount` are the row's (-1 when unknown);
// `needText` and `needLevelText` the cells' texts.
NeedReading needReading(qint64 need, const QString &needText, const QString &needLevelText, qint64 stdMode,
                        qint64 aniCount);

// The two parts of a packed NeedLevel: low is the value modulo 65536 with the value's sign, high the
// rest divided by 65536.
struct NeedLevelParts
{
    qint64 high = 0;
    qint64 low = 0;
};
NeedLevelParts unpackNeedLevel(qint64 value);

enum class NeedPart
{
    High,
    Low,
    Job, // the low part as a job index: 0 战士, 1 法师, 2 道士
};

struct NeedLevelRow
{
    QString label;
    NeedPart part = NeedPart::High;
};

// How the NeedLevel editor lays out a condition kind: the label of the value row, the part rows of a
// packed kind (row 2 and row 3), and the arrow step of the value (0 where it needs no change).
struct NeedLevelLayout
{
    QString valueLabel;
    QList<NeedLevelRow> parts;
    int step = 1;

    bool packed() const { return !parts.isEmpty(); }
};

// The layout for the kind `need`, or for an item that keeps its amount in Need (needHoldsAmount):
// then one plain row.
NeedLevelLayout needLevelLayout(qint64 need, bool amountInNeed = false);

// "战士", "法师", "道士".
QStringList jobNames();

// The NeedLevel of a packed kind from its parts: high × 65536 + low. Throws Error naming the part
// when a part is outside what the editor offers (low 0 to 65535, a job 0 to 2, high from 0) or the
// result outside `range`, and when the kind packs nothing.
qint64 composeNeedLevel(qint64 need, qint64 high, qint64 low, const ValueRange &range = needValueRange());

// The text of a part row's value: the number, or the job's name for a job index 0 to 2.
QString needPartText(NeedPart part, qint64 value);

} // namespace vellora
