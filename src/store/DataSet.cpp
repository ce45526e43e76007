#include "store/DataSet.h"

#include "store/KeptStatement.h"

#include "store/DatabaseError.h"
#include "store/FieldText.h"
#include "store/Savepoint.h"
#include "store/Server.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <optional>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <sqlite3.h>

namespace pw {

namespace {

// Misuse by the program's own code (a field name no field has, a calculated value set outside its handler):
// a warning, and the test runs (which set PW_FATAL_RECORD_WARNINGS) stop at it, since it otherwise reads as
// nothing and goes unseen.
void misuse(const QString& message)
{
    static const bool fatal = qEnvironmentVariableIsSet("PW_FATAL_RECORD_WARNINGS");
    if (fatal)
        qFatal("%s", qPrintable(message));
    qWarning("%s", qPrintable(message));
}

// Doubles a quote inside the name, so a"b becomes "a""b". A quoted name keeps its case on a
// PostgreSQL server, which is why Impl::id() lowers it before it comes here.
QString quoteId(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Numeric text as typed text is read everywhere (FieldText); false when it is none.
bool parseNumber(const QString& text, double* out)
{
    const NumberReading n = ReadNumber(text, NumberKind::Real);
    if (!n.value) {
        return false;
    }
    *out = *n.value;
    return true;
}

// A key for hashing values that locate() and lookups treat as equal: numbers by value, text without case.
QString normalizedKey(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) {
        return QStringLiteral("\x01null");
    }
    // The prefix keeps kinds apart: the number 2 gives "n2", the text "2" gives "s2", and null has
    // a key of its own. Booleans share the numbers' keys, so true equals 1.
    const int t = v.metaType().id();
    if (isIntegerType(t) || t == QMetaType::Bool) {
        return QStringLiteral("n") + QString::number(v.toLongLong());
    }
    if (isFloatType(t)) {
        const double d = v.toDouble();
        if (d == double(qint64(d))) {  // 2.0 finds 2
            return QStringLiteral("n") + QString::number(qint64(d));
        }
        // Seventeen significant digits tell any two different doubles apart, so near values do not
        // fall on one key.
        return QStringLiteral("n") + QString::number(d, 'g', 17);
    }
    return QStringLiteral("s") + v.toString().toCaseFolded();
}

// Null equals null and nothing else. When at least one side is a number the other is parsed as
// one, so 2 matches the text "2.0"; if that fails, both are compared as text. Two texts are
// compared as text without case, so "2" and "2.0" differ.
bool sameValue(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn) {
        return an && bn;
    }
    const int ta = a.metaType().id();
    const int tb = b.metaType().id();
    if (isNumberType(ta) || isNumberType(tb)) {
        double da = 0, db = 0;
        bool oka = isNumberType(ta) ? (da = a.toDouble(), true) : parseNumber(a.toString(), &da);
        bool okb = isNumberType(tb) ? (db = b.toDouble(), true) : parseNumber(b.toString(), &db);
        if (oka && okb) {
            return da == db;
        }
    }
    return a.toString().compare(b.toString(), Qt::CaseInsensitive) == 0;
}

// Qt turns bools into integers for SQLite anyway; do it explicitly so stored booleans stay 0/1. A text leaves
// out NUL characters: no keyboard types one (a paste can bring one), a server cannot keep one in a text, and a
// search or an edit behaves the same on both engines without them.
QVariant bindable(const QVariant& v)
{
    if (v.isNull() || !v.isValid()) {
        return QVariant();
    }
    if (v.metaType().id() == QMetaType::Bool) {
        return QVariant(v.toBool() ? 1 : 0);
    }
    // A date is kept as its text "yyyy-MM-dd" on both engines, the form the pay run compares.
    if (v.metaType().id() == QMetaType::QDate) {
        return QVariant(StoredDateText(v.toDate()));
    }
    if (v.metaType().id() == QMetaType::QString) {
        const QString text = v.toString();
        if (text.contains(QChar(0)))
            return QVariant(QString(text).remove(QChar(0)));
    }
    return v;
}

// The statement of a query run by the SQLite driver, for reading its rows without the driver's per-cell
// copies; nullptr for another driver, or when the query asks for reals other than as doubles. The driver uses
// the SQLite library the program links (on Debian both are the system library).
sqlite3_stmt* sqliteStatement(const QSqlQuery& query)
{
    const QSqlResult* result = query.result();
    if (!result || !query.isSelect()) {
        return nullptr;
    }
    if (query.numericalPrecisionPolicy() != QSql::LowPrecisionDouble) {
        return nullptr;
    }
    // The variant's type name is compared before the cast, because the stored pointer is a
    // sqlite3_stmt only when the SQLite driver made it.
    const QVariant handle = result->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3_stmt* const*>(handle.constData());
}

// Shared by all data sets, because a calculated value may read another data set through a lookup
// field. It starts at 1 so that the 0 of a fresh Row does not match it.
quint64 g_changeStamp = 1;  // any loaded row of any data set changed: cached calculated values are stale

}  // namespace

// ---------------------------------------------------------------------------------------------------------

namespace {

// One loaded record. calc is a cache filled while reading a const row, hence mutable; it counts as
// current only while calcStamp equals g_changeStamp and its size equals the number of calculated
// fields.
struct Row {
    QVector<QVariant> v;             // data columns, in result order
    mutable QVector<QVariant> calc;  // calculated fields, in the order they were added
    mutable quint64 calcStamp = 0;   // g_changeStamp when calc was computed; 0 = never
};

struct Slot {
    std::unique_ptr<Field> f;
    int col = -1;        // data: column in Row::v; calculated: index in Row::calc; lookup: unused
    bool typed = false;  // data type taken from the database once
    // The type the engine gave the field last; a field whose type differs was typed by its screen (a date
    // column read as text, say), and keeps that type when the data set is opened again.
    QMetaType::Type engineType = QMetaType::UnknownType;
};

constexpr int kNewRecord = -1;  // view entry of the record being inserted (kept in the edit buffer)

// Reads the rows of a select the SQLite driver has run straight from its statement, without the driver's row
// cache and the copies out of it, and with one shared string for a text that recurs down a column (the month,
// the employee, the style, the workshop): long lists load markedly faster and take less memory. The values are
// made as the driver makes them: integers as qlonglong, reals as double, NULL as a null text, blobs as bytes,
// text as the engine's own UTF-16 form would give it.
class StatementReader {
public:
    StatementReader(sqlite3_stmt* stmt, int columns) : m_stmt(stmt), m_columns(columns), m_texts(size_t(columns)) {}

    // The driver has stepped to the first row already and hands it out without stepping; the rest are
    // stepped here. A failing step is reported as the driver reports it. The statement is reset at the end
    // so that it holds no read lock.
    void read(QSqlQuery& query, QList<Row>* out, QSqlError* error)
    {
        // An empty result ends here as well. The error copied then is not a valid one, and load()
        // takes that as success.
        if (!query.next()) {
            *error = query.lastError();
            return;
        }
        // The loop reads before it steps, since next() has already put the statement on the first
        // row; stepping first would lose that row.
        int rc = SQLITE_ROW;
        do {
            Row r;
            r.v.reserve(m_columns);
            for (int i = 0; i < m_columns; ++i) {
                r.v.append(value(i));
            }
            out->push_back(std::move(r));
        } while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            if (rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT) {
                rc = sqlite3_reset(m_stmt);  // the specific code of a generic error
            }
            *error = QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"),
                               QString(static_cast<const QChar*>(sqlite3_errmsg16(sqlite3_db_handle(m_stmt)))),
                               QSqlError::ConnectionError, QString::number(rc));
        }
        sqlite3_reset(m_stmt);
    }

