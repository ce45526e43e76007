/*
 * Turns worksheet text into saved records. ImportRow appends an empty record to the target,
 * converts each mapped cell by the type of its field, assigns it, posts the record and then asks
 * the data file whether it is still there. All of that runs under one savepoint, so a return
 * before the commit leaves nothing of the row behind. The outcome starts as Failed and changes
 * only where a more exact kind is known. OutcomeText words it for the user and expects the caller
 * to have filled in the messages by then.
 */
#include "exchange/ImportRules.h"

#include "store/DatabaseError.h"
#include "store/DataSet.h"
#include "store/Savepoint.h"
#include "store/KeyCounters.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace pw {

// The position of an entry matters outside this table: the window keeps its mapping lists at the
// same indices, and layoutOrderForKind names entries by number. The window also builds its mapping
// in this order, so when several cells of a row are bad, the earliest entry here is the one
// reported.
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
    // An unmapped field keeps what the append gave it. A mapped text field accepts an empty cell
    // as empty text.
    return {{QStringLiteral("EmployeeNo"), QStringLiteral("代号"), QStringLiteral("suiEmployeeNo"), req},
            {QStringLiteral("Employee"), QStringLiteral("姓名"), QStringLiteral("suiEmployee"), req},
            {QStringLiteral("Salary"), QStringLiteral("基本工资"), QStringLiteral("suiSalary"), req},
            {QStringLiteral("Bank"), QStringLiteral("开户银行"), QStringLiteral("suiBank"), req},
            {QStringLiteral("AccountNo"), QStringLiteral("卡号"), QStringLiteral("suiAccountNo"), req},
            {QStringLiteral("Jobs"), QStringLiteral("工种"), QStringLiteral("suiJobsName"), req},
            {QStringLiteral("MobilePhone"), QStringLiteral("手机"), QStringLiteral("suiMobilePhone"), req}};
}

