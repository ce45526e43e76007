#include "maintenance/rules/DataCopy.h"

#include "store/DataFile.h"
#include "store/DatabaseError.h"
#include "store/KeyCounters.h"
#include "store/Savepoint.h"
#include "store/Trail.h"
#include "store/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace pw {

namespace {

// Tables that a new database already fills (the dictionary and the pay titles): replaced, not a reason to refuse.
bool seededTable(const QString& table)
{
    // Only the search for existing rows asks this. The rows of these tables are still deleted and
    // copied like those of the others.
    return table.compare(QLatin1String("tDic"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("tDicDtl"), Qt::CaseInsensitive) == 0
           || table.compare(QLatin1String("TTitle"), Qt::CaseInsensitive) == 0;
}

// The engine's own tables are not the factory's.
QStringList factoryTables(const QSqlDatabase& db)
{
    QStringList tables;
    for (const QString& t : db.tables(QSql::Tables)) {
        // sqlite_sequence, for example, has no partner on a server; the key counters are carried
        // over separately.
        if (!t.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive))
            tables << t;
    }
    return tables;
}

// A column only one engine has: the server's hidden key of the tables without a key of their own.
bool hiddenColumn(const QString& column)
{
    return column.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0;
}

QString engineError(const QSqlQuery& q)
{
    return DatabaseErrorText(q.lastError());
}

// The figures a copy must keep: per table its rows, per month the piece work's rows and pieces and the pay
// sheets' rows and net pay. Rounded to the cent, so that the engines' order of adding cannot tell them apart.
bool checkFigures(QSqlDatabase db, const QStringList& tables, QStringList* figures, QString* error)
{
    // The two lists are later compared by position, so both calls must pass their tables in the
    // same order. Table names are lowered because the two databases may spell them in different
    // case.
    figures->clear();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    for (const QString& t : tables) {
        if (!q.exec(QStringLiteral("select count(*) from ") + SqlName(t)) || !q.next()) {
            *error = engineError(q);
            return false;
        }
        figures->append(QStringLiteral("%1 行数 %2").arg(t.toLower(), q.value(0).toString()));
    }
    // Ordering by month gives both sides the same sequence of lines. Totals of 1234.56 and
    // 1234.5600001 both become 123456.
    const QString sums[] = {
        QStringLiteral("select YearMonth, count(*), round(sum(Quantity) * 100) from TTaskList group by YearMonth"
                       " order by YearMonth"),
        QStringLiteral(
            "select YearMonth, count(*), round(sum(Pay) * 100) from TPay group by YearMonth order by YearMonth"),
        QStringLiteral("select YearMonth, count(*), round(sum(Pay) * 100) from TPayBak group by YearMonth"
                       " order by YearMonth"),
    };
    for (const QString& sql : sums) {
        if (!q.exec(sql)) {
            *error = engineError(q);
            return false;
        }
        // The total goes through a double and is printed without decimals, so 123456 and 123456.0
        // give the same text. A month whose values are all null gives 0.
        while (q.next())
            figures->append(QStringLiteral("%1 %2 %3 %4")
                                .arg(sql.section(QLatin1Char(' '), -6, -6), q.value(0).toString(),
                                     q.value(1).toString(), QString::number(q.value(2).toDouble(), 'f', 0)));
    }
    return true;
}

// One table's rows, in batches of one statement each: one round trip per batch instead of per row.
// job counts the rows copied so far of all tables, from *copied on.
bool copyTable(QSqlDatabase src, QSqlDatabase dst, const QString& srcTable, const QString& dstTable, qint64* copied,
               QString* error, Progress& job, qint64 before)
{
    const QSqlRecord dstColumns = dst.record(dstTable);
    const QSqlRecord srcColumns = src.record(srcTable);
    QStringList columns;
    for (int i = 0; i < srcColumns.count(); ++i) {
        const QString c = srcColumns.fieldName(i);
        if (hiddenColumn(c))
            continue;
        if (dstColumns.indexOf(c) < 0) {
            *error = QStringLiteral("目标没有 %1.%2 列").arg(srcTable, c);
            return false;
        }
        columns << c;
    }
    for (int i = 0; i < dstColumns.count(); ++i) {
        const QString c = dstColumns.fieldName(i);
        if (!hiddenColumn(c) && srcColumns.indexOf(c) < 0) {
            *error = QStringLiteral("源数据没有 %1.%2 列").arg(srcTable, c);
            return false;
        }
    }
    QStringList names;
    for (const QString& c : columns)
        names << SqlName(c);
    const QString head =
        QStringLiteral("insert into %1 (%2) values ").arg(SqlName(dstTable), names.join(QLatin1Char(',')));
    const QString oneRow =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    // Both engines take far more parameters per statement than this.
    const int rowsPerBatch = qMax(1, 2000 / int(columns.size()));

    QSqlQuery read(src);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("select %1 from %2").arg(names.join(QLatin1Char(',')), SqlName(srcTable)))) {
        *error = engineError(read);
        return false;
    }
    QVariantList batch;
    int batchRows = 0;
    QSqlQuery write(dst);
    QString preparedFor;
    auto flush = [&]() {
        if (batchRows == 0)
            return true;
        QStringList rows(batchRows, oneRow);
        const QString sql = head + rows.join(QLatin1Char(','));
        if (sql != preparedFor) {
            if (!write.prepare(sql)) {
                *error = engineError(write);
                return false;
            }
            preparedFor = sql;
        }
        for (int i = 0; i < batch.size(); ++i)
            write.bindValue(i, batch.at(i));
        if (!write.exec()) {
            *error = QStringLiteral("%1: %2").arg(srcTable, engineError(write));
            return false;
        }
        *copied += batchRows;
        batch.clear();
        batchRows = 0;
        if (!job.step(before + *copied)) {
            *error = CancelledText();
            return false;
        }
        return true;
    };
    while (read.next()) {
        for (int i = 0; i < columns.size(); ++i)
            batch.append(read.value(i));
        if (++batchRows == rowsPerBatch && !flush())
            return false;
    }
    if (read.lastError().isValid()) {
        *error = engineError(read);
        return false;
    }
    return flush();
}

}  // namespace

