#include "shell/UQuery.h"

#include "shell/ScreenRegistry.h"
#include "ui/Prompter.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

TFQuery::TFQuery(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FQuery"));
    setWindowTitle(QStringLiteral("FQuery"));
    resize(640, 460);

    m_Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), this);
    m_Memo1->setObjectName(QStringLiteral("Memo1"));
    m_Memo1->setFixedHeight(120);
    m_Button1 = new QPushButton(QStringLiteral("Button1"), this);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setAutoDefault(false);
    connect(m_Button1, &QPushButton::clicked, this, &TFQuery::Button1Click);

    m_result = new QStandardItemModel(this);
    m_DBGrid1 = new QTableView(this);
    m_DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    m_DBGrid1->setModel(m_result);
    m_DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Memo1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_Button1);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(m_DBGrid1, 1);  // grows with the window
}

void TFQuery::Button1Click()
{
    m_result->clear();
    const QString text = m_Memo1->toPlainText();

    QSqlQuery query(pw::MainConnection());
    query.setForwardOnly(true);
    if (!query.exec(text)) {
        pw::Prompter::instance().message(query.lastError().text(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    if (!query.isSelect()) {
        // Carried out; there is nothing to show.
        pw::Prompter::instance().message(NoResultSetMessage(), {}, pw::Prompter::Icon::Warning);
        return;
    }

    const QSqlRecord rec = query.record();
    QStringList headers;
    for (int c = 0; c < rec.count(); ++c)
        headers << rec.fieldName(c);
    m_result->setColumnCount(rec.count());
    m_result->setHorizontalHeaderLabels(headers);
    while (query.next()) {
        QList<QStandardItem*> items;
        items.reserve(rec.count());
        for (int c = 0; c < rec.count(); ++c) {
            const QVariant v = query.value(c);
            auto* item = new QStandardItem(v.isNull() ? QString() : v.toString());
            items << item;
        }
        m_result->appendRow(items);
    }
    if (query.lastError().isValid()) {
        m_result->clear();
        pw::Prompter::instance().message(query.lastError().text(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    // Columns sized to their contents, but never wider than a third of the window.
    m_DBGrid1->resizeColumnsToContents();
    const int cap = qMax(80, width() / 3);
    for (int c = 0; c < m_result->columnCount(); ++c)
        if (m_DBGrid1->columnWidth(c) > cap)
            m_DBGrid1->setColumnWidth(c, cap);
}
