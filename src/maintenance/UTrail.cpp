/*
 * Lets the user filter, view, export and verify the recorded changes. The constructor builds the
 * filter boxes, a read-only data set and the grid, but runs no query; that waits for 查询 or the
 * Enter key in a text box. Query and export both start with readFilter, so they refuse the same
 * input, but each fetches its own rows: the query by SQL built here, the export through ReadTrail.
 * Verification takes no notice of the filter.
 */
#include "maintenance/UTrail.h"

#include "exchange/DocumentOpener.h"
#include "maintenance/rules/TrailCommand.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "store/YearMonth.h"
#include "ui/DbGrid.h"
#include "ui/core/DbGridColumn.h"
#include "ui/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

namespace {

// The entries' columns as the screen shows them (TrailColumnCaptions' order) and their widths.
const struct {
    // Paired with the captions by position only: an entry added or moved here needs the same
    // change in TrailColumnCaptions, or titles end up over the wrong columns.
    const char* field;
    int width;
} ShownColumns[] = {{"AuditID", 50},   {"ChangedAt", 160}, {"Login", 70},   {"Person", 70},
                    {"Computer", 80},  {"Content", 70},    {"RowKey", 60},  {"Action", 60},
                    {"YearMonth", 70}, {"EmployeeID", 50}, {"StyleID", 50}, {"Change", 420}};

QPushButton* button(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

}  // namespace

TFTrail::TFTrail(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FTrail"));
    setWindowTitle(QStringLiteral("操作记录"));
    resize(900, 480);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    // Puts a caption and its box at the end of the row, so the order of the calls is the order on
    // screen from left to right.
    auto add = [&](const QString& caption, QWidget* box) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(box);
        row->addWidget(label);
        row->addWidget(box);
    };
    m_meYear = new QLineEdit(this);
    m_meYear->setObjectName(QStringLiteral("meYear"));
    m_meYear->setMaxLength(4);
    m_meYear->setFixedWidth(56);
    add(QStringLiteral("年"), m_meYear);
    m_cbMonth = new QComboBox(this);
    m_cbMonth->setObjectName(QStringLiteral("cbMonth"));
    // The blank first entry means no month; with an empty year as well, the period is not filtered
    // at all.
    m_cbMonth->addItem(QString());
    // Width 2 with a zero as fill gives "03" for March and "12" for December.
    for (int m = 1; m <= 12; ++m)
        m_cbMonth->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    add(QStringLiteral("月"), m_cbMonth);
    m_eEmployee = new QLineEdit(this);
    m_eEmployee->setObjectName(QStringLiteral("eEmployee"));
    m_eEmployee->setFixedWidth(70);
    m_eEmployee->setToolTip(QStringLiteral("员工编号（内部编号）"));
    add(QStringLiteral("员工"), m_eEmployee);
    m_eStyle = new QLineEdit(this);
    m_eStyle->setObjectName(QStringLiteral("eStyle"));
    m_eStyle->setFixedWidth(70);
    m_eStyle->setToolTip(QStringLiteral("款号的内部编号"));
    add(QStringLiteral("款号"), m_eStyle);
    m_ePerson = new QLineEdit(this);
    m_ePerson->setObjectName(QStringLiteral("ePerson"));
    m_ePerson->setFixedWidth(100);
    m_ePerson->setToolTip(QStringLiteral("登录名或操作人"));
    add(QStringLiteral("操作人"), m_ePerson);
    QPushButton* get = button(QStringLiteral("bbGet"), QStringLiteral("查询"), this);
    QPushButton* exportButton = button(QStringLiteral("bbExport"), QStringLiteral("导出"), this);
    QPushButton* verify = button(QStringLiteral("bbVerify"), QStringLiteral("核对"), this);
    row->addWidget(get);
    row->addWidget(exportButton);
    row->addWidget(verify);
    m_lCount = new QLabel(this);
    m_lCount->setObjectName(QStringLiteral("lCount"));
    row->addWidget(m_lCount, 1);
    layout->addLayout(row);

    m_adoqTrail = new DataSet(MainConnection(), this);
    m_adoqTrail->setObjectName(QStringLiteral("adoqTrail"));
    m_adoqTrail->setReadOnly(true);
    // Content and Change are not columns of TAudit. They are declared here so that the grid can
    // show them by name like the others.
    m_adoqTrail->addCalculatedField(QStringLiteral("Content"), QMetaType::QString);
    m_adoqTrail->addCalculatedField(QStringLiteral("Change"), QMetaType::QString);
    // Works from TableName, OldText and NewText, which the grid does not show; the select in
    // bbGetClick has to keep fetching them all the same.
    m_adoqTrail->onCalcFields = [](DataSet& ds) {
        ds.setCalculatedValue(QStringLiteral("Content"),
                              TrailTableCaption(ds.value(QStringLiteral("TableName")).toString()));
        ds.setCalculatedValue(QStringLiteral("Change"),
                              TrailChangeText(ds.value(QStringLiteral("OldText")).toString(),
                                              ds.value(QStringLiteral("NewText")).toString()));
    };
    m_DBGridEh1 = new DbGrid(this);
    m_DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    m_DBGridEh1->setReadOnly(true);
    m_DBGridEh1->setRowSelect(true);
    m_DBGridEh1->setDataSet(m_adoqTrail);
    QVector<DbGridColumn> columns;
    const QStringList captions = TrailColumnCaptions();
    for (int i = 0; i < int(std::size(ShownColumns)); ++i) {
        DbGridColumn c;
        c.fieldName = QString::fromLatin1(ShownColumns[i].field);
        // value() gives an empty title rather than failing when there are fewer captions than
        // columns.
        c.title = captions.value(i);
        c.width = ShownColumns[i].width;
        c.readOnly = true;
        columns << c;
    }
    m_DBGridEh1->setColumns(columns);
    layout->addWidget(m_DBGridEh1, 1);