bool CopyData(QSqlDatabase src, QSqlDatabase dst, QString* error, const std::function<void(const QString&)>& progress,
              Progress* job)
{
    Progress& shown = ProgressOf(job);
    const ProgressEnd ended(shown);
    const ReadSnapshot snapshot(src);
    QStringList srcTables = factoryTables(src);
    // The closing of months goes last: a month closed in the target refuses the rows of that month.
    std::stable_partition(srcTables.begin(), srcTables.end(), [](const QString& t) {
        return t.compare(QLatin1String("TMonthClose"), Qt::CaseInsensitive) != 0;
    });
    QStringList dstTables = factoryTables(dst);
    QStringList pairs;  // dst name of each src table, same order
    for (const QString& t : srcTables) {
        QString match;
        for (const QString& d : dstTables) {
            if (d.compare(t, Qt::CaseInsensitive) == 0)
                match = d;
        }
        if (match.isEmpty()) {
            *error = QStringLiteral("目标没有表 %1（目标是否由另一版本的程序建成？），未作改动").arg(t);
            return false;
        }
        pairs << match;
    }

    Savepoint tx(dst, QStringLiteral("pw_copy"));
    if (!tx.isActive()) {
        *error = tx.error();
        return false;
    }
    // The rows come with the source's trail, entries and seals as they are: the copy adds one entry of its own.
    const TrailQuiet quiet(dst, TrailQuiet::Everything);
    QSqlQuery q(dst);
    for (const QString& d : pairs) {
        if (seededTable(d))
            continue;
        if (!q.exec(QStringLiteral("select count(*) from ") + SqlName(d)) || !q.next()) {
            *error = engineError(q);
            return false;
        }
        if (q.value(0).toLongLong() > 0) {
            *error = QStringLiteral("目标已有数据（表 %1 有 %2 行），未作改动。请复制到新建的数据文件或刚用 init "
                                    "准备好的数据库。")
                         .arg(d, q.value(0).toString());
            return false;
        }
    }
    // The rows to copy, for the bar: counted in the same snapshot the copy reads.
    qint64 totalRows = 0;
    {
        QSqlQuery c(src);
        for (const QString& t : srcTables) {
            if (!c.exec(QStringLiteral("select count(*) from ") + SqlName(t)) || !c.next()) {
                *error = engineError(c);
                return false;
            }
            totalRows += c.value(0).toLongLong();
        }
    }
    shown.begin(QStringLiteral("正在复制数据：%1 张表，%2 行").arg(srcTables.size()).arg(totalRows), totalRows, true);
    qint64 copiedRows = 0;
    for (int i = 0; i < srcTables.size(); ++i) {
        // The trail takes nothing away (on a server it refuses to); it is empty here, as checked above.
        if (pairs.at(i).compare(TrailTableName, Qt::CaseInsensitive) != 0
            && !q.exec(QStringLiteral("delete from ") + SqlName(pairs.at(i)))) {
            *error = engineError(q);
            return false;
        }
        qint64 copied = 0;
        if (!copyTable(src, dst, srcTables.at(i), pairs.at(i), &copied, error, shown, copiedRows))
            return false;
        copiedRows += copied;
        if (progress)
            progress(QStringLiteral("%1: %2 行").arg(srcTables.at(i)).arg(copied));
    }
    QMap<QString, qint64> counters;
    if (!ReadKeyCounters(src, &counters, error) || !WriteKeyCounters(dst, counters, error))
        return false;

    // The copy is checked before it is committed: what does not agree is never left behind.
    shown.begin(QStringLiteral("正在核对复制的数据"), 0, true);
    QStringList srcFigures, dstFigures;
    QMap<QString, qint64> dstCounters;
    if (!checkFigures(src, srcTables, &srcFigures, error) || !checkFigures(dst, pairs, &dstFigures, error)
        || !ReadKeyCounters(dst, &dstCounters, error))
        return false;
    for (auto it = counters.cbegin(); it != counters.cend(); ++it) {
        srcFigures << QStringLiteral("%1 计数 %2").arg(it.key().toLower()).arg(it.value());
        qint64 got = -1;
        for (auto d = dstCounters.cbegin(); d != dstCounters.cend(); ++d) {
            if (d.key().compare(it.key(), Qt::CaseInsensitive) == 0)
                got = d.value();
        }
        dstFigures << QStringLiteral("%1 计数 %2").arg(it.key().toLower()).arg(got);
    }
    for (int i = 0; i < qMax(srcFigures.size(), dstFigures.size()); ++i) {
        if (srcFigures.value(i) != dstFigures.value(i)) {
            *error = QStringLiteral("复制后核对不符（源：%1，目标：%2），未作改动")
                         .arg(srcFigures.value(i), dstFigures.value(i));
            return false;
        }
    }
    // The last moment a stop leaves dst as it was.
    if (shown.cancelled()) {
        *error = CancelledText();
        return false;
    }
    if (!RecordTrailEvent(dst,
                          {TrailTableName,
                           DataFileOf(src),
                           QStringLiteral("复制"),
                           {},
                           {},
                           {},
                           {},
                           QStringLiteral("%1 张表").arg(srcTables.size())},
                          error))
        return false;
    shown.begin(QStringLiteral("正在写入复制的数据"), 0, false);
    if (!tx.commit()) {
        *error = tx.error();
        return false;
    }
    RefreshStatistics(dst, true);  // the copy's queries then find their indexes from the first
    if (progress)
        progress(QStringLiteral("核对无误：%1 张表的行数、自动编号计数和各月计件、工资合计一致").arg(srcTables.size()));
    return true;
}

