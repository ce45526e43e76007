#pragma once
// DataSet: the record engine every screen works through.
//
// A data set holds the rows of one table or one select in memory, has a current record, and moves through
// the states browse, edit and insert. Saving runs the before-post / after-post handlers around a write by key.
// Grids and inspectors observe it through signals; screens hook their rules into the handler slots.
//
// Writes: a table data set (setTable) writes to that table; a select data set (setQuery) is read-only unless
// setUpdateTable() names the table and key it may write to. Only fields that belong to the update table are
// written (lookup and calculated fields never). Updates and deletes locate the row by key alone.
//
// How it behaves, for screen authors:
// - Moving (first/prior/next/last/setRecNo/locate), refresh(), append()/insert() and setFilter() leave the
//   edit or insert state first, as checkBrowseMode() does: a modified record is posted, an unmodified one
//   is cancelled (an untouched new record simply disappears). When that post is abandoned or fails, the
//   move (refresh, new record) does not happen and the record stays in editing. close() cancels.
// - post(): beforePost may abandon (false, lastError() empty, the record keeps its values and state).
//   Then one statement by key: INSERT of the update table's columns that were set or are not null,
//   or UPDATE of the columns set since edit(), WHERE key = old key. A database error (a CHECK, say)
//   returns false with the database's own message in lastError() and errorOccurred(); the record stays in
//   editing with what was typed. On success the row is read back from the update table (new key,
//   defaults, trigger results), state Browse, then afterPost. afterPost may close and reopen the data set.
// - Events in order: append/insert: beforeInsert, (new record, all NULL), onNewRecord, afterInsert,
//   afterScroll. remove: beforeDelete, DELETE by key, afterDelete, afterScroll (the next row is current).
//   cancel: afterCancel. open: afterOpen, afterScroll. Moves run afterScroll when the record changed
//   (first() and last() always); refresh only when the current record could not be kept.
// - bof()/eof() as usual: first() sets bof, next() on the last record sets eof without moving, last()
//   sets eof; both are true when empty. `for (ds.first(); !ds.eof(); ds.next())` visits every row.
// - Text given to setValue() for a number or date field is read by the rules of FieldText.h ("12.5",
//   " 3 ", "1,234.5", "2025/1/20"; empty = NULL); text that is none ("12,5", "inf", "abc") is refused with a
//   message in lastError() and errorOccurred(), the value unchanged; so is an infinite or NaN double. A date
//   is stored as "yyyy-MM-dd". A type a screen gives a field (QDate for a date column read as text) is kept
//   when the data set is opened again. Field::readOnly stops grids and inspectors, not code. Booleans are
//   kept as stored (0/1).
// - Row positions (valueAt, recordChanged, rowInserted...) are 0-based among the filtered rows and
//   include the new record while inserting; recNo() is 1-based.
#include "store/DatabaseError.h"
#include "store/Engine.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace pw {

class DataSet;

class Field {
public:
    enum class Kind { Data, Lookup, Calculated };

    QString name;           // column name as read (matched case-insensitively by DataSet::field)
    QString label;          // caption shown by grids and inspectors; defaults to name
    QString displayFormat;  // e.g. "0.000", "0.0", "yyyy-MM-dd"; empty: plain text
    QString editFormat;     // format while editing; empty: as displayFormat without grouping
    bool visible = true;
    bool readOnly = false;
    bool required = false;  // informative only: rules stay in the before-post handlers
    int displayWidth = 0;   // characters; 0 = let the grid decide
    int maxLength = 0;      // text size where known; 0 = unknown
    QMetaType::Type type = QMetaType::QString;
    Kind kind = Kind::Data;

    // Lookup: value = lookupDataSet's resultField in the record whose lookupKeyField equals this
    // data set's keyField value. Recomputed whenever the record is read or keyField changes. All loaded rows
    // of the lookup data set count, whatever its filter; a closed lookup data set gives NULL.
    QString keyField;
    DataSet* lookupDataSet = nullptr;
    QString lookupKeyField;
    QString lookupResultField;

