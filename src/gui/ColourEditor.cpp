// The drop-down editor of the item Color column: the 256-entry palette with a preview of the item's
// name in the chosen colour.
#include "ColourEditor.h"

#include "common/Error.h"
#include "items/Palette.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellora {

namespace {

// Shows the palette as a grid, lets the user pick an entry with the mouse and hands the pick back
// as the cell's new value. ColourPalette maps between indices and pixels with cellRect() and
// indexAt(), and holds the selected index, -1 for none. ColourEditor adds the preview strip and
// the buttons: open() must run first to load the current value, a click reaches preview() through
// cellClicked, and a double click also accepts. result() then compares the selection with the
// index remembered by open(), so an unchanged choice yields no value.
QColor colourOf(int index)
{
    const quint32 rgb = paletteColour(index);
    // The entry is packed as 0xRRGGBB: 0xFF8000 gives red 255, green 128, blue 0.
    return QColor(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff));
}

} // namespace

ColourPalette::ColourPalette(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sColorsPanel1"));
    setFixedSize(sizeHint());
    // The cells past the palette's end lie under a disabled box: they are there, and nothing there
    // can be chosen.
    auto *cover = new QWidget(this);
    cover->setObjectName(QStringLiteral("UnusedCellsCover"));
    // Indices start at 0, so kPaletteSize itself is the first cell without a colour.
    const QRect first = cellRect(kPaletteSize);
    const QRect last = cellRect(Columns * Rows - 1);
    cover->setGeometry(first.united(last));
    cover->setEnabled(false);
    // Clicks pass through the cover to the palette, where indexAt() turns them down because the
    // index is not a palette index.
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ColourPalette::sizeHint() const
{
    // The last column and row have no gap after them, so one gap is taken off each way.
    return {Columns * (CellSize + Gap) - Gap, Rows * (CellSize + Gap) - Gap};
}

QRect ColourPalette::cellRect(int index)
{
    const int column = index % Columns;
    const int row = index / Columns;
    return {column * (CellSize + Gap), row * (CellSize + Gap), CellSize, CellSize};
}

// The inverse of cellRect(): gives the palette index under a point, or -1 outside the grid, in a
// gap between cells or on a cell past the palette's end.
int ColourPalette::indexAt(const QPoint &point)
{
    // Integer division rounds toward zero, so a slightly negative coordinate would otherwise count
    // as column or row 0.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / (CellSize + Gap);
    const int row = point.y() / (CellSize + Gap);
    if (column >= Columns || row >= Rows)
        return -1;
    const int index = row * Columns + column;
    // The division above counts the gap after a cell as part of it; testing the cell's own
    // rectangle excludes that strip.
    if (!cellRect(index).contains(point) || !isPaletteIndex(index))
        return -1;
    return index;
}

void ColourPalette::setSelectedIndex(int index)
{
    // Any index outside the palette is stored as -1, so m_selected can be used for painting and as
    // a result without further range checks. No signal is sent from here; the mouse handlers emit
    // their own.
    const int selected = isPaletteIndex(index) ? index : -1;
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ColourPalette::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int index = 0; index < Columns * Rows; ++index) {
        const QRect cell = cellRect(index);
        painter.fillRect(cell, isPaletteIndex(index) ? colourOf(index) : QColor(Qt::black));
        painter.setPen(QColor(128, 128, 128));
        // A one-pixel outline drawn with drawRect() reaches one pixel past the rectangle's width
        // and height, so it is shrunk to stay inside the cell.
        painter.drawRect(cell.adjusted(0, 0, -1, -1));
    }
    // Drawn after the whole grid, because the frame extends beyond its cell and neighbours painted
    // later would cover it.
    if (m_selected >= 0) {
        // A frame around the chosen cell, in two tones so that it shows on dark and light cells alike.
        const QRect cell = cellRect(m_selected);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(cell.adjusted(-2, -2, 1, 1));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(cell.adjusted(-4, -4, 3, 3));
    }
}

void ColourPalette::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    setSelectedIndex(index);
    emit cellClicked(index);
}

// Qt delivers an ordinary press before the double click, so cellClicked has already been emitted
// for the first click when this runs.
void ColourPalette::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = indexAt(event->position().toPoint());
    if (index < 0)
        return;
    setSelectedIndex(index);
    emit cellDoubleClicked(index);
}