int RunCopyCommand(const QStringList& args, const QString& initialDbPath, QTextStream& out, QTextStream& err)
{
    if (args.size() != 2) {
        err << "usage: piecework-cli copy SRC DST\n";
        return 2;
    }
    const QString src = args.at(0), dst = args.at(1);
    if (src == dst
        || (!IsServerUrl(src) && !IsServerUrl(dst)
            && QFileInfo(src).canonicalFilePath() == QFileInfo(dst).canonicalFilePath() && QFileInfo::exists(dst))) {
        err << QStringLiteral("源和目标是同一个数据库，未作改动\n");
        return 1;
    }
    // A data file made for the copy is made under a name of its own beside the target and takes the target's
    // name only once the copy is checked and closed: a failed or killed copy never leaves a valid, empty data
    // file that could pass for the copy.
    QString madeFile;
    QString target = dst;
    if (!IsServerUrl(dst) && !QFileInfo::exists(dst)) {
        QString message;
        madeFile = TemporaryFileBeside(dst, &message);
        if (madeFile.isEmpty() || !QFile::remove(madeFile) || !EnsureDataFile(madeFile, initialDbPath, &message)) {
            if (!madeFile.isEmpty())
                QFile::remove(madeFile);
            err << message << '\n';
            return 1;
        }
        target = madeFile;
    }
    const QString srcName = QStringLiteral("pw_copy_source"), dstName = QStringLiteral("pw_copy_target");
    int rc = 1;
    QString error;
    TerminalProgress shown;
    {
        if (!OpenDataFile(src, srcName, &error)) {
            err << QStringLiteral("源：") << error << '\n';
        } else if (!OpenDataFile(target, dstName, &error)) {
            err << QStringLiteral("目标：") << error << '\n';
        } else if (!CopyData(
                       QSqlDatabase::database(srcName, false), QSqlDatabase::database(dstName, false), &error,
                       [&](const QString& line) {
                           shown.hide();
                           out << line << '\n';
                           out.flush();
                       },
                       &shown)) {
            err << error << '\n';
        } else {
            rc = 0;
        }
    }
    CloseDataFile(srcName);
    CloseDataFile(dstName);
    if (!madeFile.isEmpty()) {
        // Closed, the log is folded into the file; a log still there would be left behind by the new name.
        const QFileInfo log(madeFile + QStringLiteral("-wal"));
        if (rc == 0 && log.exists() && log.size() > 0) {
            err << QStringLiteral("目标：复制的数据没有全部写入数据文件，未作改动\n");
            rc = 1;
        }
        if (rc == 0 && !GiveTemporaryFileItsName(madeFile, dst, &error)) {
            err << QStringLiteral("目标：") << error << '\n';
            rc = 1;
        }
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            if (rc != 0 || !suffix.isEmpty())
                QFile::remove(madeFile + suffix);
        if (rc != 0) {
            // The engine's words for a full disk, in the user's.
            if (error.contains(QLatin1String("disk is full")) || error.contains(QLatin1String("disk I/O error")))
                err << QStringLiteral("目标所在的磁盘空间不足或读写出错。\n");
            err << QStringLiteral("没有复制：%1 没有建成\n").arg(QDir::toNativeSeparators(dst));
        }
    }
    return rc;
}

}  // namespace pw
