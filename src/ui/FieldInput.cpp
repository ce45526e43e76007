/*
 * Converts between field values and the text a user types or reads. parseFieldInput turns input
 * into a typed value or an error message, fieldEditText gives the text to start editing from, and
 * the display functions format cells and footers. They keep no state and show no messages
 * themselves. Editing text and parser belong together: what fieldEditText produces should be
 * readable by parseFieldInput.
 */
#include "ui/FieldInput.h"

#include "store/DataSet.h"
#include "ui/DbGridColumn.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

namespace pw {

// t is a QMetaType id.
bool isNumericType(int t)
{
    switch (t) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

static bool isIntegerType(int t)
{
    return isNumericType(t) && t != QMetaType::Double && t != QMetaType::Float;
}

static QString caption(const Field& f)
{
    return f.label.isEmpty() ? f.name : f.label;
}

// Branches on the field's type. Blank input for a number, yes/no or date field is accepted with no
// value set, which clears the field; for text the entered string itself becomes the value. On
// failure, error names the field by its label, or by its name if it has none.
ParsedInput parseFieldInput(const Field& field, const QString& text)
{
    ParsedInput r;
    const QString t = text.trimmed();
    const int type = field.type;
    if (isNumericType(type)) {
        if (t.isEmpty()) {
            r.ok = true;
            return r;
        }
        // Commas count as grouping and are dropped, so 1,234.5 is read as 1234.5. The C locale
        // keeps the point as decimal sign whatever the system's settings.
        QString plain = t;
        plain.remove(QLatin1Char(','));
        bool ok = false;
        if (isIntegerType(type)) {
            qlonglong v = QLocale::c().toLongLong(plain, &ok);
            if (ok) {
                r.ok = true;
                r.value = type == QMetaType::LongLong ? QVariant(v) : QVariant(int(v));
                // In an Int field, 3000000000 parses as a qlonglong but exceeds INT_MAX, so ok is
                // taken back and the error below is set.
                if (type != QMetaType::LongLong && (v > INT_MAX || v < INT_MIN))
                    r.ok = false;
            }
            if (!r.ok)
                r.error = QStringLiteral("“%1”不是有效的整数（%2）").arg(text, caption(field));
        } else {
            double v = QLocale::c().toDouble(plain, &ok);
            if (ok && qIsFinite(v)) {
                r.ok = true;
                r.value = v;
            } else {
                r.error = QStringLiteral("“%1”不是有效的数值（%2）").arg(text, caption(field));
            }
        }
        return r;
    }
    if (type == QMetaType::Bool) {
        const QString l = t.toLower();
        if (l.isEmpty()) {
            r.ok = true;
        } else if (l == QLatin1String("1") || l == QLatin1String("true") || l == QLatin1String("y")
                   || l == QLatin1String("yes") || t == QStringLiteral("是")) {
            r.ok = true;
            r.value = true;
        } else if (l == QLatin1String("0") || l == QLatin1String("false") || l == QLatin1String("n")
                   || l == QLatin1String("no") || t == QStringLiteral("否")) {
            r.ok = true;
            r.value = false;
        } else {
            r.error = QStringLiteral("“%1”不是有效的是/否值（%2）").arg(text, caption(field));
        }
        return r;
    }
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        if (t.isEmpty()) {
            r.ok = true;
            return r;
        }
        static const char* const dateFormats[] = {"yyyy-MM-dd", "yyyy-M-d", "yyyy/M/d", "yyyy.M.d", "yyyyMMdd"};
        if (type == QMetaType::QDateTime) {
            // Formats with a time come first; a date without one falls through to the date formats
            // and is stored as the start of that day.
            for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-M-d H:m:s", "yyyy-M-d H:m"}) {
                QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
                if (dt.isValid()) {
                    r.ok = true;
                    r.value = dt;
                    return r;
                }
            }
        }
        // The field's own format is tried before the fixed ones, so input that fits both is read
        // the way the field displays it.
        QString display = field.displayFormat;
        if (!display.isEmpty()) {
            QDate d = QDate::fromString(t, display);
            if (d.isValid()) {
                r.ok = true;
                r.value = type == QMetaType::QDate ? QVariant(d) : QVariant(d.startOfDay());
                return r;
            }
        }
        for (const char* f : dateFormats) {
            QDate d = QDate::fromString(t, QLatin1String(f));
            if (d.isValid()) {
                r.ok = true;
                r.value = type == QMetaType::QDate ? QVariant(d) : QVariant(d.startOfDay());
                return r;
            }
        }
        r.error = QStringLiteral("“%1”不是有效的日期（%2）").arg(text, caption(field));
        return r;
    }
    // Text.
    if (field.maxLength > 0 && text.size() > field.maxLength) {
        // The typed text is filled in last, so a %1 within it is not taken for a placeholder.
        r.error = QStringLiteral("%1最多%2个字符，输入的“%3”太长").arg(caption(field)).arg(field.maxLength).arg(text);
        return r;
    }
    // Unlike the other types, text keeps its leading and trailing spaces, and they count towards
    // maxLength.
    r.ok = true;
    r.value = text;
    return r;
}

QString fieldEditText(const Field& field, const QVariant& value)
{
    if (value.isNull())
        return {};
    // With no format set, a date is written in the first form that the parser's date list tries.
    if (field.editFormat.isEmpty() && field.displayFormat.isEmpty()) {
        if (value.typeId() == QMetaType::QDate)
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    return field.editText(value);
}

QString fieldDisplayText(const Field& field, const QVariant& value, const QString& formatOverride)
{
    if (formatOverride.isEmpty())
        return field.format(value);
    // The format is changed on a copy, so the data set's field keeps its own.
    Field f = field;
    f.displayFormat = formatOverride;
    return f.format(value);
}

QString footerDisplayText(const DbGridColumn& column, const Field* field, double sum, int count)
{
    switch (column.footer) {
    case DbGridColumn::Footer::None:
        return {};
    case DbGridColumn::Footer::Text:
        return column.footerText;
    case DbGridColumn::Footer::Count:
        return QString::number(count);
    case DbGridColumn::Footer::Sum:
        break;
    }
    // The first format that is not empty wins: footer, column, then field.
    QString fmt = !column.footerFormat.isEmpty() ? column.footerFormat : column.displayFormat;
    if (fmt.isEmpty() && field)
        fmt = field->displayFormat;
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 shows as 0.3.
    if (fmt.isEmpty())
        return QString::number(sum, 'g', 15);
    // The sum is a double even over an integer field, so the copy's type is changed to match;
    // without a field, a default one carries the format.
    Field plain = field ? *field : Field();
    plain.type = QMetaType::Double;
    return fieldDisplayText(plain, sum, fmt);
}

}  // namespace pw
