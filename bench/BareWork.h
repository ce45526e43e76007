#pragma once
// The limits of the benchmarks: the same work done straight through the libraries, without our layer.
// SQLite through its C API (statements prepared once and reused), workbooks written cell by cell with
// libxlsxwriter, workbooks read with libzip and one plain pass of QXmlStreamReader over the sheet's XML.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pwbench {

class BareDb {
public:
    explicit BareDb(const QString& path);  // aborts the benchmark when the file does not open
    ~BareDb();
    BareDb(const BareDb&) = delete;
    BareDb& operator=(const BareDb&) = delete;

    void exec(const QString& sql);  // one or more statements without results; aborts on failure
    // Runs sql with the values bound in order and reads every column of every row; returns the row count.
    // The row's values are handed to onRow when given.
    int select(const QString& sql, const QVariantList& binds, const std::function<void(sqlite3_stmt*)>& onRow = {});
    qint64 lastInsertId() const;
    // Milliseconds spent waiting for other connections' locks since the last call.
    int takeBusyWaits() { return std::exchange(busyWaits_, 0); }
    // The TEMP VIEWs of another connection made here too (the program makes its views per connection).
    void copyViews(const QStringList& createStatements);

private:
    sqlite3_stmt* prepared(const QString& sql);
    sqlite3* db_ = nullptr;
    QHash<QString, sqlite3_stmt*> statements_;
    int busyWaits_ = 0;
};

// A sheet as the limit writes it: title in B1, captions in row 2, cells from row 3, then a totals row
// ("合计" in totalsLabelColumn, =SUM() in the totalled columns), a bold header and the block in 宋体 9 with
// borders, centred.
struct BareCell {
    bool isNumber = false;
    double number = 0;
    QByteArray text;  // UTF-8
};
struct BareSheet {
    QString title;
    QStringList captions;
    std::vector<std::vector<BareCell>> rows;
    int totalsLabelColumn = 1;  // 1-based
    int firstTotalColumn = 2;   // 1-based, inclusive
    int lastTotalColumn = 0;    // 1-based, inclusive; 0: the last column
};
void WriteBareWorkbook(const QString& path, const BareSheet& sheet);

// Opens an .xlsx with libzip, reads the shared strings and the first sheet's XML in one plain pass each and
// returns the number of cells with a value (their texts are resolved as a reader must). rows, when given,
// receives the texts by row and column (from A1; missing cells empty).
int ReadBareWorkbook(const QString& path, std::vector<std::vector<QString>>* rows = nullptr);

// A workbook of employees to import, sheet "员工": name, salary, bank, account number (text, every digit kept).
void WriteEmployeeWorkbook(const QString& path, int count);

// Imports the rows of an employees workbook (name, salary, bank, account number in columns A to D) as bare
// SQL: per row one transaction with the workshop's next number and the insert. Returns the rows added.
int BareImportEmployees(BareDb& db, const QString& path, qint64 groupId, const QString& yearMonth);

}  // namespace pwbench