    connect(get, &QPushButton::clicked, this, [this] { bbGetClick(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { bbExportClick(); });
    connect(verify, &QPushButton::clicked, this, [this] { bbVerifyClick(); });
    // Enter in any of the four text boxes runs the query, just as the button does.
    for (QLineEdit* box : {m_meYear, m_eEmployee, m_eStyle, m_ePerson})
        connect(box, &QLineEdit::returnPressed, this, [this] { bbGetClick(); });
}

// Starts from an empty filter, so a box left blank sets no condition. On the first bad entry it
// tells the user and returns false; the filter may then be half filled, and both callers drop it.
bool TFTrail::readFilter(TrailFilter* filter) const
{
    *filter = TrailFilter();
    const QString year = m_meYear->text().trimmed();
    const QString month = m_cbMonth->currentText().trimmed();
    // One filled box is enough to send both to the parser, so a year without a month is judged
    // there instead of being ignored.
    if (!year.isEmpty() || !month.isEmpty()) {
        QString why;
        const std::optional<YearMonth> ym = YearMonth::parse(year, month, &why);
        if (!ym) {
            Prompter::instance().message(QStringLiteral("请输入正确的年份和月份（如 2001 年 10 月）"), {},
                                         Prompter::Icon::Warning);
            return false;
        }
        filter->yearMonth = ym->text();
    }
    // The tuples carry pointers to the filter's members, so one loop checks both boxes and writes
    // the number to the right place.
    for (auto [box, target, caption] : {std::tuple{m_eEmployee, &filter->employeeId, QStringLiteral("员工")},
                                        std::tuple{m_eStyle, &filter->styleId, QStringLiteral("款号")}}) {
        const QString text = box->text().trimmed();
        if (text.isEmpty())
            continue;
        bool ok = false;
        const qlonglong id = text.toLongLong(&ok);
        // Refuses "12a", which is no number, as well as "0" and "-5"; "12" passes as 12.
        if (!ok || id <= 0) {
            Prompter::instance().message(QStringLiteral("%1 应填内部编号（一个正整数），而不是“%2”").arg(caption, text),
                                         {}, Prompter::Icon::Warning);
            return false;
        }
        *target = id;
    }
    filter->person = m_ePerson->text().trimmed();
    return true;
}

void TFTrail::bbGetClick()
{
    TrailFilter filter;
    if (!readFilter(&filter))
        return;
    // Conditions and parameters are added in step, because the question marks are filled by
    // position. Year, month and employee 12 give "YearMonth = ? AND EmployeeID = ?" with the
    // period first and 12 second.
    QStringList where;
    QVariantList params;
    if (!filter.yearMonth.isEmpty()) {
        where << QStringLiteral("YearMonth = ?");
        params << filter.yearMonth;
    }
    // Stays invalid when the box was empty, since readFilter assigns it only for a number it
    // accepted.
    if (filter.employeeId.isValid()) {
        where << QStringLiteral("EmployeeID = ?");
        params << filter.employeeId;
    }
    if (filter.styleId.isValid()) {
        where << QStringLiteral("StyleID = ?");
        params << filter.styleId;
    }
    if (!filter.person.isEmpty()) {
        where << QStringLiteral("(Login = ? OR Person = ?)");
        // Given twice because the condition has two question marks: the text may equal either the
        // login or the person, and has to match in full.
        params << filter.person << filter.person;
    }
    m_adoqTrail->close();
    // Without conditions the WHERE is left out and the whole trail is read. Only fixed text enters
    // the statement; what the user typed goes in as parameters.
    m_adoqTrail->setQuery(
        QStringLiteral("SELECT AuditID, ChangedAt, Login, Person, Computer, TableName, RowKey, "
                       "Action, YearMonth, EmployeeID, StyleID, OldText, NewText FROM TAudit")
            + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")))
            + QStringLiteral(" ORDER BY AuditID"),
        params);
    if (!m_adoqTrail->open()) {
        Prompter::instance().message(m_adoqTrail->lastError(), {}, Prompter::Icon::Critical);
        return;
    }
    m_lCount->setText(QStringLiteral("共 %1 条").arg(m_adoqTrail->recordCount()));
}

void TFTrail::bbExportClick()
{
    // The boxes are read afresh, so the export follows what they hold now, even if the grid still
    // shows an earlier query.
    TrailFilter filter;
    if (!readFilter(&filter))
        return;
    QVector<TrailEntry> entries;
    QString error;
    // Read before a path is asked for, so a trail that cannot be read does not first make the user
    // choose a file.
    if (!ReadTrail(MainConnection(), filter, &entries, &error)) {
        Prompter::instance().message(error, {}, Prompter::Icon::Critical);
        return;
    }
    const QString path =
        AskExportPath(QStringLiteral("操作记录"), QStringLiteral("xlsx"), QStringLiteral("Excel 工作簿 (*.xlsx)"));
    // An empty path ends the export without a message and with nothing written.
    if (path.isEmpty())
        return;
    if (!WriteTrailWorkbook(entries, path, &error)) {
        Prompter::instance().message(error, QStringLiteral("导出"), Prompter::Icon::Critical);
        return;
    }
    ShowExportedFile(path);
}

void TFTrail::bbVerifyClick()
{
    QString finding, error;
    // When the check does not succeed, its finding is shown if there is one, and the error text
    // only in its absence.
    if (VerifyTrail(MainConnection(), &finding, &error))
        Prompter::instance().message(finding, QStringLiteral("核对"));
    else
        Prompter::instance().message(finding.isEmpty() ? error : finding, QStringLiteral("核对"),
                                     Prompter::Icon::Warning);
}

}  // namespace pw
