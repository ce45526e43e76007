#include "masterdata/UFindPro.h"

#include <QLineEdit>

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> procedureColumns()
{
    auto col = [](const char* field, const char* title, int width, const char* format = "") {
        DbGridColumn c;
        c.fieldName = QString::fromUtf8(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.displayFormat = QString::fromUtf8(format);
        return c;
    };
    QVector<DbGridColumn> cols{col("ProID", "工序代号", 56), col("ProName", "工序名称", 138), col("Color", "颜色", 46),
                               col("UnitPrice", "单价", 100, "0.000")};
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
    // A double click accepts, as the accept button does.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFFindPro::SpeedButton1Click);
}

QString TFFindPro::styleSql() const
{
    return QStringLiteral("select * from TProcedure where StyleID=") + QString::number(styleId_);
}

bool TFFindPro::Pick(const QWidget* editor, int styleId, int& procedureId)
{
    return Pick(editor ? QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()) : QRect(), styleId,
                procedureId);
}

bool TFFindPro::Pick(const QRect& editor, int styleId, int& procedureId)
{
    if (isPicking())
        return false;
    styleId_ = styleId;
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
    const QString begins = EscapeLikeText(t) + QLatin1Char('%');
    openList(styleSql()
                 + QStringLiteral(" and (wb like ? escape '\\' or py like ? escape '\\' or pyj like ? escape '\\'"
                                  " or wbj like ? escape '\\' or ProName like ? escape '\\')"),
             {begins, begins, begins, begins, QLatin1Char('%') + EscapeLikeText(t) + QLatin1Char('%')});
}

}  // namespace pw
