// The conversion dialog: the field structure of the three open tables, and adding a field to one of them.
#include "FieldStructureDialog.h"

#include "ConversionPage.h"
#include "database/Database.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Shows the fields of three tables as lists whose rows can be dragged, next to a form for a new
// field and a tab for the conversion page. Rows flow from the database into one item model per
// table; dragging and editing change those models and nothing else. Applying an order reads the
// names back from the model and passes them to a callback, and adding a field passes the form's
// values to another, so the writing is left to the callbacks. The conversion tab stays empty and
// the order button disabled until setConversion is called.
enum Column
{
    // These numbers must match the order of the header labels in the constructor and of the items
    // appended in refillLists, because rows() reads cells by them.
    SelectColumn,
    NameColumn,
    TypeColumn,
    LengthColumn
};

// The type column is edited by choosing one of the four type words.
class TypeWordDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *box = new QComboBox(parent);
        box->addItems(newFieldTypeWords());
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        // findText gives -1 for a word that is not in the list; qMax turns that into 0, so the
        // editor opens on the first word, and committing it replaces the unknown word in the cell.
        box->setCurrentIndex(qMax(0, box->findText(index.data().toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }
};

} // namespace

// Builds the controls without loading rows; the lists are first filled when the dialog is shown or
// when the database signals that it opened or closed. The addField callback gets the table number
// and the field, and returns true when the field was added.
FieldStructureDialog::FieldStructureDialog(Database &database,
                                           std::function<bool(int, const NewField &)> addField,
                                           QWidget *parent)
    : QDialog(parent), m_database(database), m_addField(std::move(addField))
{
    setObjectName(QStringLiteral("Form8"));
    setWindowTitle(
        QStringLiteral("数据库转换（调整字段位置，请鼠标左键选中需要调整的字段，上下拖拽至指定位置松开即可，"
                       "如是增加功能需点击转换）"));
    auto *outer = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    m_tabs = tabs;
    tabs->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(tabs);

    auto *fieldsTab = new QWidget;
    auto *row = new QHBoxLayout(fieldsTab);
    tabs->addTab(fieldsTab, QStringLiteral("字段增删"));
    m_conversionTab = new QWidget;
    m_conversionTab->setObjectName(QStringLiteral("TabSheet2"));
    // The layout installs itself on the tab, so no pointer is kept; setConversion reaches it
    // through layout().
    new QVBoxLayout(m_conversionTab);
    tabs->addTab(m_conversionTab, QStringLiteral("数据库转换"));

    // Left: one field list per table.
    m_pages = new QTabWidget(fieldsTab);
    m_pages->setObjectName(QStringLiteral("PageControl5"));
    const QString pageNames[3] = {QStringLiteral("物品"), QStringLiteral("怪物"), QStringLiteral("技能")};
    // The same number, 0 to 2, selects the page, the model, the view, the radio button and the
    // database table, so their order must stay the same everywhere.
    for (int table = 0; table < 3; ++table) {
        auto *model = new QStandardItemModel(0, 4, this);
        model->setHorizontalHeaderLabels({QStringLiteral("选择"), QStringLiteral("字段名"),
                                          QStringLiteral("字段类型"), QStringLiteral("字段长度")});
        auto *view = new QTableView;
        view->setObjectName(QStringLiteral("NextGrid%1").arg(table + 1));
        view->setModel(model);
        // A view does not take ownership of its delegate, so the view is given as its parent to
        // have it deleted along with it.
        view->setItemDelegateForColumn(TypeColumn, new TypeWordDelegate(view));
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // Rows are dragged up and down to reorder them; columns stay where they are.
        view->setDragEnabled(true);
        view->setAcceptDrops(true);
        view->setDropIndicatorShown(true);
        view->setDragDropMode(QAbstractItemView::InternalMove);
        // With overwriting off, a drop inserts the row between others instead of replacing cells.
        // It works together with the drop flag that refillLists removes from each item.
        view->setDragDropOverwriteMode(false);
        view->setDefaultDropAction(Qt::MoveAction);
        view->horizontalHeader()->setSectionsMovable(false);
        view->horizontalHeader()->setStretchLastSection(true);
        view->verticalHeader()->hide();
        m_pages->addTab(view, pageNames[table]);
        m_lists[table] = model;
        m_views[table] = view;
    }
    row->addWidget(m_pages, 1);

    // Right: the form for a new field.
    auto *settings = new QGroupBox(QStringLiteral("设置"), fieldsTab);
    auto *settingsColumn = new QVBoxLayout(settings);
    auto *addGroup = new QGroupBox(QStringLiteral("添加字段（仅可操作当前已打开的数据库）"), settings);
    auto *form = new QVBoxLayout(addGroup);
    auto *radios = new QHBoxLayout;
    for (int table = 0; table < 3; ++table) {
        auto *button = new QRadioButton(pageNames[table], addGroup);
        button->setObjectName(QStringLiteral("ZS_R%1").arg(table + 1));
        radios->addWidget(button);
        m_tableButtons[table] = button;
        // Radio buttons and pages follow each other. Choosing the third button switches to page 2,
        // whose change signal checks button 2 again; it is already checked, so no further signal
        // comes and the exchange ends.
        connect(button, &QRadioButton::toggled, this, [this, table](bool on) {
            if (on)
                m_pages->setCurrentIndex(table);
        });
    }
    m_tableButtons[0]->setChecked(true);
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        // The page number is -1 when a tab widget has no current page, hence the range check
        // before indexing.
        if (page >= 0 && page < 3)
            m_tableButtons[page]->setChecked(true);
    });
    form->addLayout(radios);
    auto labelled = [&](const QString &text, QWidget *field) {
        auto *line = new QHBoxLayout;
        line->addWidget(new QLabel(text, addGroup));
        line->addWidget(field, 1);
        form->addLayout(line);
    };
    m_nameEdit = new QLineEdit(addGroup);
    m_nameEdit->setObjectName(QStringLiteral("FieldEdit1"));
    m_nameEdit->setPlaceholderText(QStringLiteral("请输入一个不重复的字段名"));
    labelled(QStringLiteral("字段名称："), m_nameEdit);
    m_typeChoice = new QComboBox(addGroup);
    m_typeChoice->setObjectName(QStringLiteral("FieldComboBox1"));
    m_typeChoice->addItems(newFieldTypeWords());
    m_typeChoice->setCurrentIndex(0);
    labelled(QStringLiteral("字段类型："), m_typeChoice);
    m_lengthBox = new QSpinBox(addGroup);
    m_lengthBox->setObjectName(QStringLiteral("FieldSpinEdit1"));
    m_lengthBox->setRange(1, 255);
    m_lengthBox->setValue(1);
    labelled(QStringLiteral("长度："), m_lengthBox);
    auto *buttons = new QHBoxLayout;
    m_refillButton = new QPushButton(QStringLiteral("重获字段"), addGroup);
    m_refillButton->setObjectName(QStringLiteral("RefButton1"));
    m_addButton = new QPushButton(QStringLiteral("添加"), addGroup);
    m_addButton->setObjectName(QStringLiteral("IntButton1"));
    buttons->addWidget(m_refillButton);
    buttons->addWidget(m_addButton);
    form->addLayout(buttons);
    settingsColumn->addWidget(addGroup);
    // The order the rows were dragged into, written to the open table.
    m_applyOrderButton = new QPushButton(QStringLiteral("应用字段顺序"), settings);
    m_applyOrderButton->setObjectName(QStringLiteral("ApplyOrderButton"));
    m_applyOrderButton->setToolTip(QStringLiteral("按左侧列表中拖拽后的顺序改写当前页的数据表（先备份）"));
    m_applyOrderButton->setEnabled(false);
    settingsColumn->addWidget(m_applyOrderButton);
    auto *note = new QLabel(QStringLiteral("类型说明：以下类型仅为方便理解，并非标准数据类型释义\n\n"
                                           "字符型：可保存数字、英文、汉字、特殊字符\n"
                                           "浮点型：范围：-4294967295~4294967295\n"
                                           "长整型：范围：-2147483648~2147483647\n"
                                           "短整型：范围：-32768~32767"),
                            settings);
    note->setObjectName(QStringLiteral("TypeNote"));
    // palette() returns a copy, so the changed colour takes effect only once it is set back on the
    // label.
    QPalette blue = note->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    note->setPalette(blue);
    settingsColumn->addWidget(note);
    settingsColumn->addStretch(1);
    row->addWidget(settings);

    connect(m_refillButton, &QPushButton::clicked, this, &FieldStructureDialog::refillLists);
    connect(m_addButton, &QPushButton::clicked, this, &FieldStructureDialog::onAdd);
    connect(m_applyOrderButton, &QPushButton::clicked, this, &FieldStructureDialog::onApplyOrder);
    // The lists follow the database: a switch of folder or mode, or a field added, shows the new tables.
    connect(&m_database, &Database::opened, this, &FieldStructureDialog::refillLists);
    connect(&m_database, &Database::closed, this, &FieldStructureDialog::refillLists);
    // Takes the larger value in each direction: a hint of 700 by 600 gives 860 by 600.
    setFixedSize(sizeHint().expandedTo(QSize(860, 520)));
}

