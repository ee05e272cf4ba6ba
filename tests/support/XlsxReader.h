// Reads an .xlsx workbook back for the tests: sheet names and every cell of the first sheet, typed.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <stdexcept>
#include <unzip.h>

namespace vellora::test {

// Turns a workbook back into typed cells that tests can compare with ones they build through
// numberCell and textCell. readXlsx unpacks each XML member into memory with zipMember, then
// streams through it, using columnOf to place cells and stringItem to collect their text. Shared
// strings are loaded before the sheet because its cells refer to them by index. Missing required
// members, damaged archives and malformed workbook or sheet XML surface as std::runtime_error.
struct XlsxCell
{
    enum class Kind
    {
        Empty,
        Number,
        Text,
        Boolean
    };
    Kind kind = Kind::Empty;
    QString text;      // the text of a text cell, the stored digits of a number, 0/1 of a logical
    double number = 0; // a number cell's value

    // Compares kind, text and number together, so a number cell matches only if its text was
    // formatted the same way on both sides.
    bool operator==(const XlsxCell &other) const = default;
};

struct XlsxSheet
{
    QStringList sheetNames;      // in workbook order
    QList<QList<XlsxCell>> rows; // the first sheet, row by row from row 1, each row as long as its last cell
    // Set when a cell of type "s" is met, not merely because the member exists in the zip.
    bool usesSharedStrings = false; // text cells refer to xl/sharedStrings.xml

    // Row and column count from 0. Positions outside the stored rows give an empty cell, so a test
    // can probe past the end of a short row.
    const XlsxCell &cell(int row, int column) const
    {
        // Static because the function returns a reference, which must outlive the call.
        static const XlsxCell empty;
        if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size())
            return empty;
        return rows[row][column];
    }
};

inline XlsxCell numberCell(double value)
{
    XlsxCell cell;
    cell.kind = XlsxCell::Kind::Number;
    cell.number = value;
    // Must stay the same format as in readXlsx, or equal numbers would compare unequal by their
    // text.
    cell.text = QString::number(value, 'g', 17);
    return cell;
}

inline XlsxCell textCell(const QString &text)
{
    XlsxCell cell;
    cell.kind = XlsxCell::Kind::Text;
    cell.text = text;
    return cell;
}

