// A workbook of one worksheet written row by row into a new .xlsx file with libxlsxwriter.
#pragma once

#include <QByteArray>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;

namespace vellora {

// The sheet is written in libxlsxwriter's constant-memory mode: each row goes to a temporary file as
// soon as the next one starts, so a table of any size costs the memory of one row. Rows must come in
// ascending order, and the cells of a row from left to right; a cell not written stays empty.
//
// Every libxlsxwriter call is checked: a failure throws Error naming the file and the reason (a full
// disk says so), and nothing of it reaches standard error. The file at `path` is written only by
// finish(), which removes what it started there when it fails; a writer destroyed before finish()
// writes nothing at all.
class XlsxSheetWriter
{
public:
    // The limits of a worksheet, as Excel has them.
    static constexpr qint64 kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    static constexpr int kMaxCellText = 32767; // characters (UTF-16 units) in one cell

    // `sheetName`: up to 31 characters, none of []:*?/\. Throws Error when the workbook or the sheet
    // cannot be made. `target`, when given, is the file that `path` (a temporary file) will replace:
    // messages name it and say that it was left as it was.
    XlsxSheetWriter(const QString &path, const QString &sheetName, const QString &target = {});
    ~XlsxSheetWriter();
    XlsxSheetWriter(const XlsxSheetWriter &) = delete;
    XlsxSheetWriter &operator=(const XlsxSheetWriter &) = delete;

    // Rows and columns count from 0. A text is stored so that it reads back as itself: a literal
    // "_xHHHH_" is escaped as "_x005F_xHHHH_" (control characters libxlsxwriter escapes as "_xHHHH_"
    // itself); what XML cannot hold at all (NUL, U+FFFE, U+FFFF, half a surrogate pair) becomes "?",
    // counted in alteredCells().
    void writeNumber(qint64 row, int column, double value);
    void writeText(qint64 row, int column, const QString &text);
    void writeUtf8(qint64 row, int column, const QByteArray &utf8);
    void writeBoolean(qint64 row, int column, bool value);

    // Assembles the .xlsx file at `path`. Throws Error when it cannot be written.
    void finish();

    // Cells whose text had characters replaced.
    qint64 alteredCells() const { return m_altered; }

private:
    void check(int error, qint64 row, int column) const;
    [[noreturn]] void fail(const QString &where, const QString &reason) const;

    QString m_path;
    QString m_target; // the file the messages name
    lxw_workbook *m_workbook = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    qint64 m_altered = 0;
};

} // namespace vellora