// May be called again: the callback is replaced each time, while the page and its connections are
// made once, so signals are not connected twice and the page keeps the first prompter.
void FieldStructureDialog::setConversion(Prompter &prompter, std::function<bool(int, const QStringList &)> applyOrder)
{
    m_applyOrder = std::move(applyOrder);
    // An empty std::function converts to false, which leaves the button disabled.
    m_applyOrderButton->setEnabled(bool(m_applyOrder));
    if (!m_conversion) {
        m_conversion = new ConversionPage(prompter, m_conversionTab);
        m_conversionTab->layout()->addWidget(m_conversion);
        // The page shows the database open now: when it is looked at, and whenever the window opens or
        // closes a database (another folder, another connection mode, the converted database).
        connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
            if (m_tabs->widget(index) == m_conversionTab)
                m_conversion->refresh();
        });
        connect(&m_database, &Database::opened, m_conversion, &ConversionPage::refresh);
        connect(&m_database, &Database::closed, m_conversion, &ConversionPage::refresh);
        // Adding the page can raise the size hint; expanding to the current size lets the dialog
        // grow but not shrink.
        setFixedSize(sizeHint().expandedTo(size()));
    }
}

void FieldStructureDialog::closeEvent(QCloseEvent *event)
{
    if (m_conversion && m_conversion->isRunning()) {
        event->ignore(); // a conversion runs: it finishes first
        return;
    }
    QDialog::closeEvent(event);
}

