/*
 * Builds the titles table once in the constructor and refills it from the database on show. Row r
 * stands for pay column r + 1; its title and shown flag sit in table items, its sign in a combo
 * box laid over the cell. m_loaded keeps the set as last read, so that storing receives both that
 * set and the edited one. Only Button1Click stores, and it closes the dialog only after the store
 * has succeeded.
 */
#include "payroll/UTitle.h"

#include "shell/ScreenRegistry.h"
#include "ui/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace pw {

namespace {

// Parallel to kSignTexts: entry i is the value behind text i and travels as the item's user data.
// Signs are looked up by that data, never by position, so index 1 yields -1 and index 2 yields 0.
const int kSigns[3] = {1, -1, 0};
const char* const kSignTexts[3] = {"1 加", "-1 减", "0 不计算"};

}  // namespace

TFTitle::TFTitle(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FTitle"));
    setWindowTitle(QStringLiteral("修改标题"));
    resize(520, 640);

    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(
        QStringLiteral("每行一个工资项目：标题；计算方式（1 加、-1 减、0 不计算）；是否显示在工资表上。"), this);
    note->setObjectName(QStringLiteral("Label1"));
    note->setWordWrap(true);
    layout->addWidget(note);

    m_gridTitles = new QTableWidget(pw::kPayColumnCount, 3, this);
    m_gridTitles->setObjectName(QStringLiteral("gridTitles"));
    m_gridTitles->setHorizontalHeaderLabels(
        {QStringLiteral("标题"), QStringLiteral("计算方式"), QStringLiteral("显示")});
    QStringList numbers;
    for (int k = 1; k <= pw::kPayColumnCount; ++k)
        numbers << QString::number(k);
    m_gridTitles->setVerticalHeaderLabels(numbers);
    m_gridTitles->horizontalHeader()->setSectionResizeMode(TitleColumn, QHeaderView::Stretch);
    m_gridTitles->setColumnWidth(SignColumn, 110);
    m_gridTitles->setColumnWidth(ShownColumn, 50);
    m_gridTitles->setSelectionMode(QAbstractItemView::SingleSelection);
    // The sign boxes are made once and stay across shows; FormShow replaces only the items of the
    // other two columns and moves the boxes' selection.
    for (int r = 0; r < pw::kPayColumnCount; ++r) {
        auto* sign = new QComboBox(m_gridTitles);
        sign->setObjectName(QStringLiteral("sign%1").arg(r + 1));
        for (int i = 0; i < 3; ++i)
            sign->addItem(QString::fromUtf8(kSignTexts[i]), kSigns[i]);
        m_gridTitles->setCellWidget(r, SignColumn, sign);
    }
    layout->addWidget(m_gridTitles, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_Button1 = new QPushButton(QStringLiteral("确定"), this);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setAutoDefault(false);  // Enter in a title moves on, it does not store
    m_ButtonCancel = new QPushButton(QStringLiteral("取消"), this);
    m_ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_ButtonCancel->setAutoDefault(false);
    bottom->addWidget(m_Button1);
    bottom->addWidget(m_ButtonCancel);
    layout->addLayout(bottom);
    connect(m_Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFTitle::~TFTitle() = default;

void TFTitle::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFTitle::FormShow()
{
    // Read afresh on every show: the dialog lives as long as the program, the stored row may have changed.
    QString message;
    bool exists = false;
    if (!pw::ReadPayTitles(pw::MainConnection(), m_loaded, &exists, &message))
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Critical);
    for (int r = 0; r < pw::kPayColumnCount; ++r) {
        const pw::PayTitle& t = m_loaded[r];
        // setItem takes ownership and deletes the item it replaces, so fresh items on every show
        // do not pile up.
        auto* title = new QTableWidgetItem(t.title);
        m_gridTitles->setItem(r, TitleColumn, title);
        auto* shown = new QTableWidgetItem;
        // ItemIsEditable is left out, so the cell can be ticked but not typed into.
        shown->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        shown->setCheckState(t.shown ? Qt::Checked : Qt::Unchecked);
        m_gridTitles->setItem(r, ShownColumn, shown);
        setSign(r + 1, t.sign);
    }
}

void TFTitle::setSign(int payColumn, int sign)
{
    // payColumn counts from 1, rows from 0. A sign other than 1, -1 or 0 is not found, index -1
    // leaves the box without a choice, and titles() then reads it back as 0.
    if (auto* box = qobject_cast<QComboBox*>(m_gridTitles->cellWidget(payColumn - 1, SignColumn)))
        box->setCurrentIndex(box->findData(sign));
}

pw::PayTitles TFTitle::titles() const
{
    // A cell without an item, as before the first show, keeps the default of PayTitle. The sign
    // boxes exist from construction on, and an untouched one reads as its first entry, 1.
    pw::PayTitles out;
    for (int r = 0; r < pw::kPayColumnCount; ++r) {
        pw::PayTitle& t = out[r];
        if (const QTableWidgetItem* title = m_gridTitles->item(r, TitleColumn))
            t.title = title->text();
        if (const QTableWidgetItem* shown = m_gridTitles->item(r, ShownColumn))
            t.shown = shown->checkState() == Qt::Checked;
        if (auto* box = qobject_cast<QComboBox*>(m_gridTitles->cellWidget(r, SignColumn)))
            t.sign = box->currentData().toInt();
    }
    return out;
}

void TFTitle::Button1Click()
{
    QString message;
    // Returning without accept() keeps the typed entries on screen, so the user can correct them
    // and try again.
    if (!pw::StorePayTitles(pw::MainConnection(), m_loaded, titles(), &message)) {
        pw::Prompter::instance().message(message, {}, pw::Prompter::Icon::Warning);
        return;
    }
    accept();
}

}  // namespace pw
