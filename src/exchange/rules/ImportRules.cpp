/*
 * Turns worksheet rows into employee or procedure records, each row inside its own savepoint.
 * ImportRow converts the mapped cells with ConvertCellText, posts through the target data set and
 * returns a RowOutcome; RefusalText and OutcomeText word what went wrong. EarlierImports reads the
 * stored keys once, in its constructor, so it has to be built before the first row goes in.
 * ImportProgress keeps a small JSON record while a run lasts; its constructor reads what an
 * earlier run left, so unfinishedText has to be asked before finish clears it.
 */
#include "exchange/rules/ImportRules.h"

#include "store/DatabaseError.h"
#include "store/DataSet.h"
#include "store/FieldText.h"
#include "store/Savepoint.h"
#include "store/Trail.h"
#include "store/KeyCounters.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace pw {

QVector<ImportFieldInfo> ImportFields(ImportTargetKind kind)
{
    const auto req = MappingKind::RequiredIfMapped;
    const auto opt = MappingKind::Optional;
    if (kind == ImportTargetKind::Procedures) {
        return {{QStringLiteral("ProID"), QStringLiteral("序号"), QStringLiteral("suiSeq"), req},
                {QStringLiteral("ProName"), QStringLiteral("部件名称"), QStringLiteral("suiProName"), req},
                {QStringLiteral("Color"), QStringLiteral("颜色"), QStringLiteral("suiCorlor"), opt},
                {QStringLiteral("UnitPrice"), QStringLiteral("单价"), QStringLiteral("suiPrice"), req},
                {QStringLiteral("Unitlayer"), QStringLiteral("部件"), QStringLiteral("suiUnitlayer"), opt},
                {QStringLiteral("sec"), QStringLiteral("生产时间"), QStringLiteral("suiSec"), opt},
                {QStringLiteral("TestPrice"), QStringLiteral("测试单价"), QStringLiteral("suiTestPrice"), opt}};
    }
    // An empty text cell still converts, to an empty string, so RequiredIfMapped does not by
    // itself demand text. It skips the row for a number or date cell that cannot be read, and for
    // a value that setValue turns down.
    return {{QStringLiteral("EmployeeNo"), QStringLiteral("代号"), QStringLiteral("suiEmployeeNo"), req},
            {QStringLiteral("Employee"), QStringLiteral("姓名"), QStringLiteral("suiEmployee"), req},
            {QStringLiteral("Salary"), QStringLiteral("基本工资"), QStringLiteral("suiSalary"), req},
            {QStringLiteral("Bank"), QStringLiteral("开户银行"), QStringLiteral("suiBank"), req},
            {QStringLiteral("AccountNo"), QStringLiteral("卡号"), QStringLiteral("suiAccountNo"), req},
            {QStringLiteral("Jobs"), QStringLiteral("工种"), QStringLiteral("suiJobsName"), req},
            {QStringLiteral("MobilePhone"), QStringLiteral("手机"), QStringLiteral("suiMobilePhone"), req}};
}

