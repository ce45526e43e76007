#pragma once
// The rules both imports share, without widgets: the target fields and how each is mapped, converting a cell's
// text to a field, and importing one worksheet row into a target data set in its own transaction.
//
// A target data set is the one the target screen saves through (or one set up with the same rules): the row
// is appended (numbering and defaults of the target run), the mapped cells are assigned, and the row is posted
// (the target's checks run). Nothing is re-read between rows: the target's rules query the data file, which
// already holds every row saved before.
#include <QMetaType>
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
// kept), numbers parsed from the text ("12.5", " 3 ", "1,234.5"); an integer field takes whole numbers only.
// Nothing when the text is empty for a number field or is no number.
std::optional<QVariant> ConvertCellText(const QString& text, QMetaType::Type type);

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

// One line describing a row that was not added ("第3行: 请输入姓名"), by the sheet's own row number; empty for
// an added row.
QString OutcomeText(int rowNumber, const RowOutcome& outcome, const QString& fieldLabel = {});

// A refusal of the data file in the user's words: "CHECK constraint failed: TEmployee.Employee 最多 10 个字符"
// → "姓名最多 10 个字" (the import's captions name the fields); other texts as they are.
QString RefusalText(const QString& databaseText);

}  // namespace pw
