#include "masterdata/UFindStyle.h"

#include <QLineEdit>

#include "masterdata/ScreenParts.h"

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> styleColumns()
{
    QVector<DbGridColumn> cols{
        GridColumn(QStringLiteral("StyleName"), QStringLiteral("款号"), 100),
        GridColumn(QStringLiteral("OfContract"), QStringLiteral("合同号"), 80),
        GridColumn(QStringLiteral("TotalPrice"), QStringLiteral("总价格"), 70, QStringLiteral("0.000")),
        GridColumn(QStringLiteral("TotalQuantity"), QStringLiteral("总数量"), 64)};
    // Positions 2 and 3 are TotalPrice and TotalQuantity; they must follow any change in the
    // column order.
    cols[2].alignment = cols[3].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return cols;
}

LookupPicker::Options styleOptions()
{
    LookupPicker::Options o;
    o.titleBar = false;
    o.searchLabel = QStringLiteral("款号:   ");
    o.widthColumns = 4;  // 总数量 included: the last column is not cut off by the window
    o.widthMargin = 3;
    o.widthFollowsColumns = true;
    return o;
}

// TotalPrice is what a piece of the style pays: the sum of its procedures' unit prices (the stored column is
// kept by no screen and would stay empty).
const QString kAllStyles =
    QStringLiteral("select StyleID, StyleName, OfContract, TotalQuantity, Color, Seq, wb, py, pyj, wbj,"
                   " (select coalesce(sum(p.UnitPrice), 0) from TProcedure p where p.StyleID = TStyle.StyleID)"
                   " as TotalPrice from TStyle ");

}  // namespace

TFindStyle::TFindStyle(QWidget* parent) : LookupPicker(parent, styleOptions(), styleColumns())
{
    setObjectName(QStringLiteral("FindStyle"));
    setWindowTitle(QStringLiteral("选择款号"));
}

bool TFindStyle::Pick(const QWidget* editor, int& styleId)
{
    return Pick(editorRect(editor), styleId);
}

bool TFindStyle::Pick(const QRect& editor, int& styleId)
{
    if (isPicking())
        return false;
    clearSearch();
    // The incoming styleId is used as well as returned: it names the row to make current, looked
    // up in the StyleID column.
    openList(kAllStyles, {}, QStringLiteral("StyleID"), styleId);
    if (!runPick(editor))
        return false;
    styleId = list_->value(QStringLiteral("StyleID")).toInt();
    return true;
}

void TFindStyle::CodeChange()
{
    const QString typed = Code->text();
    const QString t = typed.trimmed();
    if (t.isEmpty()) {
        openList(kAllStyles);
        return;
    }
    // The number is searched for as typed, the codes with the trimmed text.
    openList(kAllStyles + QStringLiteral("where StyleName like ? escape '\\' or ") + CodePrefixCondition(),
             QVariantList{QLatin1Char('%') + EscapeLikeText(typed) + QLatin1Char('%')} + CodePrefixParams(t));
}

}  // namespace pw
