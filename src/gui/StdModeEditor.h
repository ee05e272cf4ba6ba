// The drop-down editor of the item StdMode column: the list of item kinds of a chosen list variant,
// searched by name and note, from which a kind code is picked or into which one is typed.
#pragma once

#include "DropDownEditor.h"
#include "items/ItemKinds.h"

#include <optional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace vellora {

class StdModeEditor : public DropDownEditor
{
    Q_OBJECT
public:
    // The codes the editor offers, before the field's own range narrows them.
    static constexpr int MaxCode = 9999999;

    explicit StdModeEditor(QWidget *parent = nullptr);

    // An empty cell opens on 0; text that is no whole number refuses to open.
    void open(const QVariant &value, const DropDownContext &context) override;
    // The code in the spin box; nothing when the user changed nothing or it is the cell's own value.
    QVariant result() const override;

    QSpinBox *codeBox() const { return m_code; }
    QComboBox *variantBox() const { return m_variant; }
    QLineEdit *searchBox() const { return m_search; }
    QTreeWidget *list() const { return m_list; }
    QGroupBox *nameFrame() const { return m_frame; }
    // The codes of the rows the list shows now, top to bottom.
    QList<int> shownCodes() const;

signals:
    // The user chose another list variant; it is stored already.
    void listVariantChosen(int variant);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillList();
    void applySearch();
    void onVariantChosen(int variant);
    void chooseRow(QTreeWidgetItem *item);

    QGroupBox *m_frame;
    QSpinBox *m_code;
    QComboBox *m_variant;
    QLineEdit *m_search;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    QTreeWidget *m_list;
    SettingsStore *m_settings = nullptr;
    std::optional<qint64> m_opened; // the cell's value at opening; none for an empty cell
    bool m_touched = false;         // the user changed the code since the opening
    bool m_filling = false;
};

} // namespace vellora
