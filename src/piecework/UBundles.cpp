/*
 * Lets the user pick a style, split its pieces into numbered bundles, delete bundles, and preview
 * or save as PDF the bundle tickets and the employee badges. The constructor builds the widgets in
 * code and fills the style list; from then on button clicks drive the work. The chosen style's key
 * and the selected grid rows are the shared state: handlers read them on each click and pass them
 * to the bundle and ticket functions. After bundles are made or deleted, reloadBundles() reads the
 * plan line and the grid again from the database, so neither is patched by hand. The badge buttons
 * depend on neither the style nor the selection.
 */
#include "piecework/UBundles.h"
#include "piecework/ScreenLayout.h"

#include "piecework/bundles/Bundles.h"
#include "piecework/bundles/TicketDocuments.h"
#include "shell/ScreenRegistry.h"
#include "store/DataSet.h"
#include "store/Engine.h"
#include "store/FieldText.h"
#include "ui/DbGrid.h"
#include "ui/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QVBoxLayout>

#include <algorithm>

namespace pw {

namespace {

// Builds a grid column bound to a query field by name, so the name must match an alias in the
// query of reloadBundles(). With sum set, the footer shows the column's total and the cells are
// right-aligned so that digits line up with it; otherwise footer and alignment keep the defaults
// of DbGridColumn.
DbGridColumn column(const char* field, const QString& title, int width, bool sum = false)
{
    DbGridColumn c;
    c.fieldName = QString::fromLatin1(field);
    c.title = title;
    c.width = width;
    if (sum) {
        c.footer = DbGridColumn::Footer::Sum;
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    return c;
}

// The buddy ties the label to the control it names, so that control has to be created before its
// caption.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// The object name gives the button a stable identity for lookups and style sheets, independent of
// its visible text.
QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// Builds the rows from top to bottom, connects the buttons and fills the style list last. No style
// is chosen at the end, so the grid stays empty until cbStyleClick() runs.
TFBundles::TFBundles(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FBundles"));
    setWindowTitle(QStringLiteral("扎票"));
    m_adoqBundles = new DataSet(MainConnection(), this);
    m_adoqBundles->setObjectName(QStringLiteral("adoqBundles"));
    // Errors the data set signals on its own end up in the same warning box as those the handlers
    // find.
    connect(m_adoqBundles, &DataSet::errorOccurred, this, [this](const QString& m) { showError(m); });

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_cbStyle = new QComboBox(this);
    m_cbStyle->setObjectName(QStringLiteral("cbStyle"));
    m_cbStyle->setMinimumWidth(150);
    m_cbStyle->setMaxVisibleItems(20);
    m_lbPlan = new QLabel(this);
    m_lbPlan->setObjectName(QStringLiteral("lbPlan"));
    top->addWidget(caption(QStringLiteral("款号:"), m_cbStyle, this));
    top->addWidget(m_cbStyle);
    top->addSpacing(10);
    top->addWidget(m_lbPlan);
    top->addStretch(1);
    layout->addLayout(top);

    auto* run = new QHBoxLayout;
    m_sePer = new QSpinBox(this);
    m_sePer->setObjectName(QStringLiteral("sePer"));
    // The lower bound of 1 means a bundle size of zero can't be entered, so btnMakeBundlesClick()
    // passes the value on without checking it.
    m_sePer->setRange(1, 1000000);
    m_sePer->setValue(20);
    m_eQuantity = new QLineEdit(this);
    m_eQuantity->setObjectName(QStringLiteral("eQuantity"));
    // The placeholder tells the user what an empty field means: all pieces not yet bundled.
    // btnMakeBundlesClick() therefore treats empty text as valid input.
    m_eQuantity->setPlaceholderText(QStringLiteral("未分扎的全部"));
    m_eQuantity->setMaximumWidth(110);
    m_eColor = new QLineEdit(this);
    m_eColor->setObjectName(QStringLiteral("eColor"));
    m_eColor->setMaxLength(20);
    m_eColor->setMaximumWidth(90);
    m_eSize = new QLineEdit(this);
    m_eSize->setObjectName(QStringLiteral("eSize"));
    m_eSize->setMaxLength(20);
    m_eSize->setMaximumWidth(70);
    m_btnMakeBundles = button(QStringLiteral("分扎"), "btnMakeBundles", this);
    run->addWidget(caption(QStringLiteral("每扎件数:"), m_sePer, this));
    run->addWidget(m_sePer);
    run->addWidget(caption(QStringLiteral("分扎数量:"), m_eQuantity, this));
    run->addWidget(m_eQuantity);
    run->addWidget(caption(QStringLiteral("颜色:"), m_eColor, this));
    run->addWidget(m_eColor);
    run->addWidget(caption(QStringLiteral("尺码:"), m_eSize, this));
    run->addWidget(m_eSize);
    run->addWidget(m_btnMakeBundles);
    run->addStretch(1);
    layout->addLayout(run);

    m_DBGridBundles = new DbGrid(this);
    m_DBGridBundles->setObjectName(QStringLiteral("DBGridBundles"));
    m_DBGridBundles->setReadOnly(true);
    m_DBGridBundles->setAutoEdit(false);
    m_DBGridBundles->setFooterVisible(true);
    m_DBGridBundles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole-row selection matters to selectedBundleNos(): selectedRows() returns just those rows
    // in which every column is selected, so picking single cells would yield nothing.
    m_DBGridBundles->setSelectionBehavior(QAbstractItemView::SelectRows);
    DbGridColumn no = column("BundleNo", QStringLiteral("扎号"), 60);
    // The number column carries the fixed word for "total" in its footer, as a label for the sums
    // to its right; adding up bundle numbers would mean nothing.
    no.footer = DbGridColumn::Footer::Text;
    no.footerText = QStringLiteral("合计");
    m_DBGridBundles->setColumns({no, column("Color", QStringLiteral("颜色"), 80),
                                 column("Size", QStringLiteral("尺码"), 60),
                                 column("Quantity", QStringLiteral("数量"), 70, true),
                                 column("Counted", QStringLiteral("已登记工票"), 90, true)});
    m_DBGridBundles->setDataSet(m_adoqBundles);
    layout->addWidget(m_DBGridBundles, 1);

    auto* actions = new QHBoxLayout;
    m_btnDeleteBundles = button(QStringLiteral("删除所选扎"), "btnDeleteBundles", this);
    m_btnPreviewTickets = button(QStringLiteral("扎票打印预览"), "btnPreviewTickets", this);
    m_btnSaveTickets = button(QStringLiteral("扎票存为PDF..."), "btnSaveTickets", this);
    m_btnBadges = button(QStringLiteral("员工工牌..."), "btnBadges", this);
    m_btnSaveBadges = button(QStringLiteral("工牌存为PDF..."), "btnSaveBadges", this);
    actions->addWidget(m_btnDeleteBundles);
    actions->addStretch(1);
    actions->addWidget(new QLabel(QStringLiteral("选中的扎，或不选为全部:"), this));
    actions->addWidget(m_btnPreviewTickets);
    actions->addWidget(m_btnSaveTickets);
    actions->addSpacing(20);
    actions->addWidget(m_btnBadges);
    actions->addWidget(m_btnSaveBadges);
    layout->addLayout(actions);

    // The activated signal comes from a choice by the user, not from setCurrentIndex(). Filling
    // the list therefore triggers no load, and chooseStyle() has to call cbStyleClick() itself.
    // Choosing the same style again also fires it and so refreshes the list.
    connect(m_cbStyle, &QComboBox::activated, this, [this] { cbStyleClick(); });
    connect(m_btnMakeBundles, &QPushButton::clicked, this, [this] { btnMakeBundlesClick(); });
    connect(m_btnDeleteBundles, &QPushButton::clicked, this, [this] { btnDeleteBundlesClick(); });
    connect(m_btnPreviewTickets, &QPushButton::clicked, this, [this] { btnPreviewTicketsClick(); });
    connect(m_btnSaveTickets, &QPushButton::clicked, this, [this] { btnSaveTicketsClick(); });
    connect(m_btnBadges, &QPushButton::clicked, this, [this] { btnBadgesClick(); });
    connect(m_btnSaveBadges, &QPushButton::clicked, this, [this] { btnSaveBadgesClick(); });

    QSqlQuery q(MainConnection());
    if (q.exec(QStringLiteral("SELECT StyleID, StyleName FROM TStyle ORDER BY Seq, StyleName, StyleID")))
        while (q.next())
            m_cbStyle->addItem(q.value(1).toString(), q.value(0).toLongLong());
    // A combo box makes the first item added to it the current one. Resetting the index keeps a
    // style from appearing chosen while no bundles have been loaded for it.
    m_cbStyle->setCurrentIndex(-1);
}

// Both objects are children of this widget, and the data set was created first, so the base
// class's child cleanup could reach it while the grid still points to it. Deleting the grid here
// also takes it out of the child list, so it isn't deleted twice.
TFBundles::~TFBundles()
{
    // The grid goes before its data set.
    delete m_DBGridBundles;
    m_DBGridBundles = nullptr;
}

// Empty text shows nothing, so callers can hand over a message without testing it first.
void TFBundles::showError(const QString& text)
{
    if (!text.isEmpty())
        Prompter::instance().message(text, {}, Prompter::Icon::Warning);
}

// Returns the StyleID stored as the item's data, or 0 when nothing is chosen. Callers treat any
// value of 0 or less as "no style".
qint64 TFBundles::currentStyleId() const
{
    return m_cbStyle->currentIndex() < 0 ? 0 : m_cbStyle->currentData().toLongLong();
}

// Looks the key up in the item data and then loads the bundles as a click would. When the key
// isn't listed it returns false and leaves the present choice and grid as they were.
bool TFBundles::chooseStyle(qint64 styleId)
{
    for (int i = 0; i < m_cbStyle->count(); ++i)
        if (m_cbStyle->itemData(i).toLongLong() == styleId) {
            m_cbStyle->setCurrentIndex(i);
            cbStyleClick();
            return true;
        }
    return false;
}

void TFBundles::cbStyleClick()
{
    reloadBundles();
}

// Closes the data set and clears the plan line before anything can fail, so that an early return
// leaves an empty screen rather than the bundles of the previous style.
void TFBundles::reloadBundles()
{
    const qint64 styleId = currentStyleId();
    m_adoqBundles->close();
    m_lbPlan->clear();
    if (styleId <= 0)
        return;
    const StyleBundles style = ReadStyleBundles(MainConnection(), styleId);
    if (!style.ok) {
        showError(style.message);
        return;
    }
    // A negative plan means the style has no total quantity, and then no figures are shown.
    // Otherwise the rest is planned minus bundled: 1000 planned with 3 bundles of 20 gives 60
    // bundled and 940 left. The rest stops at 0, so 50 planned with 60 bundled shows 0, not -10.
    m_lbPlan->setText(style.planned < 0 ? QStringLiteral("没有总数量")
                                        : QStringLiteral("总数量 %1 件，已分 %2 扎 %3 件，未分扎 %4 件")
                                              .arg(style.planned)
                                              .arg(style.bundles.size())
                                              .arg(style.bundled)
                                              .arg(std::max(0, style.planned - style.bundled)));
    // A bundle without a colour of its own shows the style's colour. The inner join makes Counted
    // include just those coupons whose task row still exists. BundleID is fetched though no grid
    // column shows it.
    m_adoqBundles->setQuery(QStringLiteral("SELECT b.BundleNo AS BundleNo, COALESCE(b.Color, s.Color) AS Color,"
                                           " b.Size AS Size, b.Quantity AS Quantity,"
                                           " (SELECT count(*) FROM TBundleCoupon c INNER JOIN TTaskList t"
                                           " ON t.TaskListID = c.TaskListID WHERE c.BundleID = b.BundleID) AS Counted,"
                                           " b.BundleID AS BundleID"
                                           " FROM TBundle b LEFT JOIN TStyle s ON s.StyleID = b.StyleID"
                                           " WHERE b.StyleID = ? ORDER BY b.BundleNo"),
                            {styleId});
    if (!m_adoqBundles->open())
        showError(m_adoqBundles->lastError());
}

// Returns the selected bundle numbers in ascending order, since the selection model reports rows
// in no order to rely on. An empty result has two meanings: deletion refuses it, while the ticket
// buttons pass it on as "all bundles", as the label beside them says.
QList<int> TFBundles::selectedBundleNos() const
{
    QList<int> nos;
    if (!m_adoqBundles->isActive() || !m_DBGridBundles->selectionModel())
        return nos;
    // Rows at or past the record count have no bundle behind them and are skipped.
    for (const QModelIndex& index : m_DBGridBundles->selectionModel()->selectedRows())
        if (index.row() < m_adoqBundles->recordCount())
            nos << m_adoqBundles->valueAt(index.row(), QStringLiteral("BundleNo")).toInt();
    std::sort(nos.begin(), nos.end());
    return nos;
}

// Checks the right, the style and the typed quantity in that order, stopping at the first failure
// with a message, and then leaves the splitting to MakeBundles().
void TFBundles::btnMakeBundlesClick()
{
    // A role that may not make bundles (a clerk's on a server) is told so before anything else.
    if (!RoleMay(MainConnection(), QStringLiteral("TBundle"), TableRight::Add)) {
        showError(NoRightMessage(QStringLiteral("分扎")));
        return;
    }
    const qint64 styleId = currentStyleId();
    if (styleId <= 0) {
        showError(QStringLiteral("请先选择款号!"));
        return;
    }
    BundleRun run;
    run.styleId = styleId;
    run.perBundle = m_sePer->value();
    const QString quantity = m_eQuantity->text().trimmed();
    if (!quantity.isEmpty()) {
        // Read as every typed number is: "1,200" is 1200, "12,5" is refused with the advice to use ".".
        const NumberReading n = ReadNumber(quantity, NumberKind::Integer);
        // The value is tested for presence before it is read. The upper limit of 2000000000 lies
        // below the largest 32-bit int, 2147483647, so the conversion to int below can't overflow.
        // A typed 0 is refused here, while an empty field skips this block and leaves run.quantity
        // at its default.
        if (!n.value || *n.value < 1 || *n.value > 2000000000.0) {
            showError(n.problem == NumberProblem::DecimalComma
                          ? QStringLiteral("分扎数量必须是大于 0 的整数!%1。").arg(NumberAdvice(n.problem))
                          : QStringLiteral("分扎数量必须是大于 0 的整数!"));
            return;
        }
        run.quantity = int(*n.value);
    }
    run.color = m_eColor->text();
    run.size = m_eSize->text();
    const MakeBundlesResult r = MakeBundles(MainConnection(), run);
    if (!r.ok) {
        showError(r.message);
        return;
    }
    // The grid is refreshed before the message appears, so the new bundles are already listed
    // behind it.
    reloadBundles();
    Prompter::instance().message(r.message);
}

// Unlike the ticket buttons, this one needs an explicit selection, so that an empty one can't be
// taken to mean every bundle.
void TFBundles::btnDeleteBundlesClick()
{
    const QList<int> nos = selectedBundleNos();
    if (nos.isEmpty()) {
        showError(QStringLiteral("请选择要删除的扎!"));
        return;
    }
    if (!RoleMay(MainConnection(), QStringLiteral("TBundle"), TableRight::Remove)) {
        showError(NoRightMessage(QStringLiteral("删除扎")));
        return;
    }
    QStringList texts;
    for (int no : nos)
        texts << QString::number(no);
    // The question names the bundles, for example "3, 5" for those two rows. Any answer other than
    // Yes, including closing the box, leaves them untouched.
    if (Prompter::instance().ask(QStringLiteral("删除第 %1 扎？").arg(texts.join(QLatin1String(", "))),
                                 QStringLiteral("删除"), {Prompter::Button::Yes, Prompter::Button::No})
        != Prompter::Button::Yes)
        return;
    const DeleteBundlesResult r = DeleteBundles(MainConnection(), currentStyleId(), nos);
    if (!r.ok) {
        showError(r.message);
        return;
    }
    reloadBundles();
}

// Reads the sheets once and paints them from memory, so the preview and a print started from it
// show the same data.
void TFBundles::btnPreviewTicketsClick()
{
    TicketSheets sheets;
    QString message;
    if (!ReadTicketSheets(MainConnection(), currentStyleId(), selectedBundleNos(), &sheets, &message)) {
        // With no style chosen, the advice to pick one replaces whatever message the read gave.
        showError(currentStyleId() <= 0 ? QStringLiteral("请先选择款号!") : message);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("扎票 %1").arg(sheets.styleName));
    printer.setPageLayout(TicketPageLayout());
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("TicketsPreview"));
    preview.setWindowTitle(QStringLiteral("扎票 - 打印预览"));
    // The preview asks for painting again whenever it needs to, such as after a change of page
    // setup or for printing. Capturing the local sheets by reference works because exec() doesn't
    // return until the dialog is closed, so they outlive each call.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&sheets](QPrinter* p) {
        // Not cancellable: a preview or a print stopped half-way would show or print part of the tickets.
        const auto progress = Prompter::instance().progress(QStringLiteral("扎票"));
        PaintTicketSheets(p, sheets, progress.get());
    });
    preview.exec();
}