private:
    // Texts met so far in one column, by their bytes; at most kMaxTexts, so that a column of different texts
    // costs no more than a bounded table.
    struct Texts {
        // Transparent hashing, together with std::equal_to<>, lets find() take the string_view
        // directly, so no std::string is built for a text already known.
        struct Hash {
            using is_transparent = void;
            size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
        };
        std::unordered_map<std::string, QString, Hash, std::equal_to<>> known;
    };
    // When the table of a column is full, texts already in it are still shared; new ones are
    // decoded for each cell and not added.
    static constexpr size_t kMaxTexts = 8192;

    QVariant value(int i)
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_NULL:
            // The variant is null but of type text, so isNull() is true and inferTypes() passes
            // over it.
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_BLOB:
            // The bytes are copied, because SQLite's buffer lasts only until the next step.
            return QVariant(
                QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
        default:
            break;
        }
        // This view points into the statement's own memory, which ends with the next step or a
        // conversion of the column. The table therefore keeps its own copy as the key.
        const std::string_view bytes(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)),
                                     size_t(sqlite3_column_bytes(m_stmt, i)));
        auto& known = m_texts[size_t(i)].known;
        const auto found = known.find(bytes);
        if (found != known.end()) {
            return QVariant(found->second);
        }
        if (known.size() < kMaxTexts) {
            // Decoded from the key, our own copy: asking the engine for its UTF-16 form frees the UTF-8 bytes.
            const auto added = known.emplace(bytes, QString()).first;
            added->second = decoded(i, added->first);
            return QVariant(added->second);
        }
        return QVariant(decoded(i, bytes));
    }

    // UTF-8 decoded by Qt where that gives what the engine's UTF-16 gives: not for bytes that are no valid
    // UTF-8 (the two replace them differently) nor for the byte 0xEF, which leads the byte-order mark and the
    // characters the engine replaces (U+FFFE, U+FFFF); those few texts are taken from the engine, which frees the
    // column's UTF-8 bytes as it converts: `bytes` is not read after that.
    QString decoded(int i, std::string_view bytes)
    {
        if (bytes.find('\xEF') == std::string_view::npos) {
            QString s = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
            // A real U+FFFD in the text would contain the byte 0xEF and be excluded above, so
            // finding one here means that Qt replaced invalid bytes.
            if (!s.contains(QChar::ReplacementCharacter)) {
                return s;
            }
        }
        // The length comes in bytes and is divided by the two bytes of a QChar: 6 bytes are 3
        // characters.
        return QString(static_cast<const QChar*>(sqlite3_column_text16(m_stmt, i)),
                       sqlite3_column_bytes16(m_stmt, i) / qsizetype(sizeof(QChar)));
    }

    sqlite3_stmt* m_stmt;
    int m_columns;
    std::vector<Texts> m_texts;
};

}  // namespace

struct DataSet::Impl {
    DataSet* q = nullptr;
    QSqlDatabase db;
    bool server = false;  // on a server: names in lower case there, in the schema's case here

    // A table or column name for a statement: a server keeps the schema's names in lower case.
    QString id(const QString& name) const { return quoteId(server ? name.toLower() : name); }

    // A result column's name as the program writes it: the server gives every unquoted name back in lower case.
    QString nameCase(const QString& name) const
    {
        // A server gives back capitals only for a name that was quoted in the statement, so such a
        // name is already as the program wrote it.
        if (!server || name != name.toLower())
            return name;
        return ResultColumnCase(name, sql, tableSource ? table : updTable);
    }

    bool tableSource = false;
    QString table, whereClause, orderBy, sql;
    QVariantList params;
    QString updTable, updKey;
    bool readOnlyFlag = false;
    bool keepStatement = false;

    std::vector<Slot> fields;
    QHash<QString, int> byName;                   // case-folded name → slot
    QHash<QString, int> exactName;                // name as written → slot (the common case, without folding)
    std::vector<std::unique_ptr<Field>> retired;  // fields gone after a reopen; kept so references stay valid
    int dataCols = 0;
    int calcCount = 0;
    QSet<QString> writable;  // case-folded columns of the update table

    QList<Row> rows;    // every loaded row, in result order
    QVector<int> view;  // rows passing the filter (indices into rows; kNewRecord for the new record)
    int cur = -1;       // position in view
    bool bofFlag = true, eofFlag = true;
    DataSet::State st = DataSet::State::Inactive;

    Row buf;                // edit buffer while editing or inserting
    QVector<bool> touched;  // data columns set since edit()/append()
    bool modified = false;
    // True while beforePost or the write runs. A handler that posts or moves during that time is
    // refused instead of starting a second write.
    bool posting = false;
    quint64 openSerial = 0;  // grows at every open/refresh: handlers may reopen the data set under us

    QString lastError;
    // The kind of the database's refusal behind lastError, while lastError is still its text.
    DatabaseError dbError;
    QString dbErrorText;
    DataSet::Filter filter;
    // Depth of nested disableControls() calls; signals other than errorOccurred are held back
    // while it is above 0.
    int disabled = 0;

    QSet<DataSet*> lookupSources;                             // data sets our lookup fields read from
    mutable QHash<QString, QHash<QString, int>> lookupIndex;  // key field → normalized key → row
    mutable const Row* calcRow = nullptr;                     // row onCalcFields works on

    // --- helpers ---------------------------------------------------------------------------------------
    bool editing() const { return st == DataSet::State::Edit || st == DataSet::State::Insert; }
    bool active() const { return st != DataSet::State::Inactive; }

    int slotOf(const QString& name) const
    {
        const int exact = exactName.value(name, -1);
        return exact >= 0 ? exact : byName.value(name.toCaseFolded(), -1);
    }

    // The record at a view position, or nullptr outside the view. While editing, the current
    // position gives the buffer and not the stored row, so readers see changes that are not saved
    // yet.
    const Row* rowAtPos(int pos) const
    {
        if (pos < 0 || pos >= view.size()) {
            return nullptr;
        }
        if (editing() && pos == cur) {
            return &buf;
        }
        const int r = view.at(pos);
        return r == kNewRecord ? &buf : &rows.at(r);
    }

    // While onCalcFields runs, the row being computed stands in for the cursor's, so value()
    // inside the handler reads that row wherever the cursor is.
    const Row* currentRow() const { return calcRow ? calcRow : rowAtPos(cur); }

    // Must follow each change to rows. The lookup indexes hold row numbers, which would otherwise
    // lead to the wrong records, and raising the stamp makes cached calculated values be computed
    // again on their next read.
    void rowsChanged()
    {
        lookupIndex.clear();
        ++g_changeStamp;
    }

    QVariant calcValue(const Row& r, int idx) const
    {
        if (r.calcStamp != g_changeStamp || r.calc.size() != calcCount) {
            // Size and stamp are set before the handler runs. A handler that reads a calculated
            // field of the same row therefore gets what is there so far, instead of starting the
            // calculation again without end.
            r.calc = QVector<QVariant>(calcCount);
            r.calcStamp = g_changeStamp;
            if (q->onCalcFields) {
                // The previous row is put back afterwards, because a handler may read a calculated
                // value of another row and so cause a nested calculation.
                const Row* saved = calcRow;
                calcRow = &r;
                q->onCalcFields(*q);
                calcRow = saved;
            }
        }
        return idx < r.calc.size() ? r.calc.at(idx) : QVariant();
    }

    // Reads one field of one row. A lookup field takes its key from the same row by calling this
    // again, so the key may itself be a lookup or calculated field. An unknown slot, a null key or
    // a lookup data set that is gone gives an empty value.
    QVariant valueOf(const Row& r, int slot) const
    {
        if (slot < 0 || slot >= int(fields.size())) {
            return QVariant();
        }
        const Slot& s = fields[size_t(slot)];
        switch (s.f->kind) {
        case Field::Kind::Data:
            return s.col >= 0 && s.col < r.v.size() ? r.v.at(s.col) : QVariant();
        case Field::Kind::Lookup: {
            if (!s.f->lookupDataSet) {
                return QVariant();
            }
            const QVariant key = valueOf(r, slotOf(s.f->keyField));
            if (key.isNull()) {
                return QVariant();
            }
            return s.f->lookupDataSet->lookup(s.f->lookupKeyField, key, s.f->lookupResultField);
        }
        case Field::Kind::Calculated:
            return calcValue(r, s.col);
        }
        return QVariant();
    }

    // The returned function refers to r without copying it, so it must not be kept longer than the
    // row stays in place.
    DataSet::RowAccessor accessor(const Row& r) const
    {
        return [this, &r](const QString& name) { return valueOf(r, slotOf(name)); };
    }

