// One table of typed numbers and one of typed dates, each case put through every way text reaches a field: the
// rule itself, the record engine, a grid cell, the record box, an imported worksheet cell and the command line's
// quantity. Every path must answer a case alike: the same value, or a refusal (with the advice to use "." where
// a comma stood for a decimal point).
#include "../ui/UiFixture.h"

#include "exchange/rules/ImportRules.h"
#include "piecework/rules/TaskRules.h"
#include "store/FieldText.h"
#include "ui/DbGrid.h"
#include "ui/RecordInspector.h"
#include "ui/ScriptedPrompter.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>

using namespace pw;
using uitest::ItemTable;

namespace {

const QString kCommaAdvice = QStringLiteral("小数点请用“.”");

// What a path made of a text: the value it kept, or its refusal and the words it said.
struct Answer {
    bool accepted = false;
    double value = 0;
    QString message;
};

// Types into a line editor: ASCII as keys, anything else (full-width digits) as an input method commits it.
void typeInto(QWidget* editor, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(editor, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(editor, &commit);
        }
    }
}

QString describe(const Answer& a)
{
    return a.accepted ? QStringLiteral("accepted %1").arg(a.value, 0, 'g', 17)
                      : QStringLiteral("refused: ") + a.message;
}

// The ItemTable's REAL and INTEGER columns stand for a quantity or amount and a whole-number field.
QString fieldOf(NumberKind kind)
{
    return kind == NumberKind::Real ? QStringLiteral("Qty") : QStringLiteral("Day");
}

Answer byRule(const QString& text, NumberKind kind)
{
    const NumberReading n = ReadNumber(text, kind);
    return {n.value.has_value(), n.value.value_or(0), NumberMessage(n, text, QString(), kind)};
}

Answer byRecordEngine(const QString& text, NumberKind kind)
{
    ItemTable t;
    DataSet& ds = *t.dataSet;
    if (!ds.setValue(fieldOf(kind), text))
        return {false, 0, ds.lastError()};
    if (!ds.post())
        return {false, 0, ds.lastError()};
    return {true,
            pwtest::scalar(t.db(), QStringLiteral("SELECT %1 FROM TItem WHERE ID=1").arg(fieldOf(kind))).toDouble(),
            {}};
}

Answer byGridCell(const QString& text, NumberKind kind)
{
    ItemTable t;
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};
    DbGrid grid;
    grid.resize(500, 300);
    grid.setDataSet(t.dataSet.get());
    if (!uitest::showAndFocus(&grid))
        return {false, 0, QStringLiteral("grid not shown")};
    const QModelIndex cell = grid.model()->index(0, grid.columnIndex(fieldOf(kind)));
    grid.setCurrentIndex(cell);
    QTest::keyClick(&grid, Qt::Key_F2);
    auto* editor = QApplication::focusWidget() ? qobject_cast<QLineEdit*>(QApplication::focusWidget()) : nullptr;
    if (!editor)
        return {false, 0, QStringLiteral("no cell editor")};
    editor->selectAll();
    typeInto(editor, text);
    uitest::key(Qt::Key_Down);  // leaves the row: saved when the cell took the text
    if (!prompter.messages().isEmpty())
        return {false, 0, prompter.messages().join(QLatin1Char('\n'))};
    if (t.dataSet->state() != DataSet::State::Browse)
        return {false, 0, QStringLiteral("row still being edited")};
    return {true,
            pwtest::scalar(t.db(), QStringLiteral("SELECT %1 FROM TItem WHERE ID=1").arg(fieldOf(kind))).toDouble(),
            {}};
}

