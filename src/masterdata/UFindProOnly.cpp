#include "masterdata/UFindProOnly.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include "store/DataSet.h"
#include "ui/DbGrid.h"

namespace pw {

namespace {

QVector<DbGridColumn> libraryColumns()
{
    auto col = [](const char* field, const char* title, int width, const char* format = "") {
        DbGridColumn c;
        c.fieldName = QString::fromUtf8(field);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.displayFormat = QString::fromUtf8(format);
        return c;
    };
    QVector<DbGridColumn> cols{col("ProID", "工序代号", 56), col("ProName", "工序名称", 138), col("Color", "颜色", 27),
                               col("UnitPrice", "单价", 100, "0.000"), col("UnitNumber", "个数", 40)};
    cols[0].alignment = cols[3].alignment = cols[4].alignment = Qt::AlignRight | Qt::AlignVCenter;
    return cols;
}

LookupPicker::Options libraryOptions()
{
    LookupPicker::Options o;
    o.titleBar = true;
    o.searchLabel = QStringLiteral("编码:   ");
    o.widthColumns = 4;
    o.widthMargin = 10;
    o.heightAfterTopClip = 10;
    o.searchBoxFocusOnShow = true;
    return o;
}

const QString kAllEntries = QStringLiteral("select * from TProLib");

}  // namespace

TFFindProOnly::TFFindProOnly(QWidget* parent) : LookupPicker(parent, libraryOptions(), libraryColumns())
{
    setObjectName(QStringLiteral("FFindProOnly"));
    setWindowTitle(QStringLiteral("工序库"));
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFFindProOnly::DBGridEh1DblClick);
    connect(Code, &QLineEdit::returnPressed, this, &TFFindProOnly::CodeKeyPress);
}

void TFFindProOnly::DBGridEh1DblClick()
{
    SpeedButton1Click();
}

void TFFindProOnly::CodeKeyPress()
{
    SpeedButton1Click();
}

bool TFFindProOnly::Pick(const QWidget* editor, const QString& searchText, int& proId, QString& proName,
                         QString& color, double& unitPrice, int& unitNumber)
{
    return Pick(editor ? QRect(editor->mapToGlobal(QPoint(0, 0)), editor->size()) : QRect(), searchText, proId,
                proName, color, unitPrice, unitNumber);
}

bool TFFindProOnly::Pick(const QRect& editor, const QString& searchText, int& proId, QString& proName,
                         QString& color, double& unitPrice, int& unitNumber)
{
    if (isPicking())
        return false;
    {
        // Setting the text must not filter the old list first: the list is opened just below.
        const QSignalBlocker block(Code);
        Code->setText(searchText);
    }
    CodeChange();
    if (!runPick(editor))
        return false;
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
    const QString begins = EscapeLikeText(t) + QLatin1Char('%');
    openList(QStringLiteral("select * from TProLib where wb like ? escape '\\' or py like ? escape '\\'"
                            " or pyj like ? escape '\\' or wbj like ? escape '\\'"),
             {begins, begins, begins, begins});
}

}  // namespace pw