namespace detail {

// One member of the zip file; throws when it is missing or damaged.
inline QByteArray zipMember(const QString &path, const char *name, bool required = true)
{
    unzFile zip = unzOpen64(path.toLocal8Bit().constData());
    if (!zip)
        throw std::runtime_error("not a zip file: " + path.toStdString());
    // The final 1 makes the name lookup case-sensitive.
    if (unzLocateFile(zip, name, 1) != UNZ_OK) {
        unzClose(zip);
        if (!required)
            return {};
        throw std::runtime_error(std::string("missing member ") + name);
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        unzClose(zip);
        throw std::runtime_error(std::string("cannot open member ") + name);
    }
    QByteArray bytes;
    char buffer[65536];
    int got = 0;
    // Zero ends the data and a negative count is a read error, which is examined only after both
    // handles are closed so that the throw leaks neither.
    while ((got = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, got);
    const int closed = unzCloseCurrentFile(zip); // checks the CRC
    unzClose(zip);
    if (got < 0 || closed != UNZ_OK)
        throw std::runtime_error(std::string("damaged member ") + name);
    return bytes;
}

// Column index of a reference such as "AB12".
inline int columnOf(const QString &reference)
{
    int column = 0;
    for (const QChar c : reference) {
        if (!c.isLetter())
            break;
        // Letters are base-26 digits running from 1 to 26: "AB12" gives 1, then 1 * 26 + 2 = 28,
        // returned as the 0-based index 27.
        column = column * 26 + (c.toUpper().unicode() - u'A' + 1);
    }
    return column - 1;
}

// The text of an <is> or <si> element: its <t> pieces joined (rich text runs included).
inline QString stringItem(QXmlStreamReader &xml)
{
    // Copied into a string because the reader's name changes with each readNext.
    const QString end = xml.name().toString();
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    // Characters XML cannot carry (CR, control characters) stand as _xHHHH_.
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString decoded;
    qsizetype at = 0;
    // Decodes in one pass over the joined text, so decoded output is never decoded again:
    // "a_x000D_b" becomes a, CR, b, while "_x005F_x000D_" becomes the literal "_x000D_".
    for (auto it = escaped.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        decoded += text.mid(at, match.capturedStart() - at);
        decoded += QChar(char16_t(match.captured(1).toUInt(nullptr, 16)));
        at = match.capturedEnd();
    }
    return decoded + text.mid(at);
}

} // namespace detail

inline XlsxSheet readXlsx(const QString &path)
{
    XlsxSheet sheet;
    {
        QXmlStreamReader xml(detail::zipMember(path, "xl/workbook.xml"));
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet"))
                sheet.sheetNames << xml.attributes().value(QLatin1String("name")).toString();
        }
        if (xml.hasError())
            throw std::runtime_error("bad workbook.xml: " + xml.errorString().toStdString());
    }
    QStringList shared;
    const QByteArray sharedXml = detail::zipMember(path, "xl/sharedStrings.xml", false);
    if (!sharedXml.isEmpty()) {
        QXmlStreamReader xml(sharedXml);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
                shared << detail::stringItem(xml);
        }
    }
    QXmlStreamReader xml(detail::zipMember(path, "xl/worksheets/sheet1.xml"));
    int rowIndex = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            // The file counts rows from 1 and may omit empty ones: r="3" gives index 2, and the
            // loop below adds empty rows for the gap.
            rowIndex = xml.attributes().value(QLatin1String("r")).toInt() - 1;
            while (sheet.rows.size() <= rowIndex)
                sheet.rows.append(QList<XlsxCell>());
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;
        const int column = detail::columnOf(xml.attributes().value(QLatin1String("r")).toString());
        const QString type = xml.attributes().value(QLatin1String("t")).toString();
        XlsxCell cell;
        // Consumes everything up to the closing tag. Children other than "is" and "v", such as a
        // formula, are passed over, and a cell with neither stays Empty.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                break;
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("is")) {
                cell.kind = XlsxCell::Kind::Text;
                cell.text = detail::stringItem(xml);
            } else if (xml.name() == QLatin1String("v")) {
                const QString v = xml.readElementText();
                if (type == QLatin1String("s")) {
                    sheet.usesSharedStrings = true;
                    cell.kind = XlsxCell::Kind::Text;
                    // The value is an index into the shared strings; one out of range yields an
                    // empty text.
                    cell.text = shared.value(v.toInt());
                } else if (type == QLatin1String("b")) {
                    cell.kind = XlsxCell::Kind::Boolean;
                    cell.text = v;
                } else if (type == QLatin1String("str")) {
                    cell.kind = XlsxCell::Kind::Text;
                    cell.text = v;
                } else {
                    // Also the branch for cells with no type attribute, the usual form of a
                    // number.
                    cell.kind = XlsxCell::Kind::Number;
                    cell.number = v.toDouble();
                    // Reformatted from the double rather than kept as written, so "1.50" in the
                    // file equals numberCell(1.5).
                    cell.text = QString::number(cell.number, 'g', 17);
                }
            }
        }
        QList<XlsxCell> &row = sheet.rows[rowIndex];
        // Pads skipped columns with empty cells: a first cell at C has index 2 and grows the row
        // to three.
        while (row.size() <= column)
            row.append(XlsxCell());
        row[column] = cell;
    }
    // A parse error also ends the loop above, so only this check tells a broken sheet from a
    // finished one.
    if (xml.hasError())
        throw std::runtime_error("bad sheet1.xml: " + xml.errorString().toStdString());
    return sheet;
}

} // namespace vellora::test