Answer byRecordBox(const QString& text, NumberKind kind)
{
    ItemTable t;
    ScriptedPrompter prompter;
    ScopedPrompter scope{&prompter};
    QWidget window;
    window.resize(400, 400);
    auto* outside = new QLineEdit(&window);
    auto* inspector = new RecordInspector(&window);
    inspector->setGeometry(0, 40, 400, 360);
    inspector->setDataSet(t.dataSet.get());
    if (!uitest::showAndFocus(&window, outside))
        return {false, 0, QStringLiteral("window not shown")};
    auto* line = inspector->findChild<QLineEdit*>(fieldOf(kind));
    const double original = t.dataSet->value(fieldOf(kind)).toDouble();
    line->setFocus();
    line->selectAll();
    typeInto(line, text);
    outside->setFocus();  // leaving the box judges what it holds
    QApplication::processEvents();
    if (!prompter.messages().isEmpty()) {
        // A refusal leaves the record as it was, not with the valid part typed on the way ("12" of "12,5").
        const double kept = t.dataSet->value(fieldOf(kind)).toDouble();
        if (kept != original)
            return {true, kept, QStringLiteral("refused, but the record kept %1").arg(kept)};
        return {false, 0, prompter.messages().join(QLatin1Char('\n'))};
    }
    if (!t.dataSet->post())
        return {false, 0, t.dataSet->lastError()};
    return {true,
            pwtest::scalar(t.db(), QStringLiteral("SELECT %1 FROM TItem WHERE ID=1").arg(fieldOf(kind))).toDouble(),
            {}};
}

// A worksheet row whose one mapped cell holds the text, imported into the table as the imports do.
Answer byImport(const QString& text, NumberKind kind)
{
    ItemTable t;
    const RowOutcome outcome =
        ImportRow(*t.dataSet, {{fieldOf(kind), 0, MappingKind::RequiredIfMapped}}, QStringList{text});
    if (outcome.kind != RowOutcome::Kind::Added)
        return {false, 0, OutcomeText(1, outcome)};
    return {true,
            pwtest::scalar(t.db(), QStringLiteral("SELECT %1 FROM TItem ORDER BY ID DESC LIMIT 1").arg(fieldOf(kind)))
                .toDouble(),
            {}};
}

// The command line's quantity (add-task --quantity); quantities are real numbers.
Answer byCommandLine(const QString& text)
{
    std::optional<double> quantity;
    const QString message = ParseTaskQuantity(text, &quantity);
    if (!message.isEmpty())
        return {false, 0, message};
    return {quantity.has_value(), quantity.value_or(0), {}};
}

}  // namespace

