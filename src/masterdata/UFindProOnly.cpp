#include "masterdata/UFindProOnly.h"

#include <QLineEdit>

#include "masterdata/ScreenParts.h"
#include <QSignalBlocker>

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> libraryColumns()
{
    QVector<DbGridColumn> cols{
        GridColumn(QStringLiteral("ProID"), QStringLiteral("工序代号"), 56),
        GridColumn(QStringLiteral("ProName"), QStringLiteral("工序名称"), 138),
        GridColumn(QStringLiteral("Color"), QStringLiteral("颜色"), 27),
        GridColumn(QStringLiteral("UnitPrice"), QStringLiteral("单价"), 100, QStringLiteral("0.000")),
        GridColumn(QStringLiteral("UnitNumber"), QStringLiteral("个数"), 40)};
    // Right-aligned are ProID, UnitPrice and UnitNumber, addressed by their position in the list
    // above; a column inserted before them shifts these indexes.
    cols[0].alignment = cols[3].alignment = cols[4].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return cols;
}

LookupPicker::Options libraryOptions()
{
    LookupPicker::Options o;
    o.titleBar = true;
    o.searchLabel = QStringLiteral("编码:   ");
    o.widthColumns = 5;  // 个数 included: the last column is not cut off by the window
    o.widthMargin = 10;
    o.heightAfterTopClip = 10;
    return o;
}

const QString kAllEntries = QStringLiteral("select * from TProLib");

}  // namespace

TFFindProOnly::TFFindProOnly(QWidget* parent) : LookupPicker(parent, libraryOptions(), libraryColumns())
{
    setObjectName(QStringLiteral("FFindProOnly"));
    setWindowTitle(QStringLiteral("工序库"));
}

bool TFFindProOnly::Pick(const QWidget* editor, const QString& searchText, int& proId, QString& proName, QString& color,
                         double& unitPrice, int& unitNumber)
{
    return Pick(editorRect(editor), searchText, proId, proName, color, unitPrice, unitNumber);
}

bool TFFindProOnly::Pick(const QRect& editor, const QString& searchText, int& proId, QString& proName, QString& color,
                         double& unitPrice, int& unitNumber)
{
    // A second request while the picker is waiting is turned down before the search box or the
    // list of the first one is disturbed.
    if (isPicking())
        return false;
    {
        // Setting the text must not filter the old list first: the list is opened just below.
        const QSignalBlocker block(Code);
        Code->setText(searchText);
    }
    // Called directly because the signal was blocked. Even unblocked, a text equal to the one
    // already in the box would raise no change signal, and the list would keep its old rows.
    CodeChange();
    if (!runPick(editor))
        return false;
    // The outputs are written only from here on, after runPick has reported an accepted row; each
    // earlier return leaves the caller's values alone.
    proId = list_->value(QStringLiteral("ProID")).toInt();
    proName = list_->value(QStringLiteral("ProName")).toString();
    color = list_->value(QStringLiteral("Color")).toString();
    unitPrice = list_->value(QStringLiteral("UnitPrice")).toDouble();
    unitNumber = list_->value(QStringLiteral("UnitNumber")).toInt();
    return true;
}

void TFFindProOnly::CodeChange()
{
    const QString t = Code->text().trimmed();
    if (t.isEmpty()) {
        openList(kAllEntries);
        return;
    }
    // The codes, the name, or the entry's number.
    QVariantList params;
    const QString condition = ProcedureSearchCondition(t, &params);
    openList(QStringLiteral("select * from TProLib where ") + condition, params);
}

}  // namespace pw
