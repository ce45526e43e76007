/*
 * Runs SQL over one SQLite connection with a statement cache, and writes and reads .xlsx files
 * cell by cell. A query goes through select(), which takes its statement from prepared(), binds,
 * steps and resets it; exec() bypasses the cache and suits scripts and transaction commands.
 * ReadBareWorkbook loads the shared strings before the sheet, because text cells hold just an
 * index into them. BareImportEmployees joins both halves: it reads a workbook into rows, then
 * writes each row in its own transaction. A failed check ends the process through qFatal, so
 * callers get no error result.
 */
#include "BareWork.h"

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <utility>
#include <sqlite3.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace pwbench {

BareDb::BareDb(const QString& path)
{
    // Without SQLITE_OPEN_CREATE a wrong path fails here instead of leaving a new, empty database
    // to be measured.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        qFatal("bare open of %s: %s", qPrintable(path), sqlite3_errmsg(db_));
    // Waits for another connection's lock are counted: a limit that waited is no limit.
    sqlite3_busy_handler(
        db_,
        [](void* self, int tries) -> int {
            ++static_cast<BareDb*>(self)->busyWaits_;
            // Returning 0 gives up: the blocked statement then fails with SQLITE_BUSY, which
            // exec() and select() turn into an abort. Until then each try sleeps 1 ms and counts
            // once.
            if (tries >= 5000)
                return 0;
            sqlite3_sleep(1);
            return 1;
        },
        this);
}

BareDb::~BareDb()
{
    // Statements go first: sqlite3_close() refuses with SQLITE_BUSY while one is still
    // unfinalized, and the connection would stay open.
    for (sqlite3_stmt* s : std::as_const(statements_))
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

void BareDb::exec(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("bare exec: %s\n%s", message, qPrintable(sql));
}

sqlite3_stmt* BareDb::prepared(const QString& sql)
{
    // The key is the exact SQL text, so two spellings of one query are compiled twice. A missing
    // key yields a null pointer and falls through to the compile.
    if (sqlite3_stmt* s = statements_.value(sql))
        return s;
    sqlite3_stmt* s = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    // The flag tells SQLite that the statement will be kept for long. The null tail pointer means
    // that just the first statement of sql is compiled; scripts of several belong in exec().
    if (sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr)
        != SQLITE_OK)
        qFatal("bare prepare: %s\n%s", sqlite3_errmsg(db_), qPrintable(sql));
    statements_.insert(sql, s);
    return s;
}

// Also used for INSERTs: they step straight to SQLITE_DONE and return 0 rows. onRow must not call
// select() with the same sql, as that would reset the cached statement this loop is still
// stepping.
int BareDb::select(const QString& sql, const QVariantList& binds, const std::function<void(sqlite3_stmt*)>& onRow)
{
    sqlite3_stmt* s = prepared(sql);
    // A cached statement keeps its values from the last call. Resetting makes it bindable again,
    // and clearing turns parameters beyond the end of binds into NULL rather than old values.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds.at(i);
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
            // SQLite numbers parameters from 1, the list from 0.
            sqlite3_bind_int64(s, i + 1, v.toLongLong());
            break;
        case QMetaType::Double:
            sqlite3_bind_double(s, i + 1, v.toDouble());
            break;
        default:
            if (v.isNull()) {
                sqlite3_bind_null(s, i + 1);
            } else {
                const QByteArray text = v.toString().toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes; text is destroyed at the end of
                // this block, before the first step.
                sqlite3_bind_text(s, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
    }
    int rows = 0;
    qint64 touched = 0;  // every value is read, as a caller of the rows would
    int rc;
    const int columns = sqlite3_column_count(s);
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER:
                touched += sqlite3_column_int64(s, c);
                break;
            case SQLITE_FLOAT:
                touched += qint64(sqlite3_column_double(s, c));
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB:
                touched += sqlite3_column_bytes(s, c) + (sqlite3_column_text(s, c) ? 1 : 0);
                break;
            default:
                break;
            }
        }
        // The callback runs before the next step, so column pointers it fetches are valid during
        // the call; text it wants to keep must be copied.
        if (onRow)
            onRow(s);
    }
    // Whatever ends the loop other than SQLITE_DONE, such as a broken constraint or a lock that
    // outlasted the busy handler, stops the run.
    if (rc != SQLITE_DONE)
        qFatal("bare step: %s\n%s", sqlite3_errmsg(db_), qPrintable(sql));
    sqlite3_reset(s);
    // Storing to a volatile is a visible effect, so the compiler cannot drop the column reads as
    // unused work.
    [[maybe_unused]] static volatile qint64 sink;
    sink = touched;
    return rows;
}

