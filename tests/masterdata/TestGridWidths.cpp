// Captions and values whole: every grid of the master-data and piece-work screens, and every picker, on a
// generated factory (with the longer names a real one has) shows each column at least as wide as its title and
// as its values, and a picker's window shows all its columns.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "Factory.h"
#include "TestSql.h"
#include "../support/TestSupport.h"
#include "masterdata/UDictDtl.h"
#include "masterdata/UEmployee.h"
#include "masterdata/UFindPro.h"
#include "masterdata/UFindProOnly.h"
#include "masterdata/UFindStyle.h"
#include "masterdata/UFindUser.h"
#include "masterdata/UGroup.h"
#include "masterdata/UProLib.h"
#include "masterdata/UStyle.h"
#include "piecework/UEmpPro.h"
#include "piecework/UTastList.h"
#include "settings/WorkingPeriod.h"
#include "store/DataFile.h"
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/ScriptedPrompter.h"

using namespace pw;
using pwtest::exec;
using pwtest::scalar;

namespace {

QSqlDatabase db()
{
    return QSqlDatabase::database(MainConnectionName, false);
}

// What is cut in one grid: "title" or "value" and the text, one line each; empty when all is whole.
QStringList cutTexts(const DbGrid* grid)
{
    QStringList out;
    const QFontMetrics titleMetrics(grid->horizontalHeader()->font());
    const int titleMargin = 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid) + 6;
    const QAbstractItemModel* model = grid->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        if (grid->isColumnHidden(c))
            continue;
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        const int width = grid->columnWidth(c);
        if (titleMetrics.horizontalAdvance(title) + titleMargin > width)
            out << QStringLiteral("title %1 (%2 px)").arg(title).arg(width);
        const DbGridColumn& col = grid->columns().at(c);
        const QFontMetrics fm(col.font ? *col.font : grid->font());
        // The cell's text is drawn 3 pixels in from either side (and left of the edit button in its column).
        const int room = width - 6 - (col.hasEditButton ? 20 : 0);
        for (int r = 0; r < qMin(model->rowCount(), 200); ++r) {
            const QString text = model->index(r, c).data(Qt::DisplayRole).toString();
            if (fm.horizontalAdvance(text) > room) {
                out << QStringLiteral("%1: value %2 (%3 px)").arg(title, text).arg(width);
                break;
            }
        }
    }
    return out;
}

QString cutIn(const QWidget* screen)
{
    QStringList out;
    for (const DbGrid* grid : screen->findChildren<DbGrid*>())
        if (grid->dataSet() && grid->dataSet()->isActive())
            for (const QString& cut : cutTexts(grid))
                out << screen->objectName() + QLatin1Char('.') + grid->objectName() + QStringLiteral(": ") + cut;
    return out.join(QLatin1Char('\n'));
}

// Runs f while the picker's next Pick waits, then cancels it.
void whilePicking(LookupPicker* picker, std::function<void()> f)
{
    QTimer::singleShot(0, picker, [picker, f] {
        if (!QTest::qWaitFor([picker] { return picker->isActiveWindow(); }, 500))
            QApplication::setActiveWindow(picker);
        f();
        picker->SpeedButton2Click();
    });
}

const QRect kEditor(40, 40, 80, 20);

}  // namespace