class TestFieldText : public QObject {
    Q_OBJECT
private slots:
    void everyPathReadsANumberAlike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("commaAdvice");  // the refusal asks for "." instead of the comma
        const int real = int(NumberKind::Real);
        const int integer = int(NumberKind::Integer);
        QTest::newRow("decimal") << "12.5" << real << true << 12.5 << false;
        QTest::newRow("blanks around") << " 12.5 " << real << true << 12.5 << false;
        QTest::newRow("thousands") << "12,500" << real << true << 12500.0 << false;
        QTest::newRow("thousands in an integer") << "12,500" << integer << true << 12500.0 << false;
        QTest::newRow("thousands and decimals") << "1,234,567.25" << real << true << 1234567.25 << false;
        QTest::newRow("decimal comma") << "12,5" << real << false << 0.0 << true;
        QTest::newRow("decimal comma in a price") << "0,35" << real << false << 0.0 << true;
        QTest::newRow("decimal comma in an integer") << "12,5" << integer << false << 0.0 << true;
        QTest::newRow("two-digit group") << "1,23,456" << real << false << 0.0 << true;
        QTest::newRow("group of four") << "1,2345" << real << false << 0.0 << true;
        QTest::newRow("comma first") << ",5" << real << false << 0.0 << true;
        QTest::newRow("comma after the point") << "1.234,5" << real << false << 0.0 << true;
        QTest::newRow("full-width digits") << QStringLiteral("１２．５") << real << true << 12.5 << false;
        QTest::newRow("full-width in an integer") << QStringLiteral("１２") << integer << true << 12.0 << false;
        QTest::newRow("full-width comma") << QStringLiteral("１２，５") << real << false << 0.0 << true;
        QTest::newRow("full-width blanks") << QStringLiteral("\u30003\u3000") << integer << true << 3.0 << false;
        QTest::newRow("negative") << "-3" << real << true << -3.0 << false;
        QTest::newRow("exponent") << "1e3" << real << true << 1000.0 << false;
        QTest::newRow("whole in an integer") << "2.0" << integer << true << 2.0 << false;
        QTest::newRow("fraction in an integer") << "1.5" << integer << false << 0.0 << false;
        QTest::newRow("infinity") << "inf" << real << false << 0.0 << false;
        QTest::newRow("not a number") << "nan" << real << false << 0.0 << false;
        QTest::newRow("overflow") << "1e999" << real << false << 0.0 << false;
        QTest::newRow("letters") << "abc" << real << false << 0.0 << false;
        QTest::newRow("a unit after") << QStringLiteral("12件") << real << false << 0.0 << false;
        QTest::newRow("a blank inside") << "12 500" << real << false << 0.0 << false;
    }
    void everyPathReadsANumberAlike()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        QFETCH(bool, commaAdvice);
        const NumberKind k = NumberKind(kind);
        QList<std::pair<const char*, Answer>> answers = {{"rule", byRule(text, k)},
                                                         {"record engine", byRecordEngine(text, k)},
                                                         {"grid cell", byGridCell(text, k)},
                                                         {"record box", byRecordBox(text, k)},
                                                         {"import", byImport(text, k)}};
        if (k == NumberKind::Real)
            answers.append({"command line", byCommandLine(text)});
        for (const auto& [path, answer] : answers) {
            const QString context = QStringLiteral("%1: %2").arg(QLatin1String(path), describe(answer));
            QVERIFY2(answer.accepted == accepted, qPrintable(context));
            if (accepted)
                QVERIFY2(answer.value == value, qPrintable(context));
            else if (commaAdvice)
                QVERIFY2(answer.message.contains(kCommaAdvice), qPrintable(context));
            else
                QVERIFY2(!answer.message.isEmpty(), qPrintable(context));
        }
    }

    // A double that is no number never reaches a row, whoever hands it to the record engine.
    void recordEngineRefusesInfiniteValues()
    {
        ItemTable t;
        QVERIFY(!t.dataSet->setValue(QStringLiteral("Qty"), std::numeric_limits<double>::infinity()));
        QVERIFY(!t.dataSet->setValue(QStringLiteral("Qty"), std::nan("")));
        QCOMPARE(t.dataSet->value(QStringLiteral("Qty")).toDouble(), 1.5);
    }

    void everyPathReadsADateAlike_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");  // empty: refused
        const QString day = QStringLiteral("2025-01-20");
        QTest::newRow("dashes") << "2025-1-20" << day;
        QTest::newRow("stored form") << "2025-01-20" << day;
        QTest::newRow("slashes") << "2025/1/20" << day;
        QTest::newRow("dots") << "2025.1.20" << day;
        QTest::newRow("eight digits") << "20250120" << day;
        QTest::newRow("written") << QStringLiteral("2025年1月20日") << day;
        QTest::newRow("written without 日") << QStringLiteral("2025年1月20") << day;
        QTest::newRow("full-width") << QStringLiteral("２０２５／１／２０") << day;
        QTest::newRow("blanks around") << " 2025-1-20 " << day;
        QTest::newRow("leap day") << "2024-2-29" << QStringLiteral("2024-02-29");
        QTest::newRow("no such day") << "2025-2-29" << QString();
        QTest::newRow("month 13") << "2025/13/1" << QString();
        QTest::newRow("mixed separators") << "2025/1-20" << QString();
        QTest::newRow("two-digit year") << "25-1-20" << QString();
        QTest::newRow("day first") << "20/1/2025" << QString();
        QTest::newRow("with a time") << "2025-01-20 08:00" << QString();
        QTest::newRow("letters") << "abc" << QString();
        QTest::newRow("a number") << "45678" << QString();
    }
    void everyPathReadsADateAlike()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const bool accepted = !stored.isEmpty();

        const DateReading rule = ReadDate(text);
        QCOMPARE(rule.ok, accepted);
        QCOMPARE(rule.value ? StoredDateText(*rule.value) : QString(), stored);

        Field field;
        field.name = QStringLiteral("DateOfOver");
        field.label = QStringLiteral("离职时间");
        field.type = QMetaType::QDate;
        const ParsedInput typed = parseFieldInput(field, text);
        QCOMPARE(typed.ok, accepted);
        if (accepted)
            QCOMPARE(StoredDateText(typed.value.toDate()), stored);
        else
            QVERIFY2(typed.error.contains(QStringLiteral("不是有效的日期（离职时间）")), qPrintable(typed.error));

        const std::optional<QVariant> cell = ConvertCellText(text, QMetaType::QDate);
        QCOMPARE(cell.has_value(), accepted);
        if (cell)
            QCOMPARE(StoredDateText(cell->toDate()), stored);

        // The record engine, on a date column it reads as text and its screen calls a date.
        ItemTable t;
        pwtest::exec(t.db(), QStringLiteral("ALTER TABLE TItem ADD COLUMN LeftOn DATETIME"));
        DataSet& ds = *t.dataSet;
        ds.close();
        QVERIFY(ds.open());
        ds.field(QStringLiteral("LeftOn")).type = QMetaType::QDate;
        QCOMPARE(ds.setValue(QStringLiteral("LeftOn"), text), accepted);
        if (!accepted) {
            QVERIFY(ds.lastError().contains(QStringLiteral("不是有效的日期")));
            return;
        }
        QVERIFY2(ds.post(), qPrintable(ds.lastError()));
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT LeftOn FROM TItem WHERE ID=1")).toString(), stored);
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT typeof(LeftOn) FROM TItem WHERE ID=1")).toString(),
                 QStringLiteral("text"));
    }

    // A screen that calls a column a date keeps it one after the data set is opened again, whatever rows the
    // first opening held (with every date empty the engine had nothing to settle the column's type by).
    void aDateFieldStaysADateAfterReopening()
    {
        ItemTable t;
        pwtest::exec(t.db(), QStringLiteral("ALTER TABLE TItem ADD COLUMN LeftOn DATETIME"));
        DataSet& ds = *t.dataSet;
        ds.close();
        QVERIFY(ds.open());
        ds.field(QStringLiteral("LeftOn")).type = QMetaType::QDate;
        ds.close();
        QVERIFY(ds.open());  // as a screen does when the workshop is chosen
        QCOMPARE(ds.field(QStringLiteral("LeftOn")).type, QMetaType::QDate);
        QVERIFY(!ds.setValue(QStringLiteral("LeftOn"), QStringLiteral("abc")));
        QVERIFY(ds.setValue(QStringLiteral("LeftOn"), QStringLiteral("2025/1/20")));
        QVERIFY2(ds.post(), qPrintable(ds.lastError()));
        QCOMPARE(pwtest::scalar(t.db(), QStringLiteral("SELECT LeftOn FROM TItem WHERE ID=1")).toString(),
                 QStringLiteral("2025-01-20"));
    }

    // The display formats, now beside the rules: grouping, fixed and optional decimals, the sign of a rounded
    // zero, a stored text read by the number rule (a decimal comma is shown as stored, never as 125).
    void formats_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << QVariant(1234567.891) << "#,##0.00"
                                 << "1,234,567.89";
        QTest::newRow("optional decimals") << QVariant(2.5) << "0.##"
                                           << "2.5";
        QTest::newRow("rounded negative zero") << QVariant(-0.004) << "0.00"
                                               << "0.00";
        QTest::newRow("number text") << QVariant(QStringLiteral("1,234.5")) << "0.00"
                                     << "1234.50";
        QTest::newRow("decimal comma text") << QVariant(QStringLiteral("12,5")) << "0.00"
                                            << "12,5";
        QTest::newRow("stored date") << QVariant(QStringLiteral("2025-01-20")) << "yyyy年M月d日"
                                     << "2025年1月20日";
        QTest::newRow("month as mm") << QVariant(QStringLiteral("2025-01-20")) << "yyyy-mm-dd"
                                     << "2025-01-20";
    }
    void formats()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        QCOMPARE(FormatFieldValue(value, format), shown);
    }
};

QTEST_MAIN(TestFieldText)
#include "TestFieldText.moc"
