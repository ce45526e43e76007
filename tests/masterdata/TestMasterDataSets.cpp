// The employee and procedure data sets set up without a window, as the command-line import uses them and the
// screens do: numbering, stamps, input codes, the name check and duplicate names, with their messages.
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include "FreshDataFile.h"
#include "TestSql.h"
#include "TestSupport.h"
#include "masterdata/rules/EmployeeRules.h"
#include "masterdata/rules/ProcedureRules.h"
#include "store/DataSet.h"

using pw::DataSet;
using pwtest::exec;
using pwtest::insert;
using pwtest::row;
using pwtest::scalar;

namespace {
const QString Conn = QStringLiteral("master_data_sets");
}

class TestMasterDataSets : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<pwtest::FreshDataFile> m_data;
    pw::ScriptedPrompter* m_prompter = nullptr;
    // What the rules said, through the sink a screen would show.
    QVector<pw::RuleMessage> m_said;
    pw::RuleMessageSink m_sink = [this](const pw::RuleMessage& m) { m_said << m; };

    QStringList said() const
    {
        QStringList texts;
        for (const pw::RuleMessage& m : m_said)
            texts << m.text;
        return texts;
    }

    QSqlDatabase db() const { return m_data->db(); }

    // A new employee with the given name saved through ds; true when it was saved.
    static bool addEmployee(DataSet& ds, const QString& name)
    {
        if (!ds.append())
            return false;
        ds.setValue(QStringLiteral("Employee"), name);
        const bool saved = ds.post();
        if (!saved)
            ds.cancel();
        return saved;
    }