// Escape comes here without a close event, so the check in closeEvent alone would not keep the
// dialog open during a conversion.
void FieldStructureDialog::reject()
{
    if (m_conversion && m_conversion->isRunning())
        return;
    QDialog::reject();
}

// Takes the names of the current page from top to bottom as they now stand in the list. A table
// that is not open has no rows, so its empty order ends the call before the callback.
void FieldStructureDialog::onApplyOrder()
{
    const int table = m_pages->currentIndex();
    QStringList order;
    for (const FieldStructureRow &row : rows(table))
        order.append(row.name);
    if (!m_applyOrder || order.isEmpty())
        return;
    // Disabled during the callback, so that a second click cannot start another run if the
    // callback processes events.
    m_applyOrderButton->setEnabled(false);
    m_applyOrder(table, order);
    m_applyOrderButton->setEnabled(true);
}

bool FieldStructureDialog::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    // A fixed size, but never smaller than its pages need: the conversion page grows when it names its
    // source and backup, and a dialog smaller than that squeezed its table list to a sliver.
    if (event->type() == QEvent::LayoutRequest) {
        // Grows only the direction that is too small: at 860 by 520 with a minimum of 800 by 600,
        // the dialog becomes 860 by 600. When nothing has to grow, the size is left alone.
        const QSize wanted = size().expandedTo(minimumSizeHint());
        if (wanted != size())
            setFixedSize(wanted);
    }
    return handled;
}