    bool passes(const Row& r) const { return !filter || filter(accessor(r)); }

    // Lists the rows that pass the filter in stored order. The row numbered keepRow stays even
    // when the filter rejects it; -1 keeps none. The entry of a new record is lost here, and
    // setFilter() puts it back.
    void rebuildView(int keepRow)
    {
        view.clear();
        view.reserve(rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            if (i == keepRow || passes(rows.at(i))) {
                view.push_back(i);
            }
        }
    }

    // --- signals (silent while controls are disabled) -----------------------------------------------------
    bool quiet() const { return disabled > 0; }
    void emitState()
    {
        if (!quiet()) {
            Q_EMIT q->stateChanged(st);
        }
    }
    void emitCurrent()
    {
        if (!quiet()) {
            Q_EMIT q->currentChanged(cur + 1);
        }
    }
    void emitRecord(int pos)
    {
        if (!quiet() && pos >= 0) {
            Q_EMIT q->recordChanged(pos);
        }
    }
    void emitReset()
    {
        if (!quiet()) {
            Q_EMIT q->reset();
        }
    }
    QString sqlErrorText(const QSqlError& e)
    {
        dbError = DatabaseErrorOf(e);
        dbErrorText = DatabaseErrorText(e);
        return dbErrorText;
    }
    void fail(const QString& message)
    {
        lastError = message;
        Q_EMIT q->errorOccurred(message);
    }

