/*
 * Prepares the pay sheet for showing and exports it to a workbook from the command line.
 * PreparePayDataSet binds a DataSet to TPay and adds the computed net pay, LabelPayFields gives
 * its fields captions and formats, and PayGridColumns builds the matching grid columns from the
 * same PaySheetColumns list. RunExportPayCommand chains them: column setup, data set, open,
 * labels, grid content, workbook. It filters by workshop at most, never by month, so it exports
 * whatever the sheet holds.
 */
#include "payroll/rules/PayExportCommand.h"

#include "exchange/rules/ExcelExport.h"
#include "exchange/rules/GridContent.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "store/Progress.h"

#include <QFileInfo>
#include <QSqlDatabase>

namespace pw {

namespace {

const QString kTruePay = QStringLiteral("TruePay");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

bool isDateField(const QString& field)
{
    return field == QLatin1String("DateOfHire") || field == QLatin1String("DateOfOver");
}

}  // namespace

// The setup is kept as a pointer inside onCalcFields, so it must outlive the data set. Null is
// allowed and means default signs for the pay columns.
void PreparePayDataSet(DataSet& ds, const PayColumnSetup* setup, const QString& whereClause, const QVariantList& params)
{
    ds.setTable(QStringLiteral("TPay"), QStringLiteral("rowid"), whereClause, params, QStringLiteral("EmployeeNo"));
    // Looked up first, so that preparing the same data set again does not add a second TruePay
    // field if it is still there.
    Field* truePay = ds.findField(kTruePay);
    if (!truePay)
        truePay = &ds.addCalculatedField(kTruePay, QMetaType::Double);
    truePay->readOnly = true;
    ds.onCalcFields = [setup](DataSet& d) {
        // Pay column k is the field named by its number and goes to index k - 1: field "1" fills
        // amounts[0], and field kPayColumnCount the last place.
        PayAmounts amounts;
        for (int k = 1; k <= kPayColumnCount; ++k)
            amounts[k - 1] = d.value(QString::number(k));
        // Read anew at each calculation, so signs changed in the setup count from the next
        // recalculation without preparing the data set again.
        const ColumnSign signs = setup ? setup->columnSign : ColumnSign{};
        d.setCalculatedValue(
            kTruePay, TruePay(d.value(QStringLiteral("Salary")), d.value(QStringLiteral("Pay")), amounts, signs));
    };
    // Reaches the fields that exist by now, TruePay among them; the stored ones may need another
    // call after open().
    LabelPayFields(ds);
}

void LabelPayFields(DataSet& ds)
{
    for (const PaySheetColumn& c : PaySheetColumns()) {
        Field* f = ds.findField(c.field);
        if (!f)
            continue;  // stored fields exist once the data set has been opened
        f->label = c.caption;
        if (!c.displayFormat.isEmpty())
            f->displayFormat = c.displayFormat;
        else if (isDateField(c.field))
            f->displayFormat = kDateFormat;
        // displayWidth gets only widths given in characters; a width in pixels would be misread as
        // a number of characters.
        if (c.width > 0 && !c.widthInPixels)
            f->displayWidth = c.width;
        if (c.computed)
            f->readOnly = true;  // a record inspector leaves it too
    }
}

QVector<DbGridColumn> PayGridColumns(const PayColumnSetup& setup, int charWidth)
{
    QVector<DbGridColumn> columns;
    for (const PaySheetColumn& c : PaySheetColumns()) {
        DbGridColumn g;
        g.fieldName = c.field;
        g.title = c.caption;
        // Pixel widths are used as they are, and character widths are scaled with 10 pixels added:
        // 8 characters at a charWidth of 7 give 8 * 7 + 10 = 66. A column without a width gets 64.
        if (c.widthInPixels)
            g.width = c.width;
        else if (c.width > 0)
            g.width = c.width * charWidth + 10;
        else
            g.width = 64;
        g.displayFormat = c.displayFormat;
        if (isDateField(c.field))
            g.displayFormat = kDateFormat;
        // Centring wins over the right alignment of amounts, so a pay column marked centred stays
        // centred.
        if (c.centred)
            g.alignment = Qt::AlignCenter;
        else if (c.field == QLatin1String("Salary") || c.field == kTruePay || c.payColumn > 0)
            g.alignment = Qt::AlignRight | Qt::AlignVCenter;
        g.titleAlignment = Qt::AlignCenter;
        g.readOnly = !c.stored || c.computed;
        // For the numbered pay columns the setup's caption replaces the fixed one set above, and
        // the setup decides whether the column shows. payColumn counts from 1, the arrays from 0.
        if (c.payColumn > 0) {
            g.title = setup.captions[c.payColumn - 1];
            g.visible = setup.visible[c.payColumn - 1];
        }
        // The footer adds up the amounts, and only them, as the export's totals row does.
        if (c.field == QLatin1String("Employee")) {
            g.footer = DbGridColumn::Footer::Text;
            g.footerText = QStringLiteral("合计");
        } else if (c.money) {
            g.footer = DbGridColumn::Footer::Sum;
        }
        columns.append(g);
    }
    return columns;
}

int RunExportPayCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    const QString usage =
        QStringLiteral("usage: piecework-cli export-pay DATAFILE --title TITLE [--workshop ID] --out FILE.xlsx\n");
    QString dataFile;
    QString title;
    QString outFile;
    // Without --workshop all workshops are exported, unlike archive and restore, which then take
    // the first one.
    qint64 workshop = 0;
    // Kept apart from the text so that an empty title can be given on purpose; an empty --out is
    // refused like a missing one.
    bool haveTitle = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--title") && hasValue) {
            title = args.at(++i);
            haveTitle = true;
        } else if (a == QLatin1String("--out") && hasValue) {
            outFile = args.at(++i);
        } else if (a == QLatin1String("--workshop") && hasValue) {
            bool ok = false;
            workshop = args.at(++i).trimmed().toLongLong(&ok);
            if (!ok || workshop < 0) {
                err << QStringLiteral("车间编号必须是整数: %1\n").arg(args.at(i));
                return 2;
            }
        } else if (!a.startsWith(QLatin1String("--")) && dataFile.isEmpty()) {
            // Takes the first bare argument only. A second one, an unknown option or an option
            // without its value ends in the usage branch.
            dataFile = a;
        } else {
            err << usage;
            return 2;
        }
    }
    if (dataFile.isEmpty() || !haveTitle || outFile.isEmpty()) {
        err << usage;
        return 2;
    }

    const QString conn = QStringLiteral("pw_export_pay");
    int rc = 0;
    {
        QString error;
        if (!OpenDataFile(dataFile, conn, &error)) {
            err << error << '\n';
            rc = 1;
        } else {
            QSqlDatabase db = QSqlDatabase::database(conn, false);
            PayColumnSetup setup = PayColumnSetup::initial();
            QString message;
            // A message from the column setup is passed on to err but does not stop the export or
            // change the exit status.
            ApplyColumnSetup(db, setup, &message);
            if (!message.isEmpty())
                err << message << '\n';
            // Declared after setup and so destroyed before it, which keeps the pointer held by
            // onCalcFields valid.
            DataSet ds(db);
            if (workshop > 0)
                PreparePayDataSet(ds, &setup, QStringLiteral("GroupID = ?"), {workshop});
            else
                PreparePayDataSet(ds, &setup);
            if (!ds.open()) {
                err << ds.lastError() << '\n';
                rc = 1;
            } else {
                // Repeated because the stored fields exist only now that the data set is open;
                // PreparePayDataSet could not label them.
                LabelPayFields(ds);
                const GridContent content = GridContentFromDataSet(ds, PayGridColumns(setup));
                TerminalProgress shown;
                const bool written = WritePaySheetWorkbook(outFile, content, title, &error, &shown);
                // Ended on success and failure alike, before the row count or the error is
                // written.
                shown.end();
                if (!written) {
                    err << error << '\n';
                    rc = 1;
                } else {
                    out << content.rowCount() << '\n';
                }
            }
        }
    }
    // The block above has already destroyed ds and db, so nothing uses the connection any more
    // when it is closed.
    CloseDataFile(conn);
    out.flush();
    err.flush();
    return rc;
}

}  // namespace pw
