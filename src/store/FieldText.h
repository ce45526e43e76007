#pragma once
// Field text: how typed or imported text becomes a field's value, and how a value is shown as text. One rule for
// numbers and one for dates, read the same way by the grid's cells, the record box, the imports, the record
// engine and the command line. No widgets.
#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>

namespace pw {

class Field;

// --- numbers ---------------------------------------------------------------------------------------------------

enum class NumberKind { Real, Integer };

// Why a text is no number of its kind.
enum class NumberProblem {
    None,
    NotANumber,    // letters, signs in the wrong place, infinity, NaN, a blank inside ("12 5")
    DecimalComma,  // a comma that does not group thousands ("12,5", "0,35", "1,23,456")
    Fraction,      // an integer was asked for and the number has a fractional part ("2.5")
    TooLarge       // beyond what the kind holds exactly (a double's range; ±2^53 for an integer)
};

struct NumberReading {
    std::optional<double> value;  // none for empty text or a refused one
    NumberProblem problem = NumberProblem::None;
    bool ok() const { return problem == NumberProblem::None; }
};

// Blanks around the text are ignored and full-width characters ("１２．５") read as their ASCII forms. A sign, the
// digits with an optional "." and fraction, an optional exponent ("-1e8"). A comma only groups the integer part
// in threes ("12,500", "1,234.5"); any other comma is refused, since it is a decimal comma in many places and
// dropping it makes "12,5" into 125. Empty text (or blanks only) gives no value and no problem. An integer takes
// a whole value only ("2.0" is 2, "2.5" is refused).
NumberReading ReadNumber(const QString& text, NumberKind kind);

// The advice for a problem that has one ("小数点请用“.”……"), empty otherwise.
QString NumberAdvice(NumberProblem problem);

// The message for a refused text, naming the field: "“12,5”不是有效的数值（数量）：小数点请用“.”……".
QString NumberMessage(const NumberReading& reading, const QString& text, const QString& caption, NumberKind kind);

// --- dates -----------------------------------------------------------------------------------------------------

struct DateReading {
    std::optional<QDate> value;  // none for empty text or a refused one
    bool ok = true;              // false: the text is no date
};

// "2025-1-20", "2025/1/20", "2025.1.20" (one separator throughout), "20250120" and "2025年1月20日" (the 日 may be
// left out), with blanks around and full-width digits; the year in four digits, the day one of that month.
// Anything else is refused. Empty text gives no value and no refusal.
DateReading ReadDate(const QString& text);

// The form a date is stored in: "2025-01-20".
QString StoredDateText(const QDate& date);

// "“abc”不是有效的日期（离职时间），请输入如 2025-01-20 的日期".
QString DateMessage(const QString& text, const QString& caption);

// --- a field's typed text --------------------------------------------------------------------------------------

bool isNumericType(int metaType);
// Kinds of a value's meta type as the record engine and the field texts read them.
bool isIntegerType(int metaType);
bool isFloatType(int metaType);
bool isNumberType(int metaType);  // integer, floating point or boolean

struct ParsedInput {
    bool ok = false;
    QVariant value;  // null for an empty number or date
    QString error;   // the message to show when !ok
};

// What a field takes from typed text: numbers and dates by the rules above, a yes/no by its usual words, text as
// typed within the field's size. Shared by the grid's cell editors, the record box and the record engine.
ParsedInput parseFieldInput(const Field& field, const QString& text);
QString fieldEditText(const Field& field, const QVariant& value);
QString fieldDisplayText(const Field& field, const QVariant& value, const QString& formatOverride);

// A value in a display format ("0.00", "#,##0.0", "yyyy-MM-dd"); see Field::format.
QString FormatFieldValue(const QVariant& value, const QString& format);

}  // namespace pw
