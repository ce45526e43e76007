#pragma once
// Ticket sheets (扎票) and employee badges as printed pages. No widgets: the print preview and the command
// line's PDF paint through the same functions.
//
// A ticket sheet is one bundle: a header (style, colour, size, bundle number, quantity) and one coupon per
// procedure of the style (procedure number and name, its pieces in the bundle, unit price, the coupon's
// barcode and its code in letters for typing), with dashed cut lines around every coupon. A badge carries the worker's name,
// number, workshop and barcode. Barcodes are Code 128 drawn from libzint's vector output.
#include "piecework/bundles/Bundles.h"
#include "store/Progress.h"

#include <QList>
#include <QPageLayout>
#include <QSqlDatabase>
#include <QString>
#include <optional>

class QPagedPaintDevice;
class QPainter;
class QRectF;

namespace pw {

struct TicketProcedure {
    qint64 procedureId = 0;
    QString number;  // ProID
    QString name;
    double unitPrice = 0;
    QVariant unitNumber;  // 组成个数: a coupon carries the bundle's quantity × this many pieces
};

struct TicketSheets {
    QString styleName;
    QString styleColor;
    QString contract;
    QList<TicketProcedure> procedures;  // by procedure number
    QList<Bundle> bundles;
    QList<QStringList> codes;  // per bundle, the coupon code of each procedure
};

// The tickets of a style's bundles: all of them, or those numbered in bundleNos. Makes the data file's key
// when it has none. False with *error: unknown style, a number that is not a bundle of the style, a style
// without bundles or procedures, a database error.
bool ReadTicketSheets(QSqlDatabase db, qint64 styleId, const QList<int>& bundleNos, TicketSheets* out, QString* error);

struct EmployeeBadge {
    qint64 employeeId = 0;
    QString employeeNo;
    QString name;
    QString workshop;
    QString code;
};

// Badges of the employees in service, of one workshop or of all, by workshop and number. False with *error
// for an unknown workshop, none to print, a database error.
bool ReadBadges(QSqlDatabase db, std::optional<qint64> workshopId, QList<EmployeeBadge>* out, QString* error);

// A4 portrait with 10 mm margins, as both documents are laid out.
QPageLayout TicketPageLayout();

// Paint onto the device's pages (call setPageLayout first); the number of pages, 0 when nothing was painted.
// progress hears of every bundle or badge; cancellable: the painting may be stopped there (0 pages then), as
// for a file that is then not written.
int PaintTicketSheets(QPagedPaintDevice* device, const TicketSheets& sheets, Progress* progress = nullptr,
                      bool cancellable = false);
int PaintBadges(QPagedPaintDevice* device, const QList<EmployeeBadge>& badges, Progress* progress = nullptr,
                bool cancellable = false);

// Whole PDFs (never over the data file or its log; an earlier file is replaced only by a whole one). Cancelled
// through progress: false, no file written.
bool WriteTicketSheetsPdf(const QString& path, const TicketSheets& sheets, QString* error, int* pages = nullptr,
                          Progress* progress = nullptr);
bool WriteBadgesPdf(const QString& path, const QList<EmployeeBadge>& badges, QString* error, int* pages = nullptr,
                    Progress* progress = nullptr);

// A Code 128 barcode of text filling rect (quiet zones included); false when libzint refused the text.
bool DrawBarcode(QPainter& painter, const QRectF& rect, const QString& text);

}  // namespace pw