    // Formats value for display according to displayFormat ("0.000" → three decimals, "0.0", "0",
    // "#,##0.00", date patterns). Null → empty text.
    // Numbers: '0' digits are always shown, '#' decimals only when not zero, ',' groups thousands; a
    // negative zero is shown without its sign. Dates and times: Qt patterns ("yyyy-MM-dd", "HH:mm"); a
    // pattern without 'M' and without hours takes "mm" as the month ("yyyy-mm-dd"). Values stored as
    // ISO text are parsed first; text that is not a date is shown as it is. Without a format: doubles
    // with up to 15 significant digits, everything else (booleans included) as stored.
    QString format(const QVariant& value) const;
    // The text an editor starts from: editFormat, else displayFormat without thousands grouping.
    QString editText(const QVariant& value) const;
};

class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    // Handler slots. Before-handlers return false to abandon the operation (nothing written or removed; a
    // record being posted stays in editing). Set at most one handler per slot; empty = none.
    using Guard = std::function<bool(DataSet&)>;
    using Handler = std::function<void(DataSet&)>;
    Guard beforeInsert;   // may refuse a new record
    Handler afterInsert;  // after append()/insert() made the new record current (defaults go here)
    Guard beforeEdit;     // may refuse editing
    Guard beforePost;
    Handler afterPost;
    Handler afterCancel;
    Guard beforeDelete;
    Handler afterDelete;
    Handler afterScroll;  // the current record changed (also after open)
    Handler afterOpen;
    Handler onCalcFields;  // set calculated fields with setCalculatedValue() on the current record
    // Runs right after a new record is made, before afterInsert. Values set here do not count as
    // modifications: a new record with only these values that the user leaves is discarded, not saved.
    // Values set in afterInsert do count (moving away then saves the record, running beforePost).
    Handler onNewRecord;

    explicit DataSet(QSqlDatabase db, QObject* parent = nullptr);
    ~DataSet() override;

    QSqlDatabase database() const;

    // --- source -------------------------------------------------------------------------------------
    // A whole table; whereClause/orderBy are fixed SQL fragments (user text goes in params).
    // A table without a key column of its own is written by its rowid: keyField "rowid" adds the hidden,
    // read-only field "rowid" in front of the table's columns.
    void setTable(const QString& table, const QString& keyField, const QString& whereClause = {},
                  const QVariantList& params = {}, const QString& orderBy = {});
    // Any select; read-only unless setUpdateTable() is called.
    void setQuery(const QString& sql, const QVariantList& params = {});
    void setParams(const QVariantList& params);  // new parameters for the next open()/refresh()
    void setUpdateTable(const QString& table, const QString& keyField);
    QString updateTable() const;
    QString keyField() const;
    // Empty when the connection's role may do it with the update table; else what the user reads ("没有权限…"),
    // said before anything is asked. append(), insert(), edit() and remove() refuse with it as lastError().
    QString rightRefused(TableRight right) const;
    bool isReadOnly() const;          // no update table
    void setReadOnly(bool readOnly);  // refuse edits even with an update table
    // On a server: the select stays prepared on the connection between opens (a list opened again and again with
    // new parameters); one round trip less each time. Nothing changes on a file.
    void setKeepStatement(bool keep);

    // --- open / close ---------------------------------------------------------------------------------
    bool open();  // false: lastError() says why; the data set stays inactive
    void close();
    bool isActive() const;
    // Re-reads the rows; keeps the current record by key when it still exists (else the nearest row).
    bool refresh();
    QString lastError() const;  // the database's own message of the last failed operation; empty after abandon
    // What the database refused in that operation (its kind, the constraint); kind None when the failure was not
    // the database's.
    DatabaseError lastDatabaseError() const;

    // --- fields -----------------------------------------------------------------------------------------
    // Fields are created on the first open() from the result columns; definitions added before open()
    // (lookup, calculated, or a Data field to preset label/format) are kept and merged by name.
    int fieldCount() const;
    QStringList fieldNames() const;     // in order: result columns, then lookup and calculated fields
    Field& field(const QString& name);  // case-insensitive; aborts (qFatal) on an unknown name
    const Field& field(const QString& name) const;
    Field* findField(const QString& name);  // nullptr when unknown
    Field& fieldAt(int index);
    int fieldIndex(const QString& name) const;  // -1 when unknown
    Field& addLookupField(const QString& name, const QString& keyField, DataSet* lookup, const QString& lookupKeyField,
                          const QString& lookupResultField);
    Field& addCalculatedField(const QString& name, QMetaType::Type type = QMetaType::Double);

    // --- records ----------------------------------------------------------------------------------------
    int recordCount() const;  // rows passing the filter (the new record in insert state included)
    bool isEmpty() const;
    int recNo() const;         // 1-based position of the current record; 0 when empty
    bool setRecNo(int recNo);  // false when out of range or the pending record could not be left;
                               // the current record number itself is no move (editing goes on)
    void first();
    void prior();
    void next();
    void last();
    bool bof() const;  // prior() or first() did not move / at the first record
    bool eof() const;  // next() tried to move past the last record
    bool locate(const QString& fieldName, const QVariant& value);  // exact match (text case-insensitive)
    bool locateKey(const QVariant& key);
    // Value of resultField in the first loaded row (filter ignored) whose keyField equals keyValue;
    // null when there is none. Does not move. This is what lookup fields use (served from an index).
    QVariant lookup(const QString& keyField, const QVariant& keyValue, const QString& resultField) const;

    // --- values of the current record --------------------------------------------------------------------
    QVariant value(const QString& fieldName) const;
    QString displayText(const QString& fieldName) const;
    // Sets a value of the current record. In browse state it first calls edit(). Lookup fields
    // cannot be set; setting keyField of a lookup recomputes it; calculated fields recompute after each set.
    bool setValue(const QString& fieldName, const QVariant& value);
    void setCalculatedValue(const QString& fieldName, const QVariant& value);  // only inside onCalcFields
    // Calculated values are cached per row until any loaded row changes. When onCalcFields reads
    // something outside the data sets (signs of pay columns, say) and that changed, call this: every
    // row is recalculated on its next read, and views are told to re-read (reset()).
    void recalculate();
    // Values of any row (0-based among the filtered rows), for grids and exports.
    QVariant valueAt(int row, const QString& fieldName) const;
    QString displayTextAt(int row, const QString& fieldName) const;
    bool isModified() const;  // a value changed since edit()/append()

    // --- states -------------------------------------------------------------------------------------------
    State state() const;
    bool append();  // new record at the end (insert state); runs beforeInsert / afterInsert
    bool insert();  // new record before the current one
    bool edit();    // browse → edit; runs beforeEdit. On an empty data set: insert()
    bool post();    // writes; false when abandoned or failed (lastError() then set); true in browse

    void cancel();  // discards pending changes; a new record disappears
    bool remove();  // deletes the current record by key; runs beforeDelete / afterDelete.
                    // In insert state it cancels the new record; in edit state edits are dropped
    // Leaves editing before a move: post() when modified, cancel() otherwise; true when nothing was pending
    // or the post succeeded.
    bool checkBrowseMode();

    // --- filter -----------------------------------------------------------------------------------------
    // Client-side filter over the loaded rows; the predicate reads values with valueAt-like access of
    // the candidate row through the given accessor. Empty = no filter. Setting it moves to the first row
    // (afterScroll); a record saved later stays in view until the next refresh, filter or open.
    using RowAccessor = std::function<QVariant(const QString& fieldName)>;
    using Filter = std::function<bool(const RowAccessor& row)>;
    void setFilter(Filter filter);
    void clearFilter();
    bool isFiltered() const;

    // Batches: while disabled, no signals reach views (used by long imports); enable emits reset().
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

signals:
    void stateChanged(pw::DataSet::State state);
    void currentChanged(int recNo);  // current record moved (1-based; 0 = none)
    void recordChanged(int row);     // values of one row (0-based) changed
    void rowInserted(int row);       // a new row appeared at this position
    void rowRemoved(int row);
    void reset();                                // opened, closed, refreshed, filtered: re-read everything
    void errorOccurred(const QString& message);  // a database error during post/remove/open/refresh

private:
    bool beginNewRecord(bool atEnd);
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace pw