qint64 BareDb::lastInsertId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void BareDb::copyViews(const QStringList& createStatements)
{
    // The temporary schema keeps them as "CREATE VIEW"; made here they must stay temporary too.
    for (QString sql : createStatements) {
        // 11 is the length of "CREATE VIEW": "CREATE VIEW V AS ..." becomes "CREATE TEMP VIEW V AS
        // ...". Left as it was, the view would be written into the data file itself. Other
        // statements run unchanged.
        if (sql.startsWith(QLatin1String("CREATE VIEW"), Qt::CaseInsensitive))
            sql.replace(0, 11, QStringLiteral("CREATE TEMP VIEW"));
        exec(sql);
    }
}

// libxlsxwriter counts rows and columns from 0, while the column fields of BareSheet count from 1,
// hence the c - 1 below. Formats and the worksheet belong to the workbook and are freed with it.
void WriteBareWorkbook(const QString& path, const BareSheet& sheet)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    if (!wb)
        qFatal("bare workbook_new failed");
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format* title = workbook_add_format(wb);
    format_set_font_size(title, 18);
    lxw_format* block = workbook_add_format(wb);
    format_set_font_name(block, "宋体");
    format_set_font_size(block, 9);
    format_set_border(block, LXW_BORDER_THIN);
    format_set_align(block, LXW_ALIGN_CENTER);
    lxw_format* header = workbook_add_format(wb);
    format_set_font_name(header, "宋体");
    format_set_font_size(header, 9);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_bold(header);

    worksheet_write_string(ws, 0, 1, sheet.title.toUtf8().constData(), title);
    const int n = int(sheet.captions.size());
    std::vector<double> widths(size_t(n), 0);
    std::vector<double> sums(size_t(n), 0);
    for (int c = 0; c < n; ++c) {
        const QByteArray caption = sheet.captions.at(c).toUtf8();
        worksheet_write_string(ws, 1, lxw_col_t(c), caption.constData(), header);
        // Widths are measured in UTF-8 bytes, so a Chinese character usually counts 3: a column
        // whose longest text is "员工" gets 6 + 2 = 8.
        widths[size_t(c)] = double(caption.size());
    }
    lxw_row_t r = 2;
    for (const std::vector<BareCell>& row : sheet.rows) {
        // Cells beyond the captions are dropped, and a short row leaves its remaining cells
        // unwritten; both vectors above have just n entries.
        for (int c = 0; c < n && c < int(row.size()); ++c) {
            const BareCell& cell = row[size_t(c)];
            if (cell.isNumber) {
                worksheet_write_number(ws, r, lxw_col_t(c), cell.number, block);
                sums[size_t(c)] += cell.number;
            } else {
                worksheet_write_string(ws, r, lxw_col_t(c), cell.text.constData(), block);
            }
            widths[size_t(c)] = std::max(widths[size_t(c)], double(cell.isNumber ? 10 : cell.text.size()));
        }
        ++r;
    }
    worksheet_write_string(ws, r, lxw_col_t(sheet.totalsLabelColumn - 1), "合计", block);
    // The totalled columns must lie within 1 to n, since they index sums.
    const int last = sheet.lastTotalColumn > 0 ? sheet.lastTotalColumn : n;
    for (int c = sheet.firstTotalColumn; c <= last; ++c) {
        char column[8];
        lxw_col_to_name(column, lxw_col_t(c - 1), false);
        // After the loop r is the 0-based totals row and also the 1-based number of the last data
        // row. Two data rows give r = 4: they sit in rows 3 and 4, and column C gets =SUM(C3:C4)
        // in row 5.
        const QByteArray formula =
            QStringLiteral("=SUM(%1%2:%1%3)").arg(QString::fromLatin1(column)).arg(3).arg(r).toLatin1();
        // The sum is stored as the formula's cached result, so a reader that does not calculate
        // still finds the value.
        worksheet_write_formula_num(ws, r, lxw_col_t(c - 1), formula.constData(), block, sums[size_t(c - 1)]);
    }
    for (int c = 0; c < n; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::min(widths[size_t(c)] + 2, 60.0), nullptr);
    // The file is written here, and the workbook is freed with it; wb, ws and the formats are
    // invalid afterwards.
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("bare workbook_close failed");
}

namespace {

// Returns the member unpacked in memory, or an empty array when the archive has no such member. A
// workbook without shared strings thus still reads, while a missing sheet ends in the XML error
// check of the caller.
QByteArray readMember(zip_t* archive, const char* name)
{
    QByteArray data;
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file)
        return data;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
        data.append(buffer, qsizetype(n));
    zip_fclose(file);
    return data;
}

}  // namespace

