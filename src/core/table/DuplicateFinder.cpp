// The duplicate finder: the filter text that narrows a table to the rows taking part in a duplicate.
#include "table/DuplicateFinder.h"

#include "common/Error.h"
#include "dataset/Dataset.h"

#include <deque>
#include <optional>
#include <QHash>
#include <QStringList>

namespace vellora {

namespace {

// What a choice looks at: the field the terms name, the key that makes a duplicate, and which rows
// may have a key at all.
struct ChoiceSpec
{
    QString termField;     // the field each term names, spelled as the filter shows it
    QStringList keyFields; // Walk: the one key field; Grouping: the fields grouped by
    enum class Rows
    {
        All,
        CustomMonsters, // Race = 156 and RaceImg = 156
        CustomSkills    // Walk: MagID > 200, Effect > 200, MagID = Effect; Grouping: MagID > 200
    } rows = Rows::All;
};

ChoiceSpec specFor(int table, int choice, DuplicateShape shape)
{
    const bool walk = shape == DuplicateShape::Walk;
    switch (table * 2 + choice) {
    case 0: // items, names
        return {QStringLiteral("Name"), {QStringLiteral("Name")}, ChoiceSpec::Rows::All};
    case 2: // monsters, names
        return {QStringLiteral("Name"), {QStringLiteral("Name")}, ChoiceSpec::Rows::All};
    case 3: // custom monsters: the terms name the monsters in the walk and the look in the grouping
        if (walk)
            return {QStringLiteral("Name"), {QStringLiteral("Appr")}, ChoiceSpec::Rows::CustomMonsters};
        return {QStringLiteral("Appr"),
                {QStringLiteral("Race"), QStringLiteral("Raceimg"), QStringLiteral("Appr")},
                ChoiceSpec::Rows::CustomMonsters};
    case 4: // skills, names
        return {QStringLiteral("MagName"), {QStringLiteral("MagName")}, ChoiceSpec::Rows::All};
    case 5: // custom skills
        if (walk)
            return {QStringLiteral("MagID"), {QStringLiteral("MagID")}, ChoiceSpec::Rows::CustomSkills};
        return {QStringLiteral("MagID"),
                {QStringLiteral("MagID"), QStringLiteral("Effect")},
                ChoiceSpec::Rows::CustomSkills};
    default:
        throw Error(QStringLiteral("没有这种重复查找：表 %1，选项 %2").arg(table).arg(choice));
    }
}

std::optional<double> numberIn(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

DuplicateShape duplicateShapeFor(int connectionMode)
{
    return connectionMode == 0 ? DuplicateShape::Walk : DuplicateShape::Grouping;
}

int duplicateChoiceCount(int table)
{
    return table == 0 ? 1 : table == 1 || table == 2 ? 2 : 0;
}

QString quotedFilterValue(const QString &value)
{
    return u'\'' + QString(value).replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString duplicateFilterText(const Dataset &dataset, int table, int choice, DuplicateShape shape)
{
    if (choice < 0 || choice >= duplicateChoiceCount(table))
        throw Error(QStringLiteral("没有这种重复查找：表 %1，选项 %2").arg(table).arg(choice));
    const ChoiceSpec spec = specFor(table, choice, shape);
    const int termField = dataset.requireField(spec.termField);
    QList<int> keyFields;
    for (const QString &name : spec.keyFields)
        keyFields << dataset.requireField(name);
    int race = -1, raceImg = -1, magId = -1, effect = -1;
    if (spec.rows == ChoiceSpec::Rows::CustomMonsters) {
        race = dataset.requireField(QStringLiteral("Race"));
        raceImg = dataset.requireField(QStringLiteral("RaceImg"));
    } else if (spec.rows == ChoiceSpec::Rows::CustomSkills) {
        magId = dataset.requireField(QStringLiteral("MagID"));
        effect = dataset.requireField(QStringLiteral("Effect"));
    }

    const int rows = dataset.unfilteredCount();
    auto considered = [&](int row) {
        switch (spec.rows) {
        case ChoiceSpec::Rows::All:
            return true;
        case ChoiceSpec::Rows::CustomMonsters: {
            const auto a = numberIn(dataset.unfilteredText(row, race));
            const auto b = numberIn(dataset.unfilteredText(row, raceImg));
            return a && b && *a == 156 && *b == 156;
        }
        case ChoiceSpec::Rows::CustomSkills: {
            const auto id = numberIn(dataset.unfilteredText(row, magId));
            if (!id || *id <= 200)
                return false;
            if (shape == DuplicateShape::Grouping)
                return true;
            const auto e = numberIn(dataset.unfilteredText(row, effect));
            return e && *e > 200 && *e == *id;
        }
        }
        return false;
    };

    // Cell texts as views: into the column where it keeps text, else into copies kept here, so that
    // a table of a hundred thousand names costs no copy per row.
    std::deque<QString> kept;
    auto cell = [&](int row, int field, bool *isNull = nullptr) -> QStringView {
        QStringView view;
        QString scratch;
        const bool has = dataset.unfilteredTextView(row, field, view, scratch);
        if (isNull)
            *isNull = !has;
        if (!has)
            return {};
        if (!scratch.isEmpty() && view.data() == scratch.constData()) {
            kept.push_back(std::move(scratch));
            return kept.back();
        }
        return view;
    };

    // The text is written in one piece: a term per duplicate may mean a hundred thousand terms.
    QString text;
    auto addTerm = [&](QStringView value) {
        if (!text.isEmpty())
            text += QStringLiteral(" or ");
        text += spec.termField;
        text += QStringLiteral("='");
        if (value.contains(u'\''))
            text += value.toString().replace(u'\'', QStringLiteral("''"));
        else
            text += value;
        text += u'\'';
    };

    if (shape == DuplicateShape::Walk) {
        // One pass; the first row of each key keeps its place. Items repeat the key itself, the other
        // tables the first row's term value and then this row's. A null or empty key is no key.
        QHash<QStringView, int> firstSeen;

        const int keyField = keyFields.front();
        for (int row = 0; row < rows; ++row) {
            if (!considered(row))
                continue;
            const QStringView key = cell(row, keyField);
            const auto seen = firstSeen.constFind(key);
            if (seen != firstSeen.cend()) {
                if (table == 0) {
                    addTerm(key);
                } else {
                    addTerm(cell(seen.value(), termField));
                    addTerm(cell(row, termField));
                }
            } else if (!key.isEmpty()) {
                firstSeen.insert(key, row);
            }
        }
        return text;
    }

    // Grouping: count each group, then one term per group met more than once, in the order of its
    // first row. A group with a null in it is no group.
    struct Group
    {
        int count = 0;
        int firstRow = -1;
    };
    QHash<QStringView, Group> groups;

    std::vector<QStringView> order;
    for (int row = 0; row < rows; ++row) {
        if (!considered(row))
            continue;
        QStringView key;
        bool isNull = false;
        if (keyFields.size() == 1) {
            key = cell(row, keyFields.front(), &isNull);
        } else {
            QString joined;
            for (int field : keyFields) {
                joined += cell(row, field, &isNull);
                if (isNull)
                    break;
                joined += QChar(0x1f);
            }
            if (!isNull) {
                kept.push_back(std::move(joined));
                key = kept.back();
            }
        }
        if (isNull)
            continue;
        Group &group = groups[key];
        if (group.count++ == 0) {
            group.firstRow = row;
            order.push_back(key);
        }
    }
    for (QStringView key : order) {
        const Group &group = groups.value(key);
        if (group.count > 1)
            addTerm(cell(group.firstRow, termField));
    }
    return text;
}

} // namespace vellora