int MappedColumnIndex(const QStringList& columnNames, const QString& columnName)
{
    const QString name = columnName.trimmed();
    // A mapping list left untouched shows this placeholder and so counts as unmapped.
    if (name.isEmpty() || name == kChooseColumnText)
        return -1;
    for (int i = 0; i < columnNames.size(); ++i) {
        if (columnNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

namespace {

bool isInteger(QMetaType::Type t)
{
    return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong
           || t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::Long || t == QMetaType::ULong;
}

// What is neither integer, float nor Bool is handled as text, a date type included.
bool isFloat(QMetaType::Type t)
{
    return t == QMetaType::Double || t == QMetaType::Float;
}

}  // namespace

std::optional<QVariant> ConvertCellText(const QString& text, QMetaType::Type type)
{
    if (!isInteger(type) && !isFloat(type) && type != QMetaType::Bool)
        return QVariant(text);  // text columns take the cell as it is: never through a number
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok) {
        QString plain = t;
        plain.remove(QLatin1Char(','));
        d = plain.toDouble(&ok);
    }
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    if (isInteger(type) || type == QMetaType::Bool) {
        // "12.0" passes as 12, "12.5" does not. The limit lies below 2^53 (about 9.007e15), up to
        // which a double holds every whole number exactly, so the cast loses nothing.
        if (d != std::floor(d) || std::fabs(d) > 9.0e15)
            return std::nullopt;
        return QVariant(qlonglong(d));
    }
    return QVariant(d);
}

// --- one row ------------------------------------------------------------------------------------------------

namespace {

// Leaves the target in browse state; the row's transaction is undone when its savepoint ends.
void abandonRow(DataSet& target)
{
    // Also called after a failed append, when the target may already be in browse state and there
    // is nothing to cancel.
    if (target.state() != DataSet::State::Browse)
        target.cancel();
}

// Whether the data file refused what the row holds (a constraint, a type), rather than the row as such.
bool refusesContent(const QString& databaseText)
{
    // The answer decides how an import goes on: Failed concerns this row alone, while a text
    // without these phrases becomes Interrupted and makes the window stop.
    return databaseText.contains(QLatin1String("constraint failed"))
           || databaseText.contains(QLatin1String("datatype mismatch"))
           || databaseText.contains(QLatin1String("string or blob too big"));
}

}  // namespace

QString RefusalText(const QString& databaseText)
{
    static const QRegularExpression kCheck(QStringLiteral("CHECK constraint failed: \\w+\\.(\\w+) 最多 (\\d+) 个字符"));
    static const QRegularExpression kNotNull(QStringLiteral("NOT NULL constraint failed: \\w+\\.(\\w+)"));
    static const QRegularExpression kUnique(QStringLiteral("UNIQUE constraint failed: \\w+\\.(\\w+)"));
    // Finds the caption by column name in either import's table; a column in neither is shown
    // under its own name.
    const auto label = [](const QString& field) {
        for (const ImportTargetKind kind : {ImportTargetKind::Employees, ImportTargetKind::Procedures})
            for (const ImportFieldInfo& f : ImportFields(kind))
                if (f.field.compare(field, Qt::CaseInsensitive) == 0)
                    return f.label;
        return field;
    };
    QRegularExpressionMatch m = kCheck.match(databaseText);
    if (m.hasMatch())
        return QStringLiteral("%1最多 %2 个字").arg(label(m.captured(1)), m.captured(2));
    m = kNotNull.match(databaseText);
    if (m.hasMatch())
        return QStringLiteral("请输入%1").arg(label(m.captured(1)));
    // "UNIQUE constraint failed: TEmployee.EmployeeNo" captures EmployeeNo and becomes "代号已经存在".
    // If several columns are listed, the first one is named.
    m = kUnique.match(databaseText);
    if (m.hasMatch())
        return QStringLiteral("%1已经存在").arg(label(m.captured(1)));
    return databaseText;
}

RowOutcome ImportRow(DataSet& target, const QVector<ColumnMapping>& mapping, const QStringList& cells,
                     const QStringList& shown)
{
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
    if (!tx.isActive()) {
        out.kind = RowOutcome::Kind::Interrupted;
        out.detail = tx.error();
        return out;
    }
    if (!target.append()) {
        out.detail = target.lastError();
        abandonRow(target);
        return out;
    }
    for (const ColumnMapping& m : mapping) {
        const Field* f = target.findField(m.field);
        if (!f)
            continue;
        const bool textField = !isInteger(f->type) && !isFloat(f->type) && f->type != QMetaType::Bool;
        const QString shownText = textField && m.column >= 0 ? shown.value(m.column) : QString();
        // The shown text wins for text fields; otherwise the raw cell is used. A row shorter than
        // the mapped column gives an empty text instead of an access out of range.
        const QString text = !shownText.isEmpty()                       ? shownText
                             : m.column >= 0 && m.column < cells.size() ? cells.at(m.column)
                                                                        : QString();
        if (m.kind == MappingKind::Optional && text.trimmed().isEmpty())
            continue;
        const std::optional<QVariant> value = ConvertCellText(text, f->type);
        // A value the target rejects counts like a cell that does not convert: a required field
        // skips the row, an optional one keeps its default.
        const bool assigned = value && target.setValue(m.field, *value);
        if (!assigned && m.kind == MappingKind::RequiredIfMapped) {
            out.kind = RowOutcome::Kind::Skipped;
            out.field = m.field;
            out.detail = text;
            abandonRow(target);
            return out;
        }
    }

    // The target's after-save steps may remove the new row again (a duplicate name): its key tells.
    QVariant newKey;
    const DataSet::Handler originalAfterPost = target.afterPost;
    target.afterPost = [&newKey, originalAfterPost](DataSet& ds) {
        newKey = ds.value(ds.keyField());
        if (originalAfterPost)
            originalAfterPost(ds);
    };
    const bool posted = target.post();
    // Restored whether or not the post succeeded: the wrapper refers to the local newKey and must
    // not outlive this call.
    target.afterPost = originalAfterPost;
    if (!posted) {
        // Taken before the cancel, so that it is the text of the failed post. An empty text means
        // that the target's own rules said no.
        const QString error = target.lastError();
        abandonRow(target);
        out.kind = error.isEmpty()         ? RowOutcome::Kind::Refused
                   : refusesContent(error) ? RowOutcome::Kind::Failed
                                           : RowOutcome::Kind::Interrupted;
        out.detail = RefusalText(error);
        return out;
    }
    bool stillThere = false;
    {
        // The block ends the query before the commit, so no read is open on the connection by
        // then. A null key matches no row and leads to Refused.
        QSqlQuery q(db);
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
        // Both values go in with one arg call, so a "%1" inside a cell's text is not taken for a
        // placeholder. A Salary cell "abc" in row 5 reads "第5行: 基本工资“abc”不能导入".
        why = QStringLiteral("%1“%2”不能导入").arg(fieldLabel.isEmpty() ? outcome.field : fieldLabel, outcome.detail);
        break;
    case RowOutcome::Kind::Refused:
        why = outcome.messages.isEmpty() ? QStringLiteral("未保存") : outcome.messages.join(QLatin1Char(' '));
        break;
    case RowOutcome::Kind::Failed:
    case RowOutcome::Kind::Interrupted:
        why = outcome.detail;
        if (!outcome.messages.isEmpty())
            why = outcome.messages.join(QLatin1Char(' ')) + QLatin1Char(' ') + why;
        break;
    }
    return QStringLiteral("第%1行: %2").arg(rowNumber).arg(why);
}

}  // namespace pw