void FieldStructureDialog::showEvent(QShowEvent *event)
{
    // refillLists sets the flag itself, so a fill caused by a database signal before the first
    // show counts too. Later shows keep the rows as they are, including an order that was dragged
    // but not applied.
    if (!m_filledOnce)
        refillLists();
    // Shown again on the conversion tab: no tab change refreshes it, so the page does it here.
    if (m_conversion && m_tabs->currentWidget() == m_conversionTab)
        m_conversion->refresh();
    QDialog::showEvent(event);
}

// Rebuilds the three lists from the database, which discards ticks, cell edits and any dragged
// order not yet applied. A table that is not open is left with an empty list.
void FieldStructureDialog::refillLists()
{
    m_filledOnce = true;
    for (int table = 0; table < 3; ++table) {
        QStandardItemModel *model = m_lists[table];
        // Removing the rows deletes their items but keeps the columns and header labels, which
        // clear() would drop.
        model->removeRows(0, model->rowCount());
        const Dataset &dataset = m_database.table(table);
        if (!dataset.isOpen())
            continue;
        for (const FieldStructureRow &field : fieldStructure(dataset)) {
            auto *select = new QStandardItem;
            select->setCheckable(true);
            select->setCheckState(Qt::Unchecked);
            auto *name = new QStandardItem(field.name);
            auto *type = new QStandardItem(field.typeWord);
            auto *length = new QStandardItem(QString::number(field.length));
            for (QStandardItem *item : {select, name, type, length}) {
                // Dropping between rows moves a row; dropping onto a cell would overwrite it.
                item->setFlags(item->flags() & ~Qt::ItemIsDropEnabled);
            }
            // Stops text editing in the tick column; the check box still works, since being
            // checkable is a separate flag.
            select->setEditable(false);
            // The model takes ownership of the four items, and their order here must be that of
            // the Column values.
            model->appendRow({select, name, type, length});
        }
        m_views[table]->resizeColumnsToContents();
    }
}

// The buttons share one parent and so exclude each other; at most one matches, and 0 is the
// fallback.
int FieldStructureDialog::chosenTable() const
{
    for (int table = 0; table < 3; ++table) {
        if (m_tableButtons[table]->isChecked())
            return table;
    }
    return 0;
}

// Numbers outside 0 to 2 are ignored. Checking the button also turns the list to that table
// through the toggled connection.
void FieldStructureDialog::chooseTable(int table)
{
    if (table >= 0 && table < 3)
        m_tableButtons[table]->setChecked(true);
}

// Returns the list as it stands on screen, with drags and edits, not the stored structure. The
// table must be 0 to 2, as it is used as an index unchecked; a length that is not a number becomes
// 0.
QList<FieldStructureRow> FieldStructureDialog::rows(int table) const
{
    QList<FieldStructureRow> out;
    const QStandardItemModel *model = m_lists[table];
    for (int r = 0; r < model->rowCount(); ++r)
        out.append({model->item(r, NameColumn)->text(), model->item(r, TypeColumn)->text(),
                    model->item(r, LengthColumn)->text().toInt()});
    return out;
}

void FieldStructureDialog::onAdd()
{
    NewField field;
    field.name = m_nameEdit->text().trimmed();
    field.typeWord = m_typeChoice->currentText();
    field.length = m_lengthBox->value();
    m_addButton->setEnabled(false);
    // Without a callback the && stops early and counts as not added. The name is cleared only on
    // success, so after a refusal it can be corrected and tried again.
    const bool added = m_addField && m_addField(chosenTable(), field);
    m_addButton->setEnabled(true);
    if (added)
        m_nameEdit->clear();
}

} // namespace vellora
