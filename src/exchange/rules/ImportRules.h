#pragma once
// The rules both imports share, without widgets: the target fields and how each is mapped, converting a cell's
// text to a field, and importing one worksheet row into a target data set in its own transaction.
//
// A target data set is the one the target screen saves through (or one set up with the same rules): the row
// is appended (numbering and defaults of the target run), the mapped cells are assigned, and the row is posted
// (the target's checks run). Nothing is re-read between rows: the target's rules query the data file, which
// already holds every row saved before.
#include "store/DatabaseError.h"

#include <QMetaType>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <optional>

namespace pw {

class DataSet;

enum class ImportTargetKind { Procedures, Employees };
enum class MappingKind {
    RequiredIfMapped,  // a cell that does not convert (an empty cell of a number field included) skips the row
    Optional           // only a non-empty cell is assigned; one that does not convert leaves the field alone
};

struct ImportFieldInfo {
    QString field;     // target column
    QString label;     // caption beside the mapping list
    QString listName;  // objectName of the mapping list
    MappingKind kind;
};

inline const QString kChooseColumnText = QStringLiteral("请选择列");
inline const QString kChooseSheetText = QStringLiteral("请选择工作表");

// The target fields in the order the import handles them.
QVector<ImportFieldInfo> ImportFields(ImportTargetKind kind);

// "F3" -> 2 (0-based) among columnNames; -1 when the name is not one of them. The name is trimmed first.
int MappedColumnIndex(const QStringList& columnNames, const QString& columnName);

// The value a cell's text gives a field of the given type: text as it is (every digit of a long card number
// kept), numbers and dates read as typed ones are (FieldText.h: "12.5", " 3 ", "1,234.5", "2025/1/20"); an
// integer field takes whole numbers only. Nothing when the text is empty for a number or date field or is none;
// then *why (when given) holds the advice the number rule has for it ("12,5": use "."), if any.
std::optional<QVariant> ConvertCellText(const QString& text, QMetaType::Type type, QString* why = nullptr);

struct ColumnMapping {
    QString field;
    int column = -1;  // 0-based worksheet column
    MappingKind kind = MappingKind::RequiredIfMapped;
};

struct RowOutcome {
    enum class Kind {
        Added,       // saved and still there after the target's after-save steps
        Skipped,     // a required-if-mapped cell did not convert: nothing of the row was saved
        Refused,     // the target refused the save or removed the row again (its message in messages)
        Failed,      // the data file refused the row's content (detail says why); the row is not saved
        Interrupted  // the data file could not take the row (busy, full, not writable): nothing of it is
                     // saved, and the same row can be added once the file can take it
    };
    Kind kind = Kind::Failed;
    QString field;         // Skipped: the field whose cell did not convert
    QString detail;        // Skipped: the cell text; Failed, Interrupted: why, in the user's words
    QString reason;        // Skipped: what the number rule advises for the cell ("12,5": use "."), if anything
    QStringList messages;  // messages of the target's rules while this row was saved (filled by the caller)
};

// Imports one worksheet row into target: append, assign the mapped cells in mapping order, post, all in one
// transaction of the target's connection (a row is saved whole or not at all). The transaction takes the
// write lock first, as saves do, so that another program's save is waited for (up to the busy timeout)
// instead of refusing the row. The target is left in browse state. The messages of the target's rules go
// where the target's set-up sends them; the caller puts them into the outcome's messages.
// shown: the texts the row's cells show where their number format shows them otherwise (WorksheetTable::
// shown); a text field takes the shown text ("007"), a number field the value.
RowOutcome ImportRow(DataSet& target, const QVector<ColumnMapping>& mapping, const QStringList& cells,
                     const QStringList& shown = {});

// What an earlier run imported into the same place, read when a run starts, so that a rerun of the sheet adds
// nothing twice: for employees the 代号s of the workshop (a row whose 代号 cell is empty or not mapped: the
// names), for procedures the 部件名称s of the style (a procedure is numbered at the end of its style whatever the
// sheet's 序号 said, so its name, unique in the style, tells it). Rows repeated within one run still go to the
// target's own checks.
class EarlierImports {
public:
    EarlierImports(QSqlDatabase db, ImportTargetKind kind, const QVariant& key, const QVector<ColumnMapping>& mapping);
    // Whether the row's 代号 or 部件名称 (not empty) was there before the run.
    bool contains(const QStringList& cells, const QStringList& shown = {}) const;

private:
    int column_ = -1;      // 代号 or 部件名称
    int nameColumn_ = -1;  // 姓名
    QSet<QString> keys_;
    QSet<QString> names_;
};

// A small record of a running import in the per-user data folder, named after the data file, the target and the
// sheet: written when the import starts and as it goes (at most a few times a second), removed when it ends. A
// record found when the same sheet is imported again means the last run did not end (the program was killed).
class ImportProgress {
public:
    ImportProgress(const QString& dataFile, ImportTargetKind kind, const QVariant& key, const QString& sheetFile,
                   const QString& sheetName);
    // The sheet row an unfinished earlier run had reached (0: none was left unfinished).
    int unfinishedAt() const { return unfinishedAt_; }
    // The message for the user about an unfinished earlier run; empty when there was none.
    QString unfinishedText() const;
    void start(int firstSheetRow);
    void reached(int sheetRow, bool force = false);  // the row done last
    void finish();                                   // the run ended (also when stopped): the record goes
    QString recordPath() const { return path_; }

private:
    void write(int sheetRow);
    QString path_;
    QString sheetFile_;
    QString sheetName_;
    int unfinishedAt_ = 0;
    qint64 lastWrite_ = 0;
};

// One line describing a row that was not added ("第3行: 请输入姓名"), by the sheet's own row number; empty for
// an added row.
QString OutcomeText(int rowNumber, const RowOutcome& outcome, const QString& fieldLabel = {});

// A refusal of the data file in the user's words, by the import's captions of the fields: a length check
// "TEmployee.Employee 最多 10 个字符" → "姓名最多 10 个字", an empty or a repeated column → "请输入姓名",
// "姓名已经存在"; other refusals keep their message.
QString RefusalText(const DatabaseError& refusal, const QString& message);

// One trail entry for an import run that added rows (each row has its own already): from which workbook and sheet.
bool RecordImportInTrail(QSqlDatabase db, ImportTargetKind kind, const QString& workbook, const QString& sheet,
                         int added, QString* error);

}  // namespace pw