class TestGridWidths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        pwtest::isolateSettings();
        QVERIFY(dir_.isValid());
        Prompter::install(&prompter_);
        const QString file = dir_.filePath(QStringLiteral("factory.db"));
        QString error;
        QVERIFY2(pwbench::MakeFactory(file, pwtest::initialDatabasePath(), pwbench::FactorySize::byName("small"), 11,
                                      &error),
                 qPrintable(error));
        QVERIFY2(OpenDataFile(file, MainConnectionName, &error), qPrintable(error));
        // The names of a real factory are longer than the generator's: two styles that differ in their last
        // characters, a workshop of four characters, a large plan, a procedure name with a remark.
        exec(db(), QStringLiteral("update TStyle set StyleName='A2701男鞋', OfContract='HT-2026-0815', "
                                  "TotalQuantity=12000.5 where StyleID=1"));
        exec(db(), QStringLiteral("update TStyle set StyleName='A2701女鞋' where StyleID=2"));
        exec(db(), QStringLiteral("update TGroup set GroupName='针车车间' where GroupID=1"));
        exec(db(), QStringLiteral("update TProcedure set ProName='削皮（内里）', Color='深咖啡' where ProcedureID=1"));
        exec(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py, pyj) "
                                  "values('削皮（内里）','深咖啡',0.35,2,'XIAOPINEILI','XPNL')"));
        exec(db(), QStringLiteral("insert into TProLib(ProName, Color, UnitPrice, UnitNumber, py, pyj) "
                                  "values('车帮',NULL,12.5,10,'CHEBANG','CB')"));
        StoreWorkingPeriod(pwbench::FactoryMonth(0).left(4), pwbench::FactoryMonth(0).mid(5));
        // Someone of the first workshop with piece work of the first style in the working month.
        employee_ = scalar(db(), QStringLiteral("select min(EmployeeID) from TEmployee where GroupID=1 and "
                                                "Availability=1"))
                        .toInt();
        QVERIFY(employee_ > 0);
        exec(db(),
             QStringLiteral("insert into TTaskList(EmployeeID, StyleID, ProcedureID, Quantity, YearMonth, \"Day\") "
                            "values(?, 1, 1, 12345.5, ?, 28)"),
             {employee_, pwbench::FactoryMonth(0)});
    }

    void cleanupTestCase()
    {
        Prompter::install(nullptr);
        CloseDataFile(MainConnectionName);
    }

    void masterDataScreens()
    {
        TFStyle styles;
        styles.resize(1100, 600);
        styles.show();
        QVERIFY(QTest::qWaitForWindowExposed(&styles));
        QCOMPARE(styles.currentStyleName(), QStringLiteral("A2701男鞋"));
        TFEmployee employees;
        TFProLib library;
        TFGroup groups;
        TFDictDtl dictionary;
        for (QWidget* w : std::initializer_list<QWidget*>{&styles, &employees, &library, &groups, &dictionary})
            QVERIFY2(cutIn(w).isEmpty(), qPrintable(cutIn(w)));
    }

    void pieceWorkScreens()
    {
        TFTaskList entry;
        entry.show();
        QVERIFY(QTest::qWaitForWindowExposed(&entry));
        // The employee clicked in the list, as the clerk does: his rows are shown.
        DataSet* people = entry.adoqEmployee();
        int row = -1;
        for (int r = 0; r < people->recordCount(); ++r)
            if (people->valueAt(r, QStringLiteral("EmployeeID")).toInt() == employee_)
                row = r;
        QVERIFY(row >= 0);
        DbGrid* list = entry.DBGridEh4();
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        QVERIFY(entry.adoqTaskList()->locate(QStringLiteral("Day"), 28));
        TFEmpPro earnings;
        earnings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&earnings));
        QVERIFY(earnings.DBGridEh1()->model()->rowCount() > 0);
        for (QWidget* w : std::initializer_list<QWidget*>{&entry, &earnings})
            QVERIFY2(cutIn(w).isEmpty(), qPrintable(cutIn(w)));
    }

    // Each picker: columns whole, all of them inside the window, and the style picker's 总价格 filled in.
    void pickers()
    {
        const auto allInside = [](LookupPicker* p) {
            int sum = 0;
            for (int c = 0; c < p->grid()->model()->columnCount(); ++c)
                if (!p->grid()->isColumnHidden(c))
                    sum += p->grid()->columnWidth(c);
            return sum <= p->grid()->viewport()->width();
        };
        TFindStyle style;
        whilePicking(&style, [&] {
            QVERIFY2(cutTexts(style.grid()).isEmpty(), qPrintable(cutTexts(style.grid()).join('\n')));
            QVERIFY(allInside(&style));
            QVERIFY(style.list()->locate(QStringLiteral("StyleID"), 1));
            const double total =
                scalar(db(), QStringLiteral("select sum(UnitPrice) from TProcedure where StyleID=1")).toDouble();
            QVERIFY(total > 0);
            QCOMPARE(style.list()->value(QStringLiteral("TotalPrice")).toDouble(), total);
        });
        int styleId = 0;
        style.Pick(kEditor, styleId);

        TFFindPro procedure;
        whilePicking(&procedure, [&] {
            QVERIFY2(cutTexts(procedure.grid()).isEmpty(), qPrintable(cutTexts(procedure.grid()).join('\n')));
            QVERIFY(allInside(&procedure));
        });
        int procedureId = 0;
        procedure.Pick(kEditor, 1, procedureId);

        TFFindProOnly library;
        whilePicking(&library, [&] {
            QVERIFY2(cutTexts(library.grid()).isEmpty(), qPrintable(cutTexts(library.grid()).join('\n')));
            QVERIFY(allInside(&library));
        });
        int proId = 0, number = 0;
        QString name, color;
        double price = 0;
        library.Pick(kEditor, QString(), proId, name, color, price, number);

        TFFindEmp employee;
        whilePicking(&employee, [&] {
            QVERIFY(employee.list()->recordCount() > 0);
            QVERIFY2(cutTexts(employee.grid()).isEmpty(), qPrintable(cutTexts(employee.grid()).join('\n')));
            QVERIFY(allInside(&employee));
        });
        int employeeId = 0;
        employee.Pick(kEditor, employeeId, 1);
    }

private:
    QTemporaryDir dir_;
    ScriptedPrompter prompter_;
    int employee_ = 0;
};

QTEST_MAIN(TestGridWidths)
#include "TestGridWidths.moc"
