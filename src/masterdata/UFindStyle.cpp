#include "masterdata/UFindStyle.h"

#include <QLineEdit>

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> styleColumns()
{
    auto col = [](const char* field, const char* title, int width, const char* format = "") {
        DbGridColumn c;
        c.fieldName = QString::fromUtf8(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.displayFormat = QString::fromUtf8(format);
        return c;
    };
    QVector<DbGridColumn> cols{col("StyleName", "款号", 100), col("OfContract", "合同号", 80),
                               col("TotalPrice", "总价格", 70, "0.000"), col("TotalQuantity", "总数量", 64)};
    cols[2].alignment = cols[3].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return cols;
}

LookupPicker::Options styleOptions()
{
    LookupPicker::Options o;
    o.titleBar = false;
    o.searchLabel = QStringLiteral("款号:   ");
    o.widthColumns = 3;
    o.widthMargin = 3;
    o.widthFollowsColumns = true;
    return o;
}

const QString kAllStyles = QStringLiteral("select * from TStyle ");

}  // namespace

TFindStyle::TFindStyle(QWidget* parent) : LookupPicker(parent, styleOptions(), styleColumns())
{
    setObjectName(QStringLiteral("FindStyle"));
    setWindowTitle(QStringLiteral("选择款号"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFindStyle::DBGridEh1DblClick);
}

void TFindStyle::DBGridEh1DblClick()
{
    SpeedButton1Click();
}

bool TFindStyle::Pick(const QWidget* editor, int& styleId)
{
    return Pick(editor ? QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()) : QRect(), styleId);
}

bool TFindStyle::Pick(const QRect& editor, int& styleId)
{
    if (isPicking())
        return false;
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
    const QString begins = EscapeLikeText(t) + QLatin1Char('%');
    openList(QStringLiteral("select * from TStyle where StyleName like ? escape '\\' or wb like ? escape '\\'"
                            " or py like ? escape '\\' or pyj like ? escape '\\' or wbj like ? escape '\\'"),
             {QLatin1Char('%') + EscapeLikeText(typed) + QLatin1Char('%'), begins, begins, begins, begins});
}

}  // namespace pw