private Q_SLOTS:
    void initTestCase() { pwtest::isolateSettings(); }

    void init()
    {
        m_data = std::make_unique<pwtest::FreshDataFile>(Conn);
        QVERIFY2(m_data->isOpen(), qPrintable(m_data->error()));
        m_prompter = m_data->prompter();
    }

    void cleanup()
    {
        // The rules say everything through their sink; no dialog of their own.
        QVERIFY(m_prompter->calls().isEmpty());
        m_said.clear();
        m_prompter = nullptr;
        m_data.reset();
    }

    // Numbered from the workshop (those who left count), stamped with the period and the workshop, coded;
    // a nameless row is refused with the message; the list holds only the workshop's employees in service.
    void employeeRowsFollowTheRules()
    {
        exec(db(), "insert into TEmployee(GroupID, EmployeeNo, Employee, Availability) values(7, '009', '老王', 0)");
        exec(db(), "insert into TEmployee(GroupID, EmployeeNo, Employee, Availability) values(8, '500', '别家', 1)");
        QString month = QStringLiteral("3");
        DataSet ds(db());
        int started = 0;
        pw::SetUpEmployeeDataSet(ds, {[] { return QVariant(7); }, [] { return QStringLiteral("2024"); },
                                      [&month] { return month; }, [&started](DataSet&) { ++started; }, m_sink});
        pw::ListEmployees(ds, 7, false);
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 0);

        QVERIFY(addEmployee(ds, QStringLiteral("张三")));
        QCOMPARE(started, 1);
        // A new employee is in service unless the user clears "在职".
        QCOMPARE(
            row(db(),
                "select EmployeeNo, YearMonth, GroupID, PY, PYJ, Availability from TEmployee where Employee = '张三'"),
            (QVariantList{"010", "2024-03", 7, "ZHANGSAN", "ZS", 1}));

        QVERIFY(!addEmployee(ds, QString()));
        QCOMPARE(said(), QStringList{QStringLiteral("请输入姓名")});

        month = QStringLiteral("13");
        QVERIFY(!addEmployee(ds, QStringLiteral("李四")));
        QCOMPARE(said().last(), QStringLiteral("月份必须是 1 到 12 的数字!"));
        QCOMPARE(m_said.last().severity, pw::RuleMessage::Severity::Warning);
        QCOMPARE(scalar(db(), "select count(*) from TEmployee where GroupID = 7").toInt(), 2);

        ds.close();
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 1);  // 张三 stays listed among those in service
        ds.close();
        pw::ListEmployees(ds, 7, true);
        QVERIFY(ds.open());
        QCOMPARE(ds.recordCount(), 2);
    }

    // Without a workshop nothing is saved, and nothing is said; a number that cannot be worked out stays empty.
    void employeeWithoutWorkshopOrNumber()
    {
        exec(db(), "insert into TEmployee(GroupID, EmployeeNo, Employee, Availability) values(3, 'A12', '甲', 1)");
        QVariant group;
        DataSet ds(db());
        pw::SetUpEmployeeDataSet(ds, {[&group] { return group; },
                                      [] { return QStringLiteral("2024"); },
                                      [] { return QStringLiteral("01"); },
                                      {},
                                      m_sink});
        pw::ListEmployees(ds, 3, true);
        QVERIFY(ds.open());
        QVERIFY(!addEmployee(ds, QStringLiteral("乙")));
        QVERIFY(m_said.isEmpty());

        group = 3;
        QVERIFY(ds.append());
        QVERIFY(ds.value(QStringLiteral("EmployeeNo")).isNull());
        ds.setValue(QStringLiteral("Employee"), QStringLiteral("乙"));
        QVERIFY(ds.post());
        QCOMPARE(scalar(db(), "select count(*) from TEmployee where GroupID = 3").toInt(), 2);
    }

    // A name of ten characters may have a full pinyin longer than the 50 characters its column holds: the code
    // is cut there and the employee saved, instead of the database refusing the row.
    void longNameCodesAreCutToTheirColumn()
    {
        const QString name(10, QChar(0x5E84));  // 庄 ×10: ZHUANG ×10
        DataSet ds(db());
        pw::SetUpEmployeeDataSet(ds, {[] { return QVariant(1); },
                                      [] { return QStringLiteral("2024"); },
                                      [] { return QStringLiteral("01"); },
                                      {},
                                      m_sink});
        pw::ListEmployees(ds, 1, true);
        QVERIFY(ds.open());
        QVERIFY2(addEmployee(ds, name), qPrintable(ds.lastError()));
        const QVariantList stored = row(db(), "select PY, PYJ from TEmployee where Employee = ?", {name});
        QCOMPARE(stored.value(0).toString(), QStringLiteral("ZHUANG").repeated(10).left(50));
        QCOMPARE(stored.value(1).toString(), QStringLiteral("Z").repeated(10));
    }

    // New procedures are numbered at the end of the style, with the defaults and codes; a name the style has
    // is reported and the new row removed; renaming a row to a taken name gives it back its stored values; an
    // empty name drops the row without a message.
    void procedureRowsFollowTheRules()
    {
        const qlonglong style = insert(db(), "insert into TStyle(StyleName, Seq) values('K1', 1)");
        exec(db(), "insert into TProcedure(StyleID, ProID, ProName, UnitPrice) values(?, 1, '鞋面', 2.5)", {style});
        DataSet ds(db());
        pw::SetUpProcedureDataSet(
            ds, [style] { return QVariant(style); }, m_sink);
        pw::ListProcedures(ds, style);
        QVERIFY(ds.open());

        QVERIFY(ds.append());
        ds.setValue(QStringLiteral("ProID"), 40);
        ds.setValue(QStringLiteral("ProName"), QStringLiteral("鞋底"));
        QVERIFY(ds.post());
        QCOMPARE(row(db(), "select ProID, UnitPrice, UnitNumber, StyleID, py from TProcedure where ProName = '鞋底'"),
                 (QVariantList{2, 0.0, 1, style, "XIEDI"}));

        QVERIFY(ds.append());
        ds.setValue(QStringLiteral("ProName"), QStringLiteral("鞋面"));
        QVERIFY(ds.post());
        QCOMPARE(said(), QStringList{QStringLiteral("鞋面已经存在!")});
        QCOMPARE(scalar(db(), "select count(*) from TProcedure where ProName = '鞋面'").toInt(), 1);
        QCOMPARE(ds.recordCount(), 2);

        QVERIFY(ds.locate(QStringLiteral("ProName"), QStringLiteral("鞋底")));
        QVERIFY(ds.edit());
        ds.setValue(QStringLiteral("ProName"), QStringLiteral("鞋面"));
        ds.setValue(QStringLiteral("UnitPrice"), 9.0);
        QVERIFY(ds.post());
        QCOMPARE(m_said.size(), 2);
        QCOMPARE(row(db(), "select ProName, UnitPrice from TProcedure where ProID = 2"), (QVariantList{"鞋底", 0.0}));

        QVERIFY(ds.append());
        ds.setValue(QStringLiteral("Color"), QStringLiteral("黑"));
        QVERIFY(!ds.post());
        QCOMPARE(ds.state(), DataSet::State::Browse);
        QCOMPARE(scalar(db(), "select count(*) from TProcedure").toInt(), 2);
        QCOMPARE(m_said.size(), 2);
    }

    // A style's procedures are listed by a seek on the style, not a pass over every style's procedures.
    void procedureListSeeksTheStyle()
    {
        if (pwtest::onServer())
            QSKIP("the file engine's query plan");
        const qlonglong style = insert(db(), "insert into TStyle(StyleName, Seq) values('K1', 1)");
        pwtest::StatementLog log(db());
        DataSet ds(db());
        pw::ListProcedures(ds, style);
        QVERIFY(ds.open());
        QVERIFY2(log.planned(QStringLiteral(R"(SEARCH \w+ USING INDEX TProcedure_Style \(StyleID=\?\))")),
                 qPrintable(log.plans().join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestMasterDataSets)
#include "TestMasterDataSets.moc"
