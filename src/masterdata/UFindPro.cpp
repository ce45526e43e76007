#include "masterdata/UFindPro.h"

#include <QLineEdit>

#include "masterdata/ScreenParts.h"

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> procedureColumns()
{
    QVector<DbGridColumn> cols{
        GridColumn(QStringLiteral("ProID"), QStringLiteral("工序代号"), 56),
        GridColumn(QStringLiteral("ProName"), QStringLiteral("工序名称"), 138),
        GridColumn(QStringLiteral("Color"), QStringLiteral("颜色"), 46),
        GridColumn(QStringLiteral("UnitPrice"), QStringLiteral("单价"), 100, QStringLiteral("0.000"))};
    // The indexes follow the order above: 0 is ProID, 3 is UnitPrice. Moving a column means
    // adjusting them.
    cols[0].alignment = cols[3].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return cols;
}

LookupPicker::Options procedureOptions()
{
    LookupPicker::Options o;
    o.titleBar = false;
    o.searchLabel = QStringLiteral("编码:   ");
    o.widthColumns = 4;
    o.widthMargin = 10;
    o.widthFollowsColumns = true;
    return o;
}

}  // namespace

TFFindPro::TFFindPro(QWidget* parent) : LookupPicker(parent, procedureOptions(), procedureColumns())
{
    setObjectName(QStringLiteral("FFindPro"));
    setWindowTitle(QStringLiteral("选择工序"));
}

QString TFFindPro::styleSql() const
{
    // The style id is an int and can be joined into the SQL; typed text is passed as parameters
    // instead.
    return QStringLiteral("select * from TProcedure where StyleID=") + QString::number(styleId_);
}

bool TFFindPro::Pick(const QWidget* editor, int styleId, int& procedureId)
{
    return Pick(editorRect(editor), styleId, procedureId);
}

bool TFFindPro::Pick(const QRect& editor, int styleId, int& procedureId)
{
    // Refused before styleId_ is touched, so a list already on show keeps searching its own style.
    if (isPicking())
        return false;
    styleId_ = styleId;
    clearSearch();
    openList(styleSql(), {}, QStringLiteral("ProcedureID"), procedureId);
    if (!runPick(editor))
        return false;
    procedureId = list_->value(QStringLiteral("ProcedureID")).toInt();
    return true;
}

void TFFindPro::CodeChange()
{
    const QString t = Code->text().trimmed();
    if (t.isEmpty()) {
        openList(styleSql());
        return;
    }
    // The codes, the name, or a whole number as the procedure's 序号.
    QVariantList params;
    const QString condition = ProcedureSearchCondition(t, &params);
    openList(styleSql() + QStringLiteral(" and ") + condition, params);
}

}  // namespace pw