ColourEditor::ColourEditor(QWidget *parent) : DropDownEditor(parent)
{
    setObjectName(QStringLiteral("DropDownForm1"));
    setWindowTitle(QStringLiteral("颜色"));
    setFixedSize(863, 480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->setSpacing(8);
    m_palette = new ColourPalette(this);
    layout->addWidget(m_palette, 0, Qt::AlignHCenter);

    auto *strip = new QGroupBox(
        QStringLiteral("颜色预览 （单击可以预览字体颜色，双击为直接选择该颜色为最终颜色）"), this);
    strip->setObjectName(QStringLiteral("PreviewBox"));
    auto *row = new QHBoxLayout(strip);
    row->addWidget(new QLabel(QStringLiteral("物品名称："), strip));
    m_nameLabel = new QLabel(strip);
    m_nameLabel->setObjectName(QStringLiteral("ItemNameLabel"));
    m_nameLabel->setMinimumWidth(260);
    QFont nameFont = m_nameLabel->font();
    nameFont.setBold(true);
    m_nameLabel->setFont(nameFont);
    // A dark ground, so that the light colours of the palette can be read.
    m_nameLabel->setAutoFillBackground(true);
    QPalette ground = m_nameLabel->palette();
    ground.setColor(QPalette::Window, QColor(40, 40, 40));
    m_nameLabel->setPalette(ground);
    row->addWidget(m_nameLabel);
    row->addSpacing(20);
    row->addWidget(new QLabel(QStringLiteral("颜色编号："), strip));
    m_indexLabel = new QLabel(strip);
    m_indexLabel->setObjectName(QStringLiteral("ColourIndexLabel"));
    m_indexLabel->setMinimumWidth(60);
    row->addWidget(m_indexLabel);
    row->addStretch(1);
    m_okButton = new QPushButton(QStringLiteral("确定"), strip);
    m_okButton->setObjectName(QStringLiteral("sbOk"));
    m_okButton->setAutoDefault(true); // Enter on a focused button presses it; elsewhere it is OK
    row->addWidget(m_okButton);
    m_cancelButton = new QPushButton(QStringLiteral("取消"), strip);
    m_cancelButton->setObjectName(QStringLiteral("SpeedButton1"));
    m_cancelButton->setAutoDefault(true);
    row->addWidget(m_cancelButton);
    layout->addWidget(strip, 1);

    connect(m_palette, &ColourPalette::cellClicked, this, &ColourEditor::preview);
    // A single click only previews; the double click previews and then closes with the colour
    // accepted.
    connect(m_palette, &ColourPalette::cellDoubleClicked, this, [this](int index) {
        preview(index);
        accept();
    });
    connect(m_okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { reject(); });
}

void ColourEditor::open(const QVariant &value, const DropDownContext &context)
{
    // Invalid, null and blank values all become an empty text, which opens with no colour chosen
    // instead of raising the error below.
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    int index = -1;
    if (!text.isEmpty()) {
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // Thrown before any member or widget is changed, so a text such as "red" leaves the editor
        // as it was.
        if (!ok)
            throw Error(QStringLiteral("颜色编号“%1”不是整数，不能用颜色下拉选择").arg(text));
        // A value the palette does not hold opens with nothing chosen: OK then changes nothing.
        if (isPaletteIndex(number) && fieldRange(context.field, {0, kPaletteSize - 1}).contains(number))
            index = int(number);
    }
    // Remembered for result(). A value of 300 is stored here as -1, the same as no selection, so
    // accepting without a pick returns nothing and the cell keeps its 300.
    m_opened = index;
    m_palette->setSelectedIndex(index);
    m_nameLabel->setText(context.rowValue ? context.rowValue(QStringLiteral("Name")).toString() : QString());
    // Setting the selection emits no signal, so the preview has to be brought up to date by hand.
    preview(index);
}

void ColourEditor::preview(int index)
{
    // Starts from the label's current palette so that the dark ground set in the constructor
    // survives; only the text colour changes, to white when nothing is chosen.
    QPalette colours = m_nameLabel->palette();
    colours.setColor(QPalette::WindowText, isPaletteIndex(index) ? colourOf(index) : QColor(Qt::white));
    m_nameLabel->setPalette(colours);
    m_indexLabel->setText(isPaletteIndex(index) ? QString::number(index) : QString());
}

QVariant ColourEditor::result() const
{
    const int index = m_palette->selectedIndex();
    // An invalid QVariant means there is nothing to write. Opened at 5, choosing 5 again gives
    // that, while choosing 12 gives the text "12", not a number.
    if (!isPaletteIndex(index) || index == m_opened)
        return {};
    return QString::number(index);
}

} // namespace vellora