int ReadBareWorkbook(const QString& path, std::vector<std::vector<QString>>* rows)
{
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        qFatal("bare zip_open failed (%d)", code);
    const QByteArray shared = readMember(archive, "xl/sharedStrings.xml");
    const QByteArray sheet = readMember(archive, "xl/worksheets/sheet1.xml");
    zip_close(archive);

    QStringList strings;
    {
        QXmlStreamReader xml(shared);
        QString current;
        while (!xml.atEnd()) {
            xml.readNext();
            // A string may be split into several formatted runs, each with its own "t"; they are
            // joined until "si" closes. An empty "si" is appended too, because cells refer to
            // strings by position.
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                current.clear();
            else if (xml.isStartElement() && xml.name() == QLatin1String("t"))
                current += xml.readElementText();
            else if (xml.isEndElement() && xml.name() == QLatin1String("si"))
                strings << current;
        }
    }
    int cells = 0;
    qint64 touched = 0;
    QXmlStreamReader xml(sheet);
    bool sharedCell = false;
    int row = 0, column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            sharedCell = attributes.value(QLatin1String("t")) == QLatin1String("s");
            if (rows) {  // "AB12": letters the column, digits the row
                const QStringView ref = attributes.value(QLatin1String("r"));
                // Letters are digits in base 26 with A = 1: for "AB12" A gives 1, B gives 1 * 26 +
                // 2 = 28, and the rest gives row 12.
                column = 0;
                qsizetype i = 0;
                for (; i < ref.size() && ref.at(i).isLetter(); ++i)
                    column = column * 26 + (ref.at(i).unicode() - 'A' + 1);
                row = ref.mid(i).toInt();
            }
        } else if (xml.name() == QLatin1String("v")) {
            const QString v = xml.readElementText();
            // A shared cell holds an index, other cells the value itself; an index outside the
            // list gives an empty text.
            const QString text = sharedCell ? strings.value(v.toInt()) : v;
            touched += text.size();
            ++cells;
            // A cell without a reference leaves row and column at 0: it is counted but not stored.
            if (rows && row > 0 && column > 0) {
                // Rows and columns grow on demand and never shrink, so gaps stay empty and rows
                // may differ in length. "AB12" lands in (*rows)[11][27].
                if (rows->size() < size_t(row))
                    rows->resize(size_t(row));
                std::vector<QString>& r = (*rows)[size_t(row - 1)];
                if (r.size() < size_t(column))
                    r.resize(size_t(column));
                r[size_t(column - 1)] = text;
            }
        }
    }
    if (xml.hasError())
        qFatal("bare XML: %s", qPrintable(xml.errorString()));
    [[maybe_unused]] static volatile qint64 sink;
    sink = touched;
    return cells;
}

// Rows start at A1 without a header, as BareImportEmployees takes each row for an employee. Row
// index 12 gives 周三二, salary 1812 and account 6228480000000000012.
void WriteEmployeeWorkbook(const QString& path, int count)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "员工");
    const char* const surnames[] = {"赵", "钱", "孙", "李", "周", "吴", "郑", "王"};
    const char* const given[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    for (int r = 0; r < count; ++r) {
        const QByteArray name = (QString::fromUtf8(surnames[r % 8]) + QString::fromUtf8(given[r % 10])
                                 + QString::fromUtf8(given[(r / 10) % 10]))
                                    .toUtf8();
        worksheet_write_string(ws, lxw_row_t(r), 0, name.constData(), nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 1, 1800 + r % 700, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, "农业银行", nullptr);
        const QByteArray account = QStringLiteral("62284800%1").arg(r, 11, 10, QLatin1Char('0')).toLatin1();
        // Written as text because a 19-digit number does not fit a double exactly.
        worksheet_write_string(ws, lxw_row_t(r), 3, account.constData(), nullptr);
    }
    if (workbook_close(wb) != LXW_NO_ERROR)
        qFatal("could not write %s", qPrintable(path));
}

int BareImportEmployees(BareDb& db, const QString& path, qint64 groupId, const QString& yearMonth)
{
    std::vector<std::vector<QString>> rows;
    ReadBareWorkbook(path, &rows);
    int added = 0;
    for (std::vector<QString>& r : rows) {
        // Rows may be shorter than four cells; padding them keeps the at() calls below in range.
        r.resize(4);
        // Takes the write lock before the number is read, so no other connection can insert
        // between max() and the INSERT.
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        QString no;
        // max() returns one row even for an empty group; its NULL reads as 0, so the first
        // employee there gets number 1.
        db.select(QStringLiteral("SELECT max(EmployeeNo) FROM TEmployee WHERE GroupID = ?"), {groupId},
                  [&](sqlite3_stmt* s) { no = QString::number(sqlite3_column_int64(s, 0) + 1); });
        db.select(QStringLiteral("INSERT INTO TEmployee (EmployeeNo, Employee, GroupID, Availability, Salary, Bank,"
                                 " AccountNo, YearMonth) VALUES (?, ?, ?, 1, ?, ?, ?, ?)"),
                  {no, r.at(0), groupId, r.at(1).toDouble(), r.at(2), r.at(3), yearMonth});
        db.exec(QStringLiteral("COMMIT"));
        ++added;
    }
    return added;
}

}  // namespace pwbench
