// The conversion dialog: the field structure of the three open tables, and adding a field to one of them.
#pragma once

#include "database/FieldStructure.h"

#include <array>
#include <functional>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QCloseEvent;

namespace vellora {

class ConversionPage;
class Database;
class Prompter;

class FieldStructureDialog : public QDialog
{
    Q_OBJECT
public:
    // `addField` adds the field to the table (0 items, 1 monsters, 2 skills) and reopens the database;
    // false when it did not happen (the user was told why).
    FieldStructureDialog(Database &database, std::function<bool(int table, const NewField &)> addField,
                         QWidget *parent = nullptr);

    // The tab "数据库转换" and "应用字段顺序": `applyOrder` writes the table (0, 1, 2) with its fields in the
    // order given and reopens the database; false when it did not happen (the user was told why).
    void setConversion(Prompter &prompter, std::function<bool(int table, const QStringList &order)> applyOrder);
    ConversionPage *conversionPage() const { return m_conversion; }
    QPushButton *applyOrderButton() const { return m_applyOrderButton; }
    QTabWidget *tabs() const { return m_tabs; }

    // Fills the three lists from the open tables, dropping any reordering or edits made in them.
    void refillLists();
    // The chosen table: the checked radio button, always the page shown.
    int chosenTable() const;
    void chooseTable(int table);

    QStandardItemModel *list(int table) const { return m_lists[table]; }
    QTableView *listView(int table) const { return m_views[table]; }
    QTabWidget *pages() const { return m_pages; }
    QRadioButton *tableButton(int table) const { return m_tableButtons[table]; }
    QLineEdit *nameEdit() const { return m_nameEdit; }
    QComboBox *typeChoice() const { return m_typeChoice; }
    QSpinBox *lengthBox() const { return m_lengthBox; }
    QPushButton *refillButton() const { return m_refillButton; }
    QPushButton *addButton() const { return m_addButton; }
    // The rows of a list as they stand: name, type word, length.
    QList<FieldStructureRow> rows(int table) const;

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void onAdd();
    void onApplyOrder();

    Database &m_database;
    std::function<bool(int, const NewField &)> m_addField;
    bool m_filledOnce = false;
    QTabWidget *m_pages = nullptr;
    std::array<QStandardItemModel *, 3> m_lists{};
    std::array<QTableView *, 3> m_views{};
    std::array<QRadioButton *, 3> m_tableButtons{};
    QLineEdit *m_nameEdit = nullptr;
    QComboBox *m_typeChoice = nullptr;
    QSpinBox *m_lengthBox = nullptr;
    QPushButton *m_refillButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_applyOrderButton = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_conversionTab = nullptr;
    ConversionPage *m_conversion = nullptr;
    std::function<bool(int, const QStringList &)> m_applyOrder;
};

} // namespace vellora
