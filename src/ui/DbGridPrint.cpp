// Printing of a DbGrid: its visible columns, rows and footer through the shared sheet printer.
#include "store/DataSet.h"
#include "ui/DbGrid.h"
#include "ui/DbGridModel.h"
#include "ui/Prompter.h"
#include "ui/core/SheetPrint.h"

namespace pw {

int DbGrid::print(QPagedPaintDevice* device, const DbGridPrintOptions& options) const
{
    PrintSheet sheet;
    sheet.title = options.title;
    sheet.titleFont = options.titleFont;
    sheet.font = options.font.family().isEmpty() ? font() : options.font;
    sheet.pageNumbers = options.pageNumbers;
    QVector<int> cols;
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].visible)
            cols << i;
    for (int c : cols) {
        PrintColumn pc;
        pc.title = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        pc.alignment = columns_[c].alignment;
        pc.repeated = sheet.columns.size() < options.repeatedColumns;
        sheet.columns << pc;
    }
    const int rows = model_->rowCount();
    sheet.rows.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        QStringList texts;
        for (int c : cols)
            texts << model_->data(model_->index(r, c), Qt::DisplayRole).toString();
        sheet.rows << texts;
    }
    if (options.footer && isFooterVisible()) {
        for (int c : cols)
            sheet.totals << footerText(c);
    }
    // Not cancellable: a preview or a print stopped half-way would hold part of the grid.
    const auto progress = Prompter::instance().progress(options.title);
    return PaintSheet(device, sheet, progress.get());
}

}  // namespace pw