    // --- fields -------------------------------------------------------------------------------------------
    void rebuildNames()
    {
        byName.clear();
        exactName.clear();
        calcCount = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            Slot& s = fields[i];
            // Calculated fields are numbered anew in slot order. Values cached under the old
            // numbers must not be used after that, so the stamp has to rise once fields were
            // added.
            if (s.f->kind == Field::Kind::Calculated) {
                s.col = calcCount++;
            }
            const QString key = s.f->name.toCaseFolded();
            // Of two names that differ only in case the first slot keeps the name.
            if (!byName.contains(key)) {
                byName.insert(key, int(i));
                exactName.insert(s.f->name, int(i));
            }
        }
    }

    Field& addField(const QString& name, Field::Kind kind)
    {
        // A name already in use keeps its Field object and gets the new kind, so references to it
        // and settings made on it stay.
        const int existing = slotOf(name);
        if (existing >= 0) {
            Field& f = *fields[size_t(existing)].f;
            f.kind = kind;
            rebuildNames();
            return f;
        }
        Slot s;
        s.f = std::make_unique<Field>();
        s.f->name = name;
        s.f->label = name;
        s.f->kind = kind;
        fields.push_back(std::move(s));
        rebuildNames();
        return *fields.back().f;
    }

    // Result columns become the data fields, keeping what was set on fields of the same name.
    void adoptColumns(const QSqlRecord& rec)
    {
        std::vector<Slot> next;
        QSet<QString> seen;
        for (int i = 0; i < rec.count(); ++i) {
            const QString given = nameCase(rec.fieldName(i));
            QString name = given;
            QString folded = name.toCaseFolded();
            for (int n = 1; seen.contains(folded); ++n) {  // duplicate names of a join
                name = given + QLatin1Char('_') + QString::number(n);
                folded = name.toCaseFolded();
            }
            seen.insert(folded);
            Slot s;
            auto it = std::find_if(fields.begin(), fields.end(), [&](const Slot& o) {
                return o.f && o.f->kind == Field::Kind::Data && o.f->name.toCaseFolded() == folded;
            });
            if (it != fields.end()) {
                s.f = std::move(it->f);
                s.engineType = it->engineType;
                s.typed = it->typed || (it->engineType != QMetaType::UnknownType && s.f->type != it->engineType);
            } else {
                s.f = std::make_unique<Field>();
                s.f->name = name;
                s.f->label = name;
                // The hidden key (a server's own column on tables without a key) is never shown nor typed in.
                if ((keyIsRowid() || server) && folded == QStringLiteral("rowid")) {
                    s.f->visible = false;
                    s.f->readOnly = true;
                }
            }
            if (!s.typed) {
                const int t = rec.field(i).metaType().id();
                s.f->type = t == QMetaType::UnknownType ? QMetaType::QString : QMetaType::Type(t);
                s.engineType = s.f->type;
            }
            s.col = i;
            next.push_back(std::move(s));
        }
        for (Slot& o : fields) {
            if (!o.f) {
                continue;
            }
            if (o.f->kind == Field::Kind::Data) {
                retired.push_back(std::move(o.f));
            } else {
                next.push_back(std::move(o));
            }
        }
        fields = std::move(next);
        dataCols = rec.count();
        rebuildNames();
    }

    // A lookup field left as text takes the type of the field it shows (numbers align and format as such).
    void adoptLookupTypes()
    {
        for (Slot& s : fields) {
            Field& f = *s.f;
            if (f.kind != Field::Kind::Lookup || s.typed || !f.lookupDataSet || f.type != QMetaType::QString) {
                continue;
            }
            if (const Field* r = f.lookupDataSet->findField(f.lookupResultField)) {
                if (f.lookupDataSet->isActive()) {
                    f.type = r->type;
                    s.engineType = f.type;
                    s.typed = true;
                }
            }
        }
    }

    // Columns declared without a type (expressions, some views) report text; take the stored type instead.
    void inferTypes()
    {
        for (Slot& s : fields) {
            if (s.typed || s.f->kind != Field::Kind::Data) {
                continue;
            }
            // Declared types are final; text may be an undeclared column, settled by its first value
            // (an empty result leaves it open for the next open).
            if (s.f->type != QMetaType::QString) {
                s.typed = true;
                continue;
            }
            for (const Row& r : rows) {
                const QVariant& v = r.v.at(s.col);
                if (v.isNull()) {
                    continue;
                }
                const int t = v.metaType().id();
                if (isIntegerType(t)) {
                    s.f->type = QMetaType::LongLong;
                } else if (isFloatType(t)) {
                    s.f->type = QMetaType::Double;
                }
                s.engineType = s.f->type;
                s.typed = true;
                break;
            }
        }
    }

    // A table without a key of its own is written by rowid: setTable(name, "rowid") reads it as a hidden
    // read-only first column.
    bool keyIsRowid() const { return updKey.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0; }
    // "*" does not return SQLite's own rowid, so it is asked for by name: select rowid as "rowid",
    // * from "t".
    QString rowidColumn() const
    {
        // On a server the hidden key is a column of the table, read with the others.
        return keyIsRowid() && !server ? QStringLiteral("rowid as ") + quoteId(updKey) + QStringLiteral(", ")
                                       : QString();
    }

    // Only the table name is quoted. Condition and order go into the statement as SQL text, so
    // values belong in params, bound to the question marks in their order.
    QString selectText() const
    {
        if (!tableSource) {
            return sql;
        }
        QString s = QStringLiteral("select ") + rowidColumn() + QStringLiteral("* from ") + id(table);
        if (!whereClause.trimmed().isEmpty()) {
            s += QStringLiteral(" where ") + whereClause;
        }
        if (!orderBy.trimmed().isEmpty()) {
            s += QStringLiteral(" order by ") + orderBy;
        }
        return s;
    }

    // Runs the select; on success replaces fields and returns the rows.
    bool load(QList<Row>* out)
    {
        std::optional<KeptStatement> kept;
        QSqlQuery fresh;
        if (server && keepStatement) {
            kept.emplace(db, selectText());
        } else {
            fresh = QSqlQuery(db);
            fresh.setForwardOnly(true);
            fresh.prepare(selectText());
        }
        QSqlQuery* current = kept ? &kept->query() : &fresh;
        const auto run = [this](QSqlQuery& q) {
            if (q.lastError().isValid())  // not prepared
                return false;
            q.setForwardOnly(true);
            for (const QVariant& p : params) {
                q.addBindValue(bindable(p));
            }
            return q.exec();
        };
        if (!run(*current)) {
            // A kept statement the server no longer accepts (its tables changed since) is prepared anew, once.
            // Inside a transaction the failure has spoilt it and the second try fails too: the first error is
            // the one said.
            const QSqlError first = current->lastError();
            if (kept) {
                kept.reset();  // a failed statement is not kept
                current = &kept.emplace(db, selectText()).query();
                run(*current);
            }
            if (!current->isActive()) {
                lastError = sqlErrorText(first);
                return false;
            }
        }
        QSqlQuery& query = *current;
        adoptColumns(query.record());
        const int n = dataCols;
        QList<Row> loaded;
        QSqlError stepError;
        if (sqlite3_stmt* stmt = sqliteStatement(query)) {
            StatementReader(stmt, n).read(query, &loaded, &stepError);
        } else {
            while (query.next()) {
                Row r;
                r.v.resize(n);
                for (int i = 0; i < n; ++i) {
                    r.v[i] = query.value(i);
                }
                loaded.push_back(std::move(r));
            }
            stepError = query.lastError();
        }
        if (stepError.isValid()) {
            lastError = sqlErrorText(stepError);
            return false;
        }
        *out = std::move(loaded);

        writable.clear();
        if (!updTable.isEmpty()) {
            const QSqlRecord rec = db.record(server ? updTable.toLower() : updTable);
            for (int i = 0; i < rec.count(); ++i) {
                writable.insert(rec.fieldName(i).toCaseFolded());
            }
        }
        return true;
    }

    // -1 when the result has no data column of the key's name; saving and deleting are then
    // refused, since the record could not be found in the table.
    int keyCol() const
    {
        const int s = slotOf(updKey);
        if (s < 0 || fields[size_t(s)].f->kind != Field::Kind::Data) {
            return -1;
        }
        return fields[size_t(s)].col;
    }

    // --- conversion of values set by screens and editors ------------------------------------------------
    bool coerce(const Field& f, const QVariant& in, QVariant* out, QString* error) const
    {
        if (in.isNull() || !in.isValid()) {
            *out = QVariant();
            return true;
        }
        const int ft = f.type;
        const int vt = in.metaType().id();
        const bool text = vt == QMetaType::QString || vt == QMetaType::QByteArray;
        if (isIntegerType(ft) || isFloatType(ft) || ft == QMetaType::Bool) {
            if (text) {
                const QString s = in.toString().trimmed();
                if (s.isEmpty()) {
                    *out = QVariant();
                    return true;
                }
                if (ft == QMetaType::Bool) {
                    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
                        *out = 1;
                        return true;
                    }
                    if (s.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
                        *out = 0;
                        return true;
                    }
                }
                const NumberKind kind = isFloatType(ft) ? NumberKind::Real : NumberKind::Integer;
                const NumberReading n = ReadNumber(s, kind);
                if (!n.value) {
                    *error = NumberMessage(n, s, f.label, kind);
                    return false;
                }
                if (kind == NumberKind::Integer) {
                    *out = qlonglong(*n.value);
                } else {
                    *out = *n.value;
                }
                return true;
            }
            if (isFloatType(vt) && !std::isfinite(in.toDouble())) {
                *error = NumberMessage({{}, NumberProblem::NotANumber}, in.toString(), f.label,
                                       isFloatType(ft) ? NumberKind::Real : NumberKind::Integer);
                return false;
            }
            if (vt == QMetaType::Bool) {
                *out = in.toBool() ? 1 : 0;
                return true;
            }
            if (isIntegerType(ft) || ft == QMetaType::Bool) {
                if (isFloatType(vt)) {
                    const double d = in.toDouble();
                    if (d != double(qint64(d))) {
                        *error = QStringLiteral("“%1”不是有效的整数（%2）").arg(in.toString(), f.label);
                        return false;
                    }
                    *out = qlonglong(d);
                    return true;
                }
                *out = isIntegerType(vt) ? QVariant(in.toLongLong()) : in;
                return true;
            }
            *out = isNumberType(vt) ? QVariant(in.toDouble()) : in;
            return true;
        }
        // A date field takes text by the date rule; anything else than a date is refused, never stored as typed.
        if ((ft == QMetaType::QDate || ft == QMetaType::QDateTime) && text) {
            const ParsedInput p = parseFieldInput(f, in.toString());
            if (!p.ok) {
                *error = p.error;
                return false;
            }
            *out = p.value;
            return true;
        }
        if (ft == QMetaType::QString && (isNumberType(vt) || vt == QMetaType::QDate || vt == QMetaType::QDateTime)) {
            if (vt == QMetaType::QDate) {
                *out = in.toDate().toString(Qt::ISODate);
            } else if (vt == QMetaType::QDateTime) {
                *out = in.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            } else if (isFloatType(vt)) {
                *out = QString::number(in.toDouble(), 'g', 15);
            } else {
                *out = in.toString();
            }
            return true;
        }
        *out = in;
        return true;
    }

    // --- writing --------------------------------------------------------------------------------------------
    // Re-reads one row of the update table and copies the columns the data set has into buf.
    void reread(const QString& where, const QVariant& key)
    {
        // Brings defaults, a new key and other values the table itself filled in into buf. A
        // failing re-read does not make the save fail: buf then keeps the values as entered.
        // Columns the table does not have, such as joined ones, keep their values too.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(QStringLiteral("select ") + rowidColumn() + QStringLiteral("* from ") + id(updTable)
                           + QStringLiteral(" where ") + where)) {
            return;
        }
        query.addBindValue(key);
        if (!query.exec() || !query.next()) {
            return;
        }
        const QSqlRecord rec = query.record();
        for (int i = 0; i < rec.count(); ++i) {
            // slotOf() ignores case, so the lower-case names of a server find their fields here.
            const int s = slotOf(rec.fieldName(i));
            if (s >= 0 && fields[size_t(s)].f->kind == Field::Kind::Data) {
                buf.v[fields[size_t(s)].col] = query.value(i);
            }
        }
    }

    // On a server every write takes the writers' lock and a failing statement is rolled back alone (see
    // Savepoint); on a file a lone statement does both itself.
    bool write()
    {
        if (!server) {
            return writeStatement();
        }
        Savepoint tx(db, QStringLiteral("pw_dataset_write"));
        if (!tx.isActive()) {
            lastError = tx.error();
            return false;
        }
        if (!writeStatement()) {
            // The driver takes a connection it lost for closed, and its later statements then fail without a word.
            if (!db.isOpen()) {
                lastError = ConnectionLostMessage();
            }
            return false;
        }
        if (!tx.commit()) {
            lastError = tx.error();
            return false;
        }
        return true;
    }

    // Builds an insert or update from buf, according to the state, and reads the row back
    // afterwards. It does not change rows or the state; post() does so after success.
    bool writeStatement()
    {
        if (updTable.isEmpty()) {
            lastError = QStringLiteral("数据只读，不能保存");
            return false;
        }
        const int kc = keyCol();
        if (kc < 0) {
            lastError = QStringLiteral("数据集中没有关键字段 %1，不能保存").arg(updKey);
            return false;
        }
        QStringList cols;
        QVariantList vals;
        const bool inserting = st == DataSet::State::Insert;
        for (const Slot& s : fields) {
            if (s.f->kind != Field::Kind::Data || !writable.contains(s.f->name.toCaseFolded())) {
                continue;
            }
            const QVariant& v = buf.v.at(s.col);
            // An update sends only the columns that were set, so it does not overwrite what
            // another program changed in the others. An insert also sends untouched columns that
            // have a value, such as defaults from onNewRecord. An untouched null is left out, so
            // the table's default applies, but a null set on purpose is sent.
            if (inserting ? (touched.at(s.col) || !v.isNull()) : touched.at(s.col)) {
                cols << id(s.f->name);
                vals << bindable(v);
            }
        }

        QSqlQuery query(db);
        if (inserting) {
            QString text = QStringLiteral("insert into ") + id(updTable);
            // With no column to name, an empty list of columns would not be valid SQL.
            if (cols.isEmpty()) {
                text += QStringLiteral(" default values");
            } else {
                QStringList marks;
                for (int i = 0; i < cols.size(); ++i) {
                    marks << QStringLiteral("?");
                }
                text += QStringLiteral(" (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (")
                        + marks.join(QLatin1Char(',')) + QLatin1Char(')');
            }
            if (server) {
                text += QStringLiteral(" returning ") + id(updKey);  // the new key (the driver gives no row id)
            }
            if (!query.prepare(text)) {
                lastError = sqlErrorText(query.lastError());
                return false;
            }
            for (const QVariant& v : vals) {
                query.addBindValue(v);
            }
            if (!query.exec()) {
                lastError = sqlErrorText(query.lastError());
                return false;
            }
            if (server) {
                if (query.next()) {
                    reread(id(updKey) + QStringLiteral(" = ?"), query.value(0));
                }
                return true;
            }
            // SQLite reports the rowid of the new row, and the row is read back by it, because the
            // key may be a different column whose value is not known here.
            const QVariant rowid = query.lastInsertId();
            if (rowid.isValid()) {
                reread(QStringLiteral("rowid = ?"), rowid);
            }
            return true;
        }

        // The key comes from the stored row, not from buf, because the edit may have changed the
        // key itself: after changing id 5 to 7 the statement must still look for 5.
        const QVariant oldKey = rows.at(view.at(cur)).v.at(kc);
        if (oldKey.isNull()) {
            lastError = QStringLiteral("记录没有关键字段 %1 的值，不能保存").arg(updKey);
            return false;
        }
        // When none of the table's columns was touched no statement is run, but the record is
        // still read again below.
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString& c : cols) {
                sets << c + QStringLiteral(" = ?");
            }
            const QString text = QStringLiteral("update ") + id(updTable) + QStringLiteral(" set ")
                                 + sets.join(QStringLiteral(", ")) + QStringLiteral(" where ") + id(updKey)
                                 + QStringLiteral(" = ?");
            if (!query.prepare(text)) {
                lastError = sqlErrorText(query.lastError());
                return false;
            }
            for (const QVariant& v : vals) {
                query.addBindValue(v);
            }
            // Bound last, because its question mark follows those of the set list.
            query.addBindValue(bindable(oldKey));
            if (!query.exec()) {
                lastError = sqlErrorText(query.lastError());
                return false;
            }
            // Both engines count the rows that matched, even when the values are equal to the old
            // ones. Zero therefore means that the row is gone.
            if (query.numRowsAffected() == 0) {
                lastError = QStringLiteral("要保存的记录已不存在（可能已被删除），请刷新后再试");
                return false;
            }
        }
        // The row is now found under its new key; if buf has none, the old one still serves.
        const QVariant newKey = buf.v.at(kc).isNull() ? oldKey : buf.v.at(kc);
        reread(id(updKey) + QStringLiteral(" = ?"), bindable(newKey));
        return true;
    }

    // Makes the cursor leave the edit or insert state before a move. An unmodified record is
    // cancelled (a new one disappears), a modified one posted.
    bool leaveEditing() { return q->checkBrowseMode(); }

    // Puts the cursor at pos, clamped to the view, or at -1 when the view is empty. afterScroll
    // runs when the position changed, or in any case with alwaysScroll, which first() and last()
    // use. Except for an empty view, the flags for both ends are the caller's business.
    void moveTo(int pos, bool alwaysScroll)
    {
        const int old = cur;
        if (view.isEmpty()) {
            cur = -1;
            bofFlag = eofFlag = true;
        } else {
            cur = std::clamp(pos, 0, int(view.size()) - 1);
        }
        if (cur != old) {
            emitCurrent();
        }
        if ((cur != old || alwaysScroll) && q->afterScroll) {
            q->afterScroll(*q);
        }
    }

    // Posts or cancels pending edits ahead of a move to view position target (as numbered before);
    // returns false when the move must not happen. *target is adjusted when a new record vanished.
    bool prepareMove(int* target, bool* reopened)
    {
        *reopened = false;
        if (!editing()) {
            return true;
        }
        // Size, position and serial are noted before the edit ends, since posting or cancelling
        // runs handlers that may change all three.
        const int before = int(view.size());
        const int at = cur;
        const quint64 serial = openSerial;
        if (!leaveEditing()) {
            return false;
        }
        // Returns true, because the edit did end, but positions taken before mean nothing in a
        // reopened or closed data set. Callers must look at *reopened or search anew.
        if (openSerial != serial || !active()) {
            *reopened = true;
            return true;
        }
        // Only a cancelled new record shortens the view. With the new record at position 2, next()
        // aims at 3; after its removal that record stands at 2, so the target goes down by one.
        // Targets before it stay.
        if (int(view.size()) < before && target) {
            if (*target > at) {
                --*target;
            } else if (*target == at) {
                *target = cur;
            }
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------------------

DataSet::DataSet(QSqlDatabase db, QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->q = this;
    d->db = db;
    d->server = IsServerConnection(db);
}

DataSet::~DataSet() = default;

QSqlDatabase DataSet::database() const
{
    return d->db;
}

// Takes effect at the next open() or refresh(). The table read also becomes the one written to.
// Table t with the condition "a = ?" and the order "b" gives: select * from "t" where a = ? order
// by b.
void DataSet::setTable(const QString& table, const QString& keyField, const QString& whereClause,
                       const QVariantList& params, const QString& orderBy)
{
    d->tableSource = true;
    d->table = table;
    d->whereClause = whereClause;
    d->params = params;
    d->orderBy = orderBy;
    d->sql.clear();
    d->updTable = table;
    d->updKey = keyField;
}

// Leaves the update table and key as they are, so setUpdateTable() may be called before or after
// this; a table named earlier by setTable() also stays the target until it is replaced.
void DataSet::setQuery(const QString& sql, const QVariantList& params)
{
    d->tableSource = false;
    d->sql = sql;
    d->params = params;
    d->table.clear();
    d->whereClause.clear();
    d->orderBy.clear();
}

// The new values are used at the next load. open() does nothing on an open data set, so there it
// takes refresh(), or close() and open().
void DataSet::setParams(const QVariantList& params)
{
    d->params = params;
}

// Call this before open(): the columns that may be written are read from the table during the
// load, so after a later change saving goes by the old list until the next load.
void DataSet::setUpdateTable(const QString& table, const QString& keyField)
{
    d->updTable = table;
    d->updKey = keyField;
}

QString DataSet::updateTable() const
{
    return d->updTable;
}

QString DataSet::keyField() const
{
    return d->updKey;
}

bool DataSet::isReadOnly() const
{
    return d->updTable.isEmpty() || d->readOnlyFlag;
}

QString DataSet::rightRefused(TableRight right) const
{
    if (d->updTable.isEmpty() || RoleMay(d->db, d->updTable, right))
        return {};
    const char* action = right == TableRight::Add      ? "新增记录"
                         : right == TableRight::Change ? "修改记录"
                         : right == TableRight::Remove ? "删除记录"
                                                       : "读取记录";
    return NoRightMessage(QString::fromUtf8(action));
}

void DataSet::setReadOnly(bool readOnly)
{
    d->readOnlyFlag = readOnly;
}

void DataSet::setKeepStatement(bool keep)
{
    d->keepStatement = keep;
}

// --- open / close ----------------------------------------------------------------------------------------

bool DataSet::open()
{
    if (d->active()) {
        return true;
    }
    d->lastError.clear();
    QList<Row> loaded;
    if (!d->load(&loaded)) {
        Q_EMIT errorOccurred(d->lastError);
        return false;
    }
    d->rows = std::move(loaded);
    // The order matters: types are inferred from the new rows, rowsChanged() then drops what was
    // cached for the old ones, and the view comes last because its filter may read calculated and
    // lookup values.
    d->inferTypes();
    d->rowsChanged();
    ++d->openSerial;
    d->rebuildView(-1);
    d->cur = d->view.isEmpty() ? -1 : 0;
    // The first record counts as the beginning, while eof is true only for an empty result, so a
    // loop that runs until eof() starts correctly.
    d->bofFlag = true;
    d->eofFlag = d->view.isEmpty();
    d->st = State::Browse;
    d->modified = false;
    d->emitReset();
    d->emitState();
    d->emitCurrent();
    if (afterOpen) {
        afterOpen(*this);
    }
    // afterOpen may have closed the data set again.
    if (afterScroll && d->st != State::Inactive) {
        afterScroll(*this);
    }
    return true;
}

void DataSet::close()
{
    if (!d->active()) {
        return;
    }
    // Pending changes are dropped without being saved. Fields and their settings stay for the next
    // open(), and the state changes first, so receivers of the signals below already see a closed
    // data set.
    d->st = State::Inactive;
    d->rows.clear();
    d->view.clear();
    d->buf = Row();
    d->touched.clear();
    d->modified = false;
    d->cur = -1;
    d->bofFlag = d->eofFlag = true;
    d->rowsChanged();
    ++d->openSerial;
    d->emitReset();
    d->emitState();
    d->emitCurrent();
}

bool DataSet::isActive() const
{
    return d->active();
}

bool DataSet::refresh()
{
    if (!d->active()) {
        return false;
    }
    d->lastError.clear();
    bool reopened = false;
    if (!d->prepareMove(nullptr, &reopened)) {
        return false;
    }
    // Ending the edit ran handlers, and one of them may have closed the data set.
    if (!d->active()) {
        return false;
    }
    const int kc = d->keyCol();
    QVariant key;
    const Row* r = d->rowAtPos(d->cur);
    if (r && kc >= 0) {
        key = r->v.at(kc);
    }
    const int oldPos = d->cur;
    QList<Row> loaded;
    // A failed load leaves rows, view and cursor in place, so the old list stays on show.
    if (!d->load(&loaded)) {
        Q_EMIT errorOccurred(d->lastError);
        return false;
    }
    d->rows = std::move(loaded);
    d->inferTypes();
    d->rowsChanged();
    ++d->openSerial;
    d->rebuildView(-1);
    int pos = -1;
    // The key column is looked up again, since the new result may have it at another position.
    const int nkc = d->keyCol();
    if (!key.isNull() && nkc >= 0) {
        for (int i = 0; i < d->view.size(); ++i) {
            if (sameValue(d->rows.at(d->view.at(i)).v.at(nkc), key)) {
                pos = i;
                break;
            }
        }
    }
    const bool sameRecord = pos >= 0;
    if (pos < 0) {
        // The record is gone or has no key: the cursor keeps its position as far as the list
        // reaches. From position 9 in a list that now has 7 records it goes to 6. afterScroll runs
        // in this case but not when the same record was found again.
        pos = std::min(std::max(oldPos, 0), int(d->view.size()) - 1);
    }
    d->cur = d->view.isEmpty() ? -1 : pos;
    d->bofFlag = d->cur <= 0;
    d->eofFlag = d->view.isEmpty();
    d->emitReset();
    d->emitCurrent();
    if (!sameRecord && afterScroll) {
        afterScroll(*this);
    }
    return true;
}

QString DataSet::lastError() const
{
    return d->lastError;
}

DatabaseError DataSet::lastDatabaseError() const
{
    return !d->lastError.isEmpty() && d->lastError == d->dbErrorText ? d->dbError : DatabaseError();
}

// --- fields ------------------------------------------------------------------------------------------------

int DataSet::fieldCount() const
{
    return int(d->fields.size());
}

QStringList DataSet::fieldNames() const
{
    QStringList out;
    for (const Slot& s : d->fields) {
        out << s.f->name;
    }
    return out;
}

Field& DataSet::field(const QString& name)
{
    Field* f = findField(name);
    if (!f) {
        // An unknown name ends the program; use findField() where a field may be missing.
        qFatal("DataSet: unknown field %s", qPrintable(name));
    }
    return *f;
}

const Field& DataSet::field(const QString& name) const
{
    return const_cast<DataSet*>(this)->field(name);
}

Field* DataSet::findField(const QString& name)
{
    const int s = d->slotOf(name);
    return s < 0 ? nullptr : d->fields[size_t(s)].f.get();
}

Field& DataSet::fieldAt(int index)
{
    return *d->fields.at(size_t(index)).f;
}

int DataSet::fieldIndex(const QString& name) const
{
    return d->slotOf(name);
}

Field& DataSet::addLookupField(const QString& name, const QString& keyField, DataSet* lookup,
                               const QString& lookupKeyField, const QString& lookupResultField)
{
    Field& f = d->addField(name, Field::Kind::Lookup);
    f.keyField = keyField;
    f.lookupDataSet = lookup;
    f.lookupKeyField = lookupKeyField;
    f.lookupResultField = lookupResultField;
    f.readOnly = false;
    if (lookup) {
        // A change in the lookup rows changes what this data set shows.
        if (!d->lookupSources.contains(lookup)) {
            d->lookupSources.insert(lookup);
            connect(lookup, &DataSet::reset, this, [this] {
                d->adoptLookupTypes();
                d->emitReset();
            });
            // The source is already being destroyed, so its pointer is only compared, not used.
            // Fields that read from it lose the pointer and give empty values from then on.
            connect(lookup, &QObject::destroyed, this, [this, lookup] {
                d->lookupSources.remove(lookup);
                for (Slot& s : d->fields) {
                    if (s.f->lookupDataSet == lookup) {
                        s.f->lookupDataSet = nullptr;
                    }
                }
            });
        }
    }
    d->adoptLookupTypes();
    if (d->active()) {
        d->emitReset();
    }
    return f;
}

Field& DataSet::addCalculatedField(const QString& name, QMetaType::Type type)
{
    Field& f = d->addField(name, Field::Kind::Calculated);
    f.type = type;
    // The new field has no values in the rows cached so far, so they all have to be calculated
    // again.
    ++g_changeStamp;
    if (d->active()) {
        d->emitReset();
    }
    return f;
}

// --- records -------------------------------------------------------------------------------------------------

int DataSet::recordCount() const
{
    return int(d->view.size());
}

bool DataSet::isEmpty() const
{
    return d->view.isEmpty();
}

int DataSet::recNo() const
{
    return d->cur + 1;
}

bool DataSet::setRecNo(int recNo)
{
    if (!d->active() || recNo < 1 || recNo > d->view.size()) {
        return false;
    }
    if (recNo == d->cur + 1) {
        return true;  // already there: not a move, editing goes on
    }
    int target = recNo - 1;
    bool reopened = false;
    if (!d->prepareMove(&target, &reopened)) {
        return false;
    }
    if (reopened || d->view.isEmpty()) {
        return false;  // saving reopened the data set: the old record number means nothing now
    }
    // Both flags are cleared even when the target is the first or last record; first(), last() and
    // steps beyond an end are what set them.
    d->bofFlag = d->eofFlag = false;
    d->moveTo(target, false);
    return true;
}

void DataSet::first()
{
    if (!d->active()) {
        return;
    }
    int target = 0;
    bool reopened = false;
    if (!d->prepareMove(&target, &reopened) || reopened) {
        return;
    }
    // afterScroll runs even when the cursor was on the first record already; the flags are set
    // after it.
    d->moveTo(0, true);
    d->bofFlag = true;
    d->eofFlag = d->view.isEmpty();
}

void DataSet::prior()
{
    if (!d->active()) {
        return;
    }
    int target = d->cur - 1;
    bool reopened = false;
    if (!d->prepareMove(&target, &reopened) || reopened) {
        return;
    }
    if (d->view.isEmpty()) {
        d->bofFlag = d->eofFlag = true;
        return;
    }
    // Already on the first record: the cursor stays and only bof becomes true.
    if (target < 0) {
        d->bofFlag = true;
        return;
    }
    d->bofFlag = d->eofFlag = false;
    d->moveTo(target, false);
}

void DataSet::next()
{
    if (!d->active()) {
        return;
    }
    int target = d->cur + 1;
    bool reopened = false;
    if (!d->prepareMove(&target, &reopened) || reopened) {
        return;
    }
    if (d->view.isEmpty()) {
        d->bofFlag = d->eofFlag = true;
        return;
    }
    // eof becomes true only on the step beyond the last record, with the cursor still on that
    // record. With 3 records, a loop of next() until eof() visits all three and ends at its third
    // call.
    if (target >= d->view.size()) {
        d->eofFlag = true;
        return;
    }
    d->bofFlag = d->eofFlag = false;
    d->moveTo(target, false);
}

void DataSet::last()
{
    if (!d->active()) {
        return;
    }
    int target = int(d->view.size()) - 1;
    bool reopened = false;
    if (!d->prepareMove(&target, &reopened) || reopened) {
        return;
    }
    d->moveTo(int(d->view.size()) - 1, true);
    d->eofFlag = true;
    d->bofFlag = d->view.isEmpty();
}

bool DataSet::bof() const
{
    return d->bofFlag;
}

bool DataSet::eof() const
{
    return d->eofFlag;
}

bool DataSet::locate(const QString& fieldName, const QVariant& value)
{
    if (!d->active()) {
        return false;
    }
    const int s = d->slotOf(fieldName);
    if (s < 0) {
        return false;
    }
    bool reopened = false;
    if (!d->prepareMove(nullptr, &reopened) || !d->active()) {
        return false;
    }
    // Searches the visible records from the top and stops at the first match; any kind of field
    // can be searched. Without a match the cursor stays, though a pending edit has been ended by
    // then.
    for (int i = 0; i < d->view.size(); ++i) {
        const Row* r = d->rowAtPos(i);
        if (r && sameValue(d->valueOf(*r, s), value)) {
            d->bofFlag = d->eofFlag = false;
            d->moveTo(i, false);
            return true;
        }
    }
    return false;
}

bool DataSet::locateKey(const QVariant& key)
{
    return locate(d->updKey, key);
}

QVariant DataSet::lookup(const QString& keyField, const QVariant& keyValue, const QString& resultField) const
{
    if (!d->active() || keyValue.isNull()) {
        return QVariant();
    }
    const int ks = d->slotOf(keyField);
    const int rs = d->slotOf(resultField);
    if (ks < 0 || rs < 0) {
        return QVariant();
    }
    const QString folded = keyField.toCaseFolded();
    // The index for a key field is built at the first lookup and reused until rowsChanged() drops
    // it. It covers all loaded rows, including those the filter hides, but not changes still in
    // the edit buffer.
    auto it = d->lookupIndex.find(folded);
    if (it == d->lookupIndex.end()) {
        QHash<QString, int> index;
        index.reserve(d->rows.size());
        for (int i = 0; i < d->rows.size(); ++i) {
            const QString k = normalizedKey(d->valueOf(d->rows.at(i), ks));
            // Of several rows with the same key the first one loaded is used.
            if (!index.contains(k)) {
                index.insert(k, i);
            }
        }
        it = d->lookupIndex.insert(folded, index);
    }
    const int row = it->value(normalizedKey(keyValue), -1);
    if (row < 0) {
        return QVariant();
    }
    return d->valueOf(d->rows.at(row), rs);
}

// --- values -----------------------------------------------------------------------------------------------------

QVariant DataSet::value(const QString& fieldName) const
{
    const Row* r = d->currentRow();
    if (!r) {
        return QVariant();
    }
    const int s = d->slotOf(fieldName);
    if (s < 0) {
        misuse(QStringLiteral("DataSet::value: unknown field %1").arg(fieldName));
        return QVariant();
    }
    return d->valueOf(*r, s);
}

QString DataSet::displayText(const QString& fieldName) const
{
    const int s = d->slotOf(fieldName);
    if (s < 0) {
        return QString();
    }
    return d->fields[size_t(s)].f->format(value(fieldName));
}

bool DataSet::setValue(const QString& fieldName, const QVariant& value)
{
    const int s = d->slotOf(fieldName);
    if (s < 0) {
        misuse(QStringLiteral("DataSet::setValue: unknown field %1").arg(fieldName));
        return false;
    }
    Field& f = *d->fields[size_t(s)].f;
    if (f.kind != Field::Kind::Data) {
        return false;
    }
    if (!d->active()) {
        return false;
    }
    QVariant converted;
    QString error;
    if (!d->coerce(f, value, &converted, &error)) {
        d->fail(error);
        return false;
    }
    if (!d->editing() && !edit()) {
        return false;
    }
    const int col = d->fields[size_t(s)].col;
    d->buf.v[col] = converted;
    d->touched[col] = true;
    d->modified = true;
    d->buf.calcStamp = 0;
    d->emitRecord(d->cur);
    return true;
}

void DataSet::setCalculatedValue(const QString& fieldName, const QVariant& value)
{
    const int s = d->slotOf(fieldName);
    if (s < 0 || d->fields[size_t(s)].f->kind != Field::Kind::Calculated) {
        misuse(QStringLiteral("DataSet::setCalculatedValue: %1 is not a calculated field").arg(fieldName));
        return;
    }
    if (!d->calcRow) {
        misuse(QStringLiteral("DataSet::setCalculatedValue called outside onCalcFields"));
        return;
    }
    const int idx = d->fields[size_t(s)].col;
    if (idx < d->calcRow->calc.size()) {
        d->calcRow->calc[idx] = value;
    }
}

// Needed when a calculation depends on something other than loaded rows, whose change does not
// raise the stamp by itself.
void DataSet::recalculate()
{
    ++g_changeStamp;
    d->buf.calcStamp = 0;
    if (d->active()) {
        d->emitReset();
    }
}

QVariant DataSet::valueAt(int row, const QString& fieldName) const
{
    // Positions count from 0 here, record numbers in recNo() from 1. The current record gives its
    // unsaved values.
    const Row* r = d->rowAtPos(row);
    if (!r) {
        return QVariant();
    }
    return d->valueOf(*r, d->slotOf(fieldName));
}

QString DataSet::displayTextAt(int row, const QString& fieldName) const
{
    const int s = d->slotOf(fieldName);
    if (s < 0) {
        return QString();
    }
    return d->fields[size_t(s)].f->format(valueAt(row, fieldName));
}

bool DataSet::isModified() const
{
    return d->editing() && d->modified;
}

// --- states ------------------------------------------------------------------------------------------------------

DataSet::State DataSet::state() const
{
    return d->st;
}

bool DataSet::append()
{
    return beginNewRecord(true);
}

bool DataSet::insert()
{
    return beginNewRecord(false);
}

bool DataSet::beginNewRecord(bool atEnd)
{
    DataSet& ds = *this;
    Impl& d = *this->d;
    if (!d.active()) {
        return false;
    }
    d.lastError.clear();
    if (ds.isReadOnly()) {
        d.lastError = QStringLiteral("数据只读，不能新增");
        return false;
    }
    if (const QString refused = rightRefused(TableRight::Add); !refused.isEmpty()) {
        d.lastError = refused;
        return false;
    }
    bool reopened = false;
    if (!d.prepareMove(nullptr, &reopened) || !d.active()) {
        return false;
    }
    if (ds.beforeInsert && !ds.beforeInsert(ds)) {
        return false;
    }
    if (d.editing() || !d.active()) {
        return false;
    }
    const int pos = atEnd || d.cur < 0 ? int(d.view.size()) : d.cur;
    d.buf = Row();
    d.buf.v = QVector<QVariant>(d.dataCols);
    d.touched = QVector<bool>(d.dataCols, false);
    d.view.insert(pos, kNewRecord);
    d.cur = pos;
    d.bofFlag = d.eofFlag = false;
    d.st = DataSet::State::Insert;
    if (!d.quiet()) {
        Q_EMIT ds.rowInserted(pos);
    }
    d.emitState();
    d.emitCurrent();
    if (ds.onNewRecord) {
        ds.onNewRecord(ds);
        if (d.st == DataSet::State::Insert) {
            d.touched.fill(false);
        }
    }
    d.modified = false;
    if (ds.afterInsert) {
        ds.afterInsert(ds);
    }
    if (ds.afterScroll && d.st == DataSet::State::Insert) {
        ds.afterScroll(ds);
    }
    return true;
}

bool DataSet::edit()
{
    if (!d->active()) {
        return false;
    }
    if (d->editing()) {
        return true;
    }
    d->lastError.clear();
    if (isReadOnly()) {
        d->lastError = QStringLiteral("数据只读，不能修改");
        return false;
    }
    if (const QString refused = rightRefused(TableRight::Change); !refused.isEmpty()) {
        d->lastError = refused;
        return false;
    }
    if (d->view.isEmpty()) {
        return insert();
    }
    if (beforeEdit && !beforeEdit(*this)) {
        return false;
    }
    if (d->editing() || !d->active() || d->cur < 0) {
        return d->editing();
    }
    d->buf = d->rows.at(d->view.at(d->cur));
    d->touched = QVector<bool>(d->dataCols, false);
    d->modified = false;
    d->st = State::Edit;
    d->emitState();
    return true;
}

bool DataSet::post()
{
    if (!d->editing()) {
        return true;
    }
    if (d->posting) {
        return false;
    }
    d->lastError.clear();
    d->posting = true;
    const bool go = !beforePost || beforePost(*this);
    d->posting = false;
    // Besides refusing, the handler may have cancelled the edit, which leaves nothing to write.
    if (!go || !d->editing()) {
        return false;
    }
    d->posting = true;
    const bool written = d->write();
    d->posting = false;
    // State and buffer stay as they are after a failure, so the input can be corrected and posted
    // again.
    if (!written) {
        Q_EMIT errorOccurred(d->lastError);
        return false;
    }
    const int pos = d->cur;
    if (d->st == State::Insert) {
        // The row is stored in front of the one that follows it in the view. With view 0, new, 2,
        // 5 it goes to storage 2; the old 2 and 5 become 3 and 6, giving 0, 2, 3, 6. At the end of
        // the view it is appended to rows. The filter is not applied, so a new record stays
        // visible until the view is rebuilt.
        const int storage = pos + 1 < d->view.size() ? d->view.at(pos + 1) : int(d->rows.size());
        d->rows.insert(storage, d->buf);
        for (int& r : d->view) {
            if (r != kNewRecord && r >= storage) {
                ++r;
            }
        }
        d->view[pos] = storage;
    } else {
        d->rows[d->view.at(pos)] = d->buf;
    }
    d->buf = Row();
    d->touched.clear();
    d->modified = false;
    d->rowsChanged();
    d->st = State::Browse;
    d->emitState();
    d->emitRecord(pos);
    if (afterPost) {
        afterPost(*this);
    }
    return true;
}

void DataSet::cancel()
{
    if (!d->editing()) {
        return;
    }
    const int pos = d->cur;
    if (d->st == State::Insert) {
        d->view.remove(pos);
        d->buf = Row();
        d->touched.clear();
        d->modified = false;
        d->st = State::Browse;
        // The record that followed the new one takes its place; after the last position the cursor
        // goes to the one before.
        d->cur = d->view.isEmpty() ? -1 : std::min(pos, int(d->view.size()) - 1);
        if (d->view.isEmpty()) {
            d->bofFlag = d->eofFlag = true;
        }
        if (!d->quiet()) {
            Q_EMIT rowRemoved(pos);
        }
        d->emitState();
        d->emitCurrent();
    } else {
        // The stored row was not touched by the edit, so dropping the buffer brings back the old
        // values.
        d->buf = Row();
        d->touched.clear();
        d->modified = false;
        d->st = State::Browse;
        d->emitState();
        d->emitRecord(pos);
    }
    if (afterCancel) {
        afterCancel(*this);
    }
}

bool DataSet::remove()
{
    if (!d->active() || d->view.isEmpty() || d->cur < 0) {
        return false;
    }
    if (d->st == State::Insert) {
        cancel();
        return true;
    }
    d->lastError.clear();
    if (isReadOnly()) {
        d->lastError = QStringLiteral("数据只读，不能删除");
        return false;
    }
    if (const QString refused = rightRefused(TableRight::Remove); !refused.isEmpty()) {
        d->lastError = refused;
        return false;
    }
    const int kc = d->keyCol();
    if (kc < 0) {
        d->fail(QStringLiteral("数据集中没有关键字段 %1，不能删除").arg(d->updKey));
        return false;
    }
    if (beforeDelete && !beforeDelete(*this)) {
        return false;
    }
    if (!d->active() || d->view.isEmpty() || d->cur < 0 || d->st == State::Insert) {
        return false;
    }
    if (d->st == State::Edit) {
        d->buf = Row();
        d->touched.clear();
        d->modified = false;
        d->st = State::Browse;
        d->emitState();
    }
    const int pos = d->cur;
    const int storage = d->view.at(pos);
    const QVariant key = d->rows.at(storage).v.at(kc);
    if (key.isNull()) {
        d->fail(QStringLiteral("记录没有关键字段 %1 的值，不能删除").arg(d->updKey));
        return false;
    }
    // On a server every write takes the writers' lock (see Savepoint); on a file a lone statement does so itself.
    std::optional<Savepoint> tx;
    if (d->server) {
        tx.emplace(d->db, QStringLiteral("pw_dataset_delete"));
        if (!tx->isActive()) {
            d->fail(tx->error());
            return false;
        }
    }
    QSqlQuery query(d->db);
    if (!query.prepare(QStringLiteral("delete from ") + d->id(d->updTable) + QStringLiteral(" where ")
                       + d->id(d->updKey) + QStringLiteral(" = ?"))) {
        d->fail(d->sqlErrorText(query.lastError()));
        return false;
    }
    query.addBindValue(bindable(key));
    if (!query.exec()) {
        d->fail(d->sqlErrorText(query.lastError()));
        return false;
    }
    if (tx && !tx->commit()) {
        d->fail(tx->error());
        return false;
    }
    d->rows.removeAt(storage);
    d->view.remove(pos);
    for (int& r : d->view) {
        if (r != kNewRecord && r > storage) {
            --r;
        }
    }
    d->rowsChanged();
    d->cur = d->view.isEmpty() ? -1 : std::min(pos, int(d->view.size()) - 1);
    d->bofFlag = d->cur <= 0;
    d->eofFlag = d->view.isEmpty();
    if (!d->quiet()) {
        Q_EMIT rowRemoved(pos);
    }
    d->emitCurrent();
    if (afterDelete) {
        afterDelete(*this);
    }
    if (afterScroll && d->active()) {
        afterScroll(*this);
    }
    return true;
}

bool DataSet::checkBrowseMode()
{
    if (!d->editing()) {
        return true;
    }
    if (d->modified) {
        return post();
    }
    cancel();
    return true;
}

// --- filter ---------------------------------------------------------------------------------------------------

void DataSet::setFilter(Filter filter)
{
    bool reopened = false;
    if (d->active()) {
        // The result is not tested: when the save fails the data set is simply still editing, and
        // the steps below keep that record in view.
        d->prepareMove(nullptr, &reopened);
    }
    d->filter = std::move(filter);
    if (!d->active()) {
        return;
    }
    // A record that could not be saved stays visible while the user corrects it.
    int keep = -1;
    if (d->st == State::Edit) {
        keep = d->view.at(d->cur);
    }
    const bool newRecord = d->st == State::Insert;
    d->rebuildView(keep);
    if (newRecord) {
        // rebuildView() has dropped the entry of the new record, so it is added again at the end,
        // wherever it stood before.
        d->view.push_back(kNewRecord);
        d->cur = int(d->view.size()) - 1;
    } else if (keep >= 0) {
        // The record being edited has moved in the new view, so the cursor follows it by its row
        // number.
        d->cur = int(d->view.indexOf(keep));
    } else {
        d->cur = d->view.isEmpty() ? -1 : 0;
    }
    d->bofFlag = true;
    d->eofFlag = d->view.isEmpty();
    d->emitReset();
    d->emitCurrent();
    if (afterScroll) {
        afterScroll(*this);
    }
}

void DataSet::clearFilter()
{
    setFilter(Filter());
}

bool DataSet::isFiltered() const
{
    return bool(d->filter);
}

// Calls may be nested, and each needs its enableControls(). Handlers such as afterScroll still run
// meanwhile; only signals are held back.
void DataSet::disableControls()
{
    ++d->disabled;
}

void DataSet::enableControls()
{
    if (d->disabled == 0) {
        return;
    }
    // The outermost call makes up for the signals held back with one full reset, so views read
    // everything again.
    if (--d->disabled == 0) {
        d->emitReset();
        d->emitState();
        d->emitCurrent();
    }
}

bool DataSet::controlsDisabled() const
{
    return d->disabled > 0;
}

}  // namespace pw