// Compares without regard to case, so " f3 " finds "F3". The -1 for no choice can go straight into
// a ColumnMapping, where ImportRow reads it as an empty cell.
int MappedColumnIndex(const QStringList& columnNames, const QString& columnName)
{
    const QString name = columnName.trimmed();
    if (name.isEmpty() || name == kChooseColumnText)
        return -1;
    for (int i = 0; i < columnNames.size(); ++i) {
        if (columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

// Together with isFloat and the Bool test this decides which fields go through ReadNumber. A type
// missing from both lists is handled as text, dates apart.
bool isInteger(QMetaType::Type t)
{
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong
           || t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::Long || t == QMetaType::ULong;
}

bool isFloat(QMetaType::Type t)
{
    return t == QMetaType::Double || t == QMetaType::Float;
}

}  // namespace

// Dates are tested first because the number test below would otherwise let them through as plain
// text. *why is written only when a number cannot be read; for a date it stays as the caller had
// it.
std::optional<QVariant> ConvertCellText(const QString& text, QMetaType::Type type, QString* why)
{
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        const DateReading d = ReadDate(text);
        if (!d.value)
            return std::nullopt;
        // A date-time field gets the first moment of the day that was read.
        return type == QMetaType::QDate ? QVariant(*d.value) : QVariant(d.value->startOfDay());
    }
    if (!isInteger(type) && !isFloat(type) && type != QMetaType::Bool)
        return QVariant(text);  // text columns take the cell as it is: never through a number
    // Bool is read as an integer too and comes back as a qlonglong, not as a bool.
    const NumberReading n = ReadNumber(text, isFloat(type) ? NumberKind::Real : NumberKind::Integer);
    if (!n.value) {
        if (why)
            *why = NumberAdvice(n.problem);
        return std::nullopt;
    }
    if (isFloat(type))
        return QVariant(*n.value);
    // The Integer reading accepts whole numbers only, so the cast drops no fraction.
    return QVariant(qlonglong(*n.value));
}

// --- one row ------------------------------------------------------------------------------------------------

namespace {

// Leaves the target in browse state; the row's transaction is undone when its savepoint ends.
void abandonRow(DataSet& target)
{
    // Called after a failed append as well as a failed post, so the target may already be back in
    // browse state.
    if (target.state() != DataSet::State::Browse)
        target.cancel();
}

}  // namespace

bool RecordImportInTrail(QSqlDatabase db, ImportTargetKind kind, const QString& workbook, const QString& sheet,
                         int added, QString* error)
{
    // Workbook "in/staff.xlsx", sheet "Sheet1" and 12 added rows give "staff.xlsx/Sheet1" and "12
    // 行"; the folder is left out.
    return RecordTrailEvent(
        db,
        {kind == ImportTargetKind::Employees ? QStringLiteral("TEmployee") : QStringLiteral("TProcedure"),
         QFileInfo(workbook).fileName() + QLatin1Char('/') + sheet,
         QStringLiteral("导入"),
         {},
         {},
         {},
         {},
         QStringLiteral("%1 行").arg(added)},
        error);
}

QString RefusalText(const DatabaseError& refusal, const QString& message)
{
    // The two field lists share no name, so the search needs no import kind. A column in neither
    // list keeps its own name.
    const auto label = [](const QString& field) {
        for (const ImportTargetKind kind : {ImportTargetKind::Employees, ImportTargetKind::Procedures})
            for (const ImportFieldInfo& f : ImportFields(kind))
                if (f.field.compare(field, Qt::CaseInsensitive) == 0)
                    return f.label;
        return field;
    };
    const auto labels = [&] {
        QStringList out;
        for (const QString& c : refusal.columns)
            out << label(c);
        return out.join(QStringLiteral("、"));
    };
    switch (refusal.kind) {
    case DatabaseErrorKind::Check: {
        // The schema names its length checks "Table.Column 最多 N 个字符".
        static const QRegularExpression kLength(QStringLiteral("^\\w+\\.(\\w+) 最多 (\\d+) 个字符$"));
        // The pattern is anchored at both ends: a check worded in any other way does not match and
        // keeps the original message.
        const QRegularExpressionMatch m = kLength.match(refusal.constraint);
        if (m.hasMatch())
            return QStringLiteral("%1最多 %2 个字").arg(label(m.captured(1)), m.captured(2));
        break;
    }
    case DatabaseErrorKind::NotNull:
        if (!refusal.columns.isEmpty())
            return QStringLiteral("请输入%1").arg(labels());
        break;
    case DatabaseErrorKind::Unique:
        if (!refusal.columns.isEmpty())
            return QStringLiteral("%1已经存在").arg(labels());
        break;
    default:
        break;
    }
    // Reached by the other kinds of refusal, and by the handled ones when they name no column or
    // do not match.
    return message;
}

RowOutcome ImportRow(DataSet& target, const QVector<ColumnMapping>& mapping, const QStringList& cells,
                     const QStringList& shown)
{
    // The outcome starts as Failed, so the early returns that set only detail report that kind.
    RowOutcome out;
    if (!target.isActive() || target.isReadOnly()) {
        out.detail = QStringLiteral("目标数据未打开");
        return out;
    }
    // Whatever the user left pending is not part of the row.
    if (target.state() != DataSet::State::Browse && !target.checkBrowseMode()) {
        out.detail = target.lastError().isEmpty() ? QStringLiteral("目标数据正在编辑") : target.lastError();
        return out;
    }
    QSqlDatabase db = target.database();
    // The write lock first: the row's reads (its number, the duplicate check) and its write then see one
    // state of the file, and another program's save is waited for rather than refusing the row.
    Savepoint tx(db, QStringLiteral("pw_import_row"));
    // Nothing has been appended yet, so the target is still in browse state and the same row can
    // be tried again later.
    if (!tx.isActive()) {
        out.kind = RowOutcome::Kind::Interrupted;
        out.detail = tx.error();
        return out;
    }
    // Appending inside the savepoint puts the reads that number the new row under the same lock as
    // its save.
    if (!target.append()) {
        out.detail = target.lastError();
        abandonRow(target);
        return out;
    }
    for (const ColumnMapping& m : mapping) {
        // A mapped field the target does not have is passed over and leaves no mark on the
        // outcome.
        const Field* f = target.findField(m.field);
        if (!f)
            continue;
        // Dates count as text here: a date field also reads the shown text, and an empty cell
        // leaves a date the new row was given.
        const bool textField = !isInteger(f->type) && !isFloat(f->type) && f->type != QMetaType::Bool;
        // QStringList::value gives an empty string past the end, so a short or missing shown list
        // falls back to the cell's value. A cell holding 7 and shown as "007" gives "007" to a
        // text field and 7 to a number field.
        const QString shownText = textField && m.column >= 0 ? shown.value(m.column) : QString();
        const QString text = !shownText.isEmpty()                       ? shownText
                             : m.column >= 0 && m.column < cells.size() ? cells.at(m.column)
                                                                        : QString();
        if (m.kind == MappingKind::Optional && text.trimmed().isEmpty())
            continue;
        // An empty cell leaves what the new row was given: an employee's 代号 is then numbered by the screen's rule.
        if (textField && text.trimmed().isEmpty() && !target.value(m.field).toString().isEmpty())
            continue;
        QString why;
        const std::optional<QVariant> value = ConvertCellText(text, f->type, &why);
        // setValue runs only after a successful conversion. When either step fails for an Optional
        // field, the loop simply goes on and the field keeps what the append gave it.
        const bool assigned = value && target.setValue(m.field, *value);
        if (!assigned && m.kind == MappingKind::RequiredIfMapped) {
            out.kind = RowOutcome::Kind::Skipped;
            out.field = m.field;
            out.detail = text;
            out.reason = why;
            abandonRow(target);
            return out;
        }
    }

    // The target's after-save steps may remove the new row again (a duplicate name): its key tells.
    QVariant newKey;
    // The wrapper notes the key before the target's own handler runs, since that handler may
    // delete the row and the key could not be read afterwards.
    const DataSet::Handler originalAfterPost = target.afterPost;
    target.afterPost = [&newKey, originalAfterPost](DataSet& ds) {
        newKey = ds.value(ds.keyField());
        if (originalAfterPost)
            originalAfterPost(ds);
    };
    const bool posted = target.post();
    // Restored before either return below: the wrapper holds a reference to the local newKey and
    // must not outlive this call.
    target.afterPost = originalAfterPost;
    if (!posted) {
        // Both errors are copied before abandonRow, so nothing the cancel does can change what is
        // reported.
        const QString error = target.lastError();
        const DatabaseError refusal = target.lastDatabaseError();
        abandonRow(target);
        // No error text means the target's own rules stopped the save, and their message travels
        // separately. Otherwise refusesContent tells a row that is itself unacceptable from a data
        // file that could not take it just now.
        out.kind = error.isEmpty()            ? RowOutcome::Kind::Refused
                   : refusal.refusesContent() ? RowOutcome::Kind::Failed
                                              : RowOutcome::Kind::Interrupted;
        out.detail = RefusalText(refusal, error);
        return out;
    }
    bool stillThere = false;
    {
        // The inner scope destroys the query before the commit, so no select is still open on the
        // connection by then.
        QSqlQuery q(db);
        // Table and column names cannot be bound as parameters, so they go through SqlName into
        // the text; only the key is bound.
        q.prepare(QStringLiteral("select 1 from %1 where %2 = ?")
                      .arg(SqlName(target.updateTable()), SqlName(target.keyField())));
        q.addBindValue(newKey);
        stillThere = !newKey.isNull() && q.exec() && q.next();
    }
    if (!tx.commit()) {
        out.kind = RowOutcome::Kind::Interrupted;
        out.detail = tx.error();
        target.refresh();  // the row in memory was never stored
        return out;
    }
    // The commit also happens when the row is gone again, so whatever else the after-save steps
    // wrote is kept while the row is reported as Refused.
    out.kind = stillThere ? RowOutcome::Kind::Added : RowOutcome::Kind::Refused;
    return out;
}

QString OutcomeText(int rowNumber, const RowOutcome& outcome, const QString& fieldLabel)
{
    QString why;
    switch (outcome.kind) {
    case RowOutcome::Kind::Added:
        return QString();
    case RowOutcome::Kind::Skipped:
        // The two-argument arg fills both places in one pass, so a "%2" inside the cell text is
        // not taken for a placeholder.
        why = QStringLiteral("%1“%2”不能导入").arg(fieldLabel.isEmpty() ? outcome.field : fieldLabel, outcome.detail);
        if (!outcome.reason.isEmpty())
            why += QStringLiteral("：") + outcome.reason;
        break;
    case RowOutcome::Kind::Refused:
        // The rules' messages come from the caller; when it collected none, the line says only
        // that the row was not saved.
        why = outcome.messages.isEmpty() ? QStringLiteral("未保存") : outcome.messages.join(QLatin1Char(' '));
        break;
    case RowOutcome::Kind::Failed:
    case RowOutcome::Kind::Interrupted:
        why = outcome.detail;
        if (!outcome.messages.isEmpty())
            why = outcome.messages.join(QLatin1Char(' ')) + QLatin1Char(' ') + why;
        break;
    }
    // The row number goes in first and why last, so percent signs inside why are left alone.
    return QStringLiteral("第%1行: %2").arg(rowNumber).arg(why);
}

// --- reruns ---------------------------------------------------------------------------------------------------

EarlierImports::EarlierImports(QSqlDatabase db, ImportTargetKind kind, const QVariant& key,
                               const QVector<ColumnMapping>& mapping)
{
    const bool employees = kind == ImportTargetKind::Employees;
    for (const ColumnMapping& m : mapping) {
        // For procedures only column_ can be set; nameColumn_ stays -1 and contains never looks at
        // names.
        if (m.field == (employees ? QLatin1String("EmployeeNo") : QLatin1String("ProName")))
            column_ = m.column;
        else if (employees && m.field == QLatin1String("Employee"))
            nameColumn_ = m.column;
    }
    // With neither column mapped there is nothing to recognise a row by: the sets stay empty and
    // contains answers false.
    if (column_ < 0 && nameColumn_ < 0)
        return;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // The null stands in for the name column, so that one loop reads both kinds; the empty string
    // it yields is removed below.
    q.prepare(employees ? QStringLiteral("select EmployeeNo, Employee from TEmployee where GroupID = ?")
                        : QStringLiteral("select ProName, null from TProcedure where StyleID = ?"));
    q.addBindValue(key);
    if (q.exec()) {
        while (q.next()) {
            keys_.insert(q.value(0).toString().trimmed());
            names_.insert(q.value(1).toString().trimmed());
        }
    }
    // Blank entries would otherwise make one stored row without a key or name match others like
    // it.
    keys_.remove(QString());
    names_.remove(QString());
}

bool EarlierImports::contains(const QStringList& cells, const QStringList& shown) const
{
    // Prefers the shown text as ImportRow does for text fields, so a cell shown as "007" is
    // compared with the "007" that was stored. Both sides are trimmed.
    const auto text = [&](int column) {
        const QString shownText = shown.value(column);
        return (shownText.isEmpty() ? cells.value(column) : shownText).trimmed();
    };
    if (column_ >= 0) {
        const QString key = text(column_);
        // A key that is present decides alone: a new 代号 beside a known name is not treated as
        // imported before.
        if (!key.isEmpty())
            return keys_.contains(key);
    }
    // An employee without a 代号 in the sheet is numbered anew each run: the name in the workshop tells instead.
    if (nameColumn_ >= 0) {
        const QString name = text(nameColumn_);
        return !name.isEmpty() && names_.contains(name);
    }
    return false;
}

namespace {

QString progressFolder()
{
    // Only names the folder; ImportProgress::start creates it.
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.piecework");
    return QDir(base).filePath(QStringLiteral("imports"));
}

}  // namespace

ImportProgress::ImportProgress(const QString& dataFile, ImportTargetKind kind, const QVariant& key,
                               const QString& sheetFile, const QString& sheetName)
    : sheetFile_(QFileInfo(sheetFile).absoluteFilePath()), sheetName_(sheetName)
{
    // A server address is used as it stands, because absoluteFilePath would put the working
    // directory in front of it. A local path is made absolute, so the same file is recognised from
    // any directory.
    const QString place = dataFile.contains(QStringLiteral("://")) ? dataFile : QFileInfo(dataFile).absoluteFilePath();
    // The separator character keeps neighbouring parts apart: without it "ab" with "c" and "a"
    // with "bc" would give the same identity.
    const QString identity =
        QStringList{place,
                    kind == ImportTargetKind::Employees ? QStringLiteral("employees") : QStringLiteral("procedures"),
                    key.toString(), sheetFile_, sheetName_}
            .join(QChar(0x1f));
    const QByteArray hash = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(20);
    path_ = QDir(progressFolder()).filePath(QString::fromLatin1(hash) + QStringLiteral(".json"));
    QFile f(path_);
    if (f.open(QIODevice::ReadOnly)) {
        // A damaged or empty record yields row 0, which qMax raises to 1, so the file's mere
        // presence still counts as an unfinished run.
        const QJsonObject o = QJsonDocument::fromJson(f.read(4096)).object();
        unfinishedAt_ = qMax(1, o.value(QStringLiteral("row")).toInt());
    }
}

QString ImportProgress::unfinishedText() const
{
    if (unfinishedAt_ <= 0)
        return QString();
    return QStringLiteral("上次导入这个工作表没有结束，停在第%1行前后。已经导入的行这次跳过（员工按车间里的代号，"
                          "工序按款号里的部件名称），其余的行接着导入。")
        .arg(unfinishedAt_);
}

void ImportProgress::start(int firstSheetRow)
{
    // QSaveFile does not create folders, so this comes before the write. Writing at once, without
    // the interval check, leaves a record even if the run dies in its first rows.
    QDir().mkpath(progressFolder());
    write(firstSheetRow);
}

void ImportProgress::reached(int sheetRow, bool force)
{
    // A few times a second: the record may lag a few rows behind a kill, which the rerun's skipping covers.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // After a write at 1000 ms a call at 1200 ms is dropped and one at 1250 ms writes; force
    // ignores the interval.
    if (!force && now - lastWrite_ < 250)
        return;
    write(sheetRow);
}

void ImportProgress::finish()
{
    QFile::remove(path_);
    unfinishedAt_ = 0;
}

void ImportProgress::write(int sheetRow)
{
    // Set before the file is opened, so a folder that cannot be written to is not tried again on
    // each row.
    lastWrite_ = QDateTime::currentMSecsSinceEpoch();
    QJsonObject o;
    o.insert(QStringLiteral("file"), sheetFile_);
    o.insert(QStringLiteral("sheet"), sheetName_);
    // Only the row is read back by the constructor; the identity of the run lies in the file's
    // name.
    o.insert(QStringLiteral("row"), sheetRow);
    o.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate));
    // QSaveFile replaces the old record only on commit, so a kill in the middle of writing leaves
    // the previous one whole.
    QSaveFile f(path_);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        f.commit();  // a record that cannot be kept only costs the message after a crash
    }
}

}  // namespace pw
