// The drop-down editor of the item Color column: the 256-entry palette with a preview of the item's
// name in the chosen colour.
#pragma once

#include "DropDownEditor.h"

class QLabel;
class QPushButton;

namespace vellora {

// The palette panel: 25 × 11 cells; the cells after the 256th are black and cannot be chosen.
class ColourPalette : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Columns = 25;
    static constexpr int Rows = 11;
    static constexpr int CellSize = 28;
    static constexpr int Gap = 6;

    explicit ColourPalette(QWidget *parent = nullptr);

    // -1 when no cell is selected.
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    // The cell of palette entry `index` (0 to 274), in the panel's coordinates.
    static QRect cellRect(int index);
    // The palette entry under `point`; -1 for a gap, a cell that cannot be chosen, or outside.
    static int indexAt(const QPoint &point);
    QSize sizeHint() const override;

signals:
    void cellClicked(int index);
    void cellDoubleClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_selected = -1;
};

class ColourEditor : public DropDownEditor
{
    Q_OBJECT
public:
    explicit ColourEditor(QWidget *parent = nullptr);

    // An empty cell or a value outside the palette opens with no selection; text that is no whole
    // number refuses to open.
    void open(const QVariant &value, const DropDownContext &context) override;
    // The chosen entry as decimal text; nothing when no entry is chosen or it is the cell's own.
    QVariant result() const override;

    ColourPalette *palette() const { return m_palette; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *indexLabel() const { return m_indexLabel; }

private:
    void preview(int index);

    ColourPalette *m_palette;
    QLabel *m_nameLabel;
    QLabel *m_indexLabel;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
    int m_opened = -1; // the entry the cell held when the editor opened
};

} // namespace vellora
