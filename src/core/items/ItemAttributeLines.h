// The rules that turn single fields of an item row into description lines, with the engine's field names.
#pragma once

#include "items/ItemRecord.h"
#include "settings/AppSettings.h"

#include <QString>
#include <QStringList>

namespace vellora {

// The names of the fields whose names depend on the engine; every other field has one name for all.
struct ItemFieldNames
{
    QString number; // Idx, or ClassID for Blue
    QString ac2;    // the upper ends of the ranges: AC2 ..., or ACMax ... for Blue
    QString mac2;
    QString dc2;
    QString mc2;
    QString sc2;
    QString color; // Color, or NameColor for Blue
    QString stock; // Stock; empty for Blue, whose items have no stock line
};

ItemFieldNames itemFieldNames(EngineType engine);

// The bonus fields of the tail, in order: Value0..Value19 (GOM, Blue); Element0..Element19 (GEE), up
// to Element23 for one-handed weapons (StdMode 5). Element0 stays as formed; elementLine renames it.
QStringList itemBonusFieldNames(EngineType engine, int stdMode);

// The rules, each writing its lines to `lines` (or giving a value text) from one row. A field the rule
// needs and the row lacks throws ItemFieldError, leaving the lines written so far.
class ItemAttributeLines
{
public:
    ItemAttributeLines(EngineType engine, const ItemRecord &item, QStringList &lines);

    const ItemFieldNames &names() const { return m_names; }
    EngineType engine() const { return m_engine; }

    // Value texts.
    QString duraText(int mode) const;
    QString useCountText() const;
    QString recoverKindText() const;

    // The kind line "物品类型：" + text.
    void kindLine(const QString &text);

    void triggerKindLines();
    void poisonKindLine();
    void gemKindLine();
    void expOrbLines();
    void attachedAttrLines(int stdMode);
    void hiddenAttrLine();
    void holyLines();
    void firstBonusLine();
    void jewelLine(int kind);
    void elementLine(const QString &name);
    void hpMpLines();
    void needLines();
    void rideLine();
    void angelLine();
    void duraLossLine();

private:
    QString text(const QString &name) const;
    qint32 number(const QString &name) const;
    void add(const QString &label, const QString &value);

    EngineType m_engine;
    ItemFieldNames m_names;
    const ItemRecord &m_item;
    QStringList &m_lines;
};

} // namespace vellora