// The sheets are read before the file name is asked for, because the suggested name contains the
// style name and a failed read should spare the user the dialog.
void TFBundles::btnSaveTicketsClick()
{
    TicketSheets sheets;
    QString message;
    if (!ReadTicketSheets(MainConnection(), currentStyleId(), selectedBundleNos(), &sheets, &message)) {
        showError(currentStyleId() <= 0 ? QStringLiteral("请先选择款号!") : message);
        return;
    }
    const QString path = Prompter::instance().saveFileName(QStringLiteral("扎票存为PDF"),
                                                           QStringLiteral("扎票-%1.pdf").arg(sheets.styleName),
                                                           QStringLiteral("PDF (*.pdf)"));
    // An empty path means the file dialog was cancelled, which ends the action without a message.
    if (path.isEmpty())
        return;
    const auto progress = Prompter::instance().progress(QStringLiteral("扎票存为PDF"));
    // Stopped by the user: no file, and nothing to tell.
    if (!WriteTicketSheetsPdf(path, sheets, &message, nullptr, progress.get()) && !progress->cancelled())
        showError(message);
}

// Works like the ticket preview, but without a style or selection to check, so a failed read shows
// its own message unchanged.
void TFBundles::btnBadgesClick()
{
    QList<EmployeeBadge> badges;
    QString message;
    if (!ReadBadges(MainConnection(), std::nullopt, &badges, &message)) {
        showError(message);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("员工工牌"));
    printer.setPageLayout(TicketPageLayout());
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("BadgesPreview"));
    preview.setWindowTitle(QStringLiteral("员工工牌 - 打印预览"));
    // The badges are captured by reference and stay alive for as long as exec() runs below.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&badges](QPrinter* p) {
        const auto progress = Prompter::instance().progress(QStringLiteral("员工工牌"));
        PaintBadges(p, badges, progress.get());
    });
    preview.exec();
}

void TFBundles::btnSaveBadgesClick()
{
    QList<EmployeeBadge> badges;
    QString message;
    if (!ReadBadges(MainConnection(), std::nullopt, &badges, &message)) {
        showError(message);
        return;
    }
    const QString path = Prompter::instance().saveFileName(
        QStringLiteral("工牌存为PDF"), QStringLiteral("员工工牌.pdf"), QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    const auto progress = Prompter::instance().progress(QStringLiteral("工牌存为PDF"));
    // As with the tickets, a failure is reported unless the user stopped the writing through the
    // progress display.
    if (!WriteBadgesPdf(path, badges, &message, nullptr, progress.get()) && !progress->cancelled())
        showError(message);
}

}  // namespace pw
