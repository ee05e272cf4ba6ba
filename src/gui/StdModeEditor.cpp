// The drop-down editor of the item StdMode column: the list of item kinds of a chosen list variant,
// searched by name and note, from which a kind code is picked or into which one is typed.
#include "StdModeEditor.h"

#include "common/Error.h"
#include "settings/AppSettings.h"
#include "settings/SettingsStore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vellora {

namespace {

const QString kVariantSetting = QStringLiteral("分类号下拉引擎类型");

} // namespace

StdModeEditor::StdModeEditor(QWidget *parent) : DropDownEditor(parent)
{
    setObjectName(QStringLiteral("DropDownForm2"));
    setWindowTitle(QStringLiteral("分类号"));
    resize(480, 460);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_frame = new QGroupBox(this);
    m_frame->setObjectName(QStringLiteral("GroupBox1"));
    auto *top = new QHBoxLayout(m_frame);
    auto *form = new QFormLayout;
    m_code = new QSpinBox(m_frame);
    m_code->setObjectName(QStringLiteral("SpinEdit1"));
    m_code->setRange(0, MaxCode);
    form->addRow(QStringLiteral("当前分类号:"), m_code);
    m_variant = new QComboBox(m_frame);
    m_variant->setObjectName(QStringLiteral("ComboBox1"));
    m_variant->addItems({QStringLiteral("Gom"), QStringLiteral("Gee"), QStringLiteral("LZ")});
    form->addRow(QStringLiteral("引擎类型:"), m_variant);
    m_search = new QLineEdit(m_frame);
    m_search->setObjectName(QStringLiteral("Edit1"));
    form->addRow(QStringLiteral("搜      索:"), m_search);
    top->addLayout(form, 1);
    auto *buttons = new QVBoxLayout;
    m_okButton = new QPushButton(QStringLiteral("确定"), m_frame);
    m_okButton->setObjectName(QStringLiteral("Button1"));
    m_okButton->setAutoDefault(true); // Enter on a focused button presses it; elsewhere it is OK
    m_cancelButton = new QPushButton(QStringLiteral("取消"), m_frame);
    m_cancelButton->setObjectName(QStringLiteral("Button2"));
    m_cancelButton->setAutoDefault(true);
    buttons->addWidget(m_okButton);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    top->addLayout(buttons);
    layout->addWidget(m_frame);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("NextGrid1"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderLabels({QStringLiteral("分类号"), QStringLiteral("类型"), QStringLiteral("备注")});
    m_list->headerItem()->setData(0, Qt::UserRole, QStringLiteral("FL1"));
    m_list->headerItem()->setData(1, Qt::UserRole, QStringLiteral("FL2"));
    m_list->headerItem()->setData(2, Qt::UserRole, QStringLiteral("FL3"));
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 60);
    m_list->setColumnWidth(1, 150);
    m_list->setColumnWidth(2, 230);
    m_list->installEventFilter(this);
    layout->addWidget(m_list, 1);

    connect(m_code, &QSpinBox::valueChanged, this, [this] {
        if (!m_filling)
            m_touched = true;
    });
    connect(m_variant, &QComboBox::currentIndexChanged, this, [this](int variant) {
        if (!m_filling)
            onVariantChosen(variant);
    });
    connect(m_search, &QLineEdit::textChanged, this, [this] { applySearch(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { chooseRow(item); });
    connect(m_okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

void StdModeEditor::open(const QVariant &value, const DropDownContext &context)
{
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    std::optional<qint64> opened;
    if (!text.isEmpty()) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        if (!ok)
            throw Error(QStringLiteral("分类号“%1”不是整数，不能用分类号下拉选择").arg(text));
        opened = number;
    }
    // The codes offered are those the field can take as well, so that OK never writes a value the
    // cell refuses; a value outside shows at the nearest end, and OK without a change writes nothing.
    ValueRange range = fieldRange(context.field, {0, MaxCode});
    if (range.isEmpty())
        range = {0, 0};

    m_settings = context.settings;
    int variant = 0;
    if (m_settings) {
        try {
            if (m_settings->valueStored(keys::mainKey, kVariantSetting))
                variant = m_settings->readInteger(keys::mainKey, kVariantSetting);
        } catch (const Error &) {
            variant = 0; // a value of another type: the first list
        }
    }
    if (variant < 0 || variant > 2)
        variant = 0;

    m_filling = true;
    m_frame->setTitle(context.rowValue ? context.rowValue(QStringLiteral("Name")).toString() : QString());
    m_code->setRange(int(range.min), int(range.max));
    m_code->setValue(int(qBound(range.min, opened.value_or(0), range.max)));
    m_variant->setCurrentIndex(variant);
    m_filling = false;
    m_opened = opened;
    m_touched = false;
    fillList();
    m_code->setFocus();
    m_code->selectAll();
}

void StdModeEditor::fillList()
{
    m_list->clear();
    const QList<ItemKind> kinds = readItemKinds(m_variant->currentIndex());
    QList<QTreeWidgetItem *> items;
    items.reserve(kinds.size());
    for (const ItemKind &kind : kinds) {
        auto *item = new QTreeWidgetItem({QString::number(kind.code), kind.name, kind.note});
        item->setData(0, Qt::UserRole, kind.code);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // The search text stays between openings and across variants, and so does its effect.
    applySearch();
}

void StdModeEditor::applySearch()
{
    const QString search = m_search->text();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = m_list->topLevelItem(i);
        ItemKind kind;
        kind.name = item->text(1);
        kind.note = item->text(2);
        item->setHidden(!itemKindMatches(kind, search));
    }
}

QList<int> StdModeEditor::shownCodes() const
{
    QList<int> codes;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        if (!item->isHidden())
            codes.append(item->data(0, Qt::UserRole).toInt());
    }
    return codes;
}

void StdModeEditor::onVariantChosen(int variant)
{
    if (m_settings)
        m_settings->writeInteger(keys::mainKey, kVariantSetting, variant);
    emit listVariantChosen(variant);
    try {
        fillList();
    } catch (const Error &) {
        // The lists are built in; a list that cannot be read leaves the list empty.
        m_list->clear();
    }
}

void StdModeEditor::chooseRow(QTreeWidgetItem *item)
{
    if (!item || item->isHidden())
        return;
    const int code = item->data(0, Qt::UserRole).toInt();
    if (code < m_code->minimum() || code > m_code->maximum())
        return; // a kind the field cannot hold: nothing to choose
    m_code->setValue(code);
    m_touched = true;
    accept();
}

bool StdModeEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a row of the list chooses it, as a double click does.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentItem() &&
            !m_list->currentItem()->isHidden()) {
            chooseRow(m_list->currentItem());
            return true;
        }
    }
    return DropDownEditor::eventFilter(watched, event);
}

QVariant StdModeEditor::result() const
{
    if (!m_touched)
        return {};
    const qint64 code = m_code->value();
    if (m_opened && *m_opened == code)
        return {};
    return int(code);
}

} // namespace vellora
