/*
 * Runs one typed SQL statement on the main connection and shows the rows it returns as text in a
 * read-only grid. Button1Click empties the model, executes the statement and moves it into the
 * model, which copies a first batch of rows and reads further ones when the view asks. The
 * statement stays open while rows may remain; reaching the end, a read error, a new run or hiding
 * the dialog lets it go.
 */
#include "shell/UQuery.h"

#include "shell/ScreenRegistry.h"
#include "store/DataFileOnly.h"
#include "store/DatabaseError.h"
#include "store/SqlText.h"
#include "ui/Prompter.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include <optional>

namespace pw {

// The rows of one result, read from its statement a batch at a time as the view asks for more.
class QueryResultModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    static constexpr int Batch = 256;

    // Takes an executed statement that returns rows and reads its first batch. False, with the model empty,
    // when reading fails; error() says why.
    bool start(QSqlQuery&& query)
    {
        // The reset covers only the emptying and the new headers. It must end before fetchMore,
        // which announces its rows with an insert of its own.
        beginResetModel();
        m_rows.clear();
        m_headers.clear();
        m_error.clear();
        m_query.emplace(std::move(query));
        const QSqlRecord rec = m_query->record();
        for (int c = 0; c < rec.count(); ++c)
            m_headers << rec.fieldName(c);
        // Set before fetchMore, which returns at once while this is false.
        m_more = true;
        endResetModel();
        fetchMore({});
        // An error in the first batch discards even the rows read before it. clear() leaves
        // m_error alone, so the caller can still ask for the reason.
        if (!m_error.isEmpty()) {
            clear();
            return false;
        }
        return true;
    }

    void clear()
    {
        beginResetModel();
        release();
        m_rows.clear();
        m_headers.clear();
        endResetModel();
    }

    // Lets the statement go; the rows read stay.
    void release()
    {
        // Goes false together with the reset, since fetchMore relies on it before dereferencing
        // m_query.
        m_more = false;
        m_query.reset();
    }

    bool hasMore() const { return m_more; }
    QString error() const { return m_error; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_headers.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return m_rows.at(index.row()).value(index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return m_headers.value(section);
        // Row headers count from 1.
        return section + 1;
    }

    bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && m_more; }

    void fetchMore(const QModelIndex& parent) override
    {
        if (parent.isValid() || !m_more)
            return;
        // Rows are gathered first and inserted together, so the view is told once per batch. With
        // 600 rows the calls add 256, 256 and 88.
        QList<QStringList> batch;
        while (batch.size() < Batch) {
            if (!m_query->next()) {
                // The end, or a failure on the way (the rows read so far stay).
                if (m_query->lastError().isValid())
                    m_error = pw::DatabaseErrorText(m_query->lastError());
                release();
                break;
            }
            QStringList row;
            row.reserve(m_headers.size());
            for (int c = 0; c < m_headers.size(); ++c) {
                const QVariant v = m_query->value(c);
                row << (v.isNull() ? QString() : v.toString());
            }
            batch << std::move(row);
        }
        // Happens when the previous batch ended exactly on the last row: with 256 rows the first
        // call fills up without seeing the end, and the second finds nothing. An insert of no rows
        // must not be announced.
        if (batch.isEmpty())
            return;
        // The last index is inclusive: 88 rows added to 512 are announced as 512 to 599.
        beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + batch.size()) - 1);
        m_rows << std::move(batch);
        endInsertRows();
    }

private:
    std::optional<QSqlQuery> m_query;
    QStringList m_headers;
    QList<QStringList> m_rows;
    bool m_more = false;
    QString m_error;
};

}  // namespace pw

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
    // Otherwise Enter pressed elsewhere in the dialog could run the statement.
    m_Button1->setAutoDefault(false);
    connect(m_Button1, &QPushButton::clicked, this, &TFQuery::Button1Click);

    m_result = new pw::QueryResultModel(this);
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

QAbstractTableModel* TFQuery::result() const
{
    return m_result;
}

bool TFQuery::resultHasMore() const
{
    return m_result->hasMore();
}

void TFQuery::hideEvent(QHideEvent* event)
{
    // A hidden dialog keeps no statement open. The rows already read are still there when it is
    // shown again, but no more can be fetched.
    m_result->release();
    QDialog::hideEvent(event);
}

void TFQuery::Button1Click()
{
    // Done before any check, so a refused or failed run leaves an empty grid, not the previous
    // result.
    m_result->clear();
    // One statement at a time; a comment after its ";" is no second one.
    const QStringList statements = pw::SqlStatements(m_Memo1->toPlainText());
    if (statements.size() != 1) {
        pw::Prompter::instance().message(statements.isEmpty() ? QStringLiteral("没有要执行的语句。")
                                                              : OneStatementMessage(int(statements.size())),
                                         {}, pw::Prompter::Icon::Warning);
        return;
    }

    QSqlQuery query(pw::MainConnection());
    // Must be set before exec. It suffices because the model only steps forward and keeps its own
    // copy of the rows.
    query.setForwardOnly(true);
    bool done = false;
    {
        // The block limits this object's life to the exec call; it is gone before a message is
        // shown or a row is read.
        const pw::DataFileOnly dataFileOnly(pw::MainConnection());
        done = query.exec(statements.first());
    }
    if (!done) {
        const QSqlError e = query.lastError();
        pw::Prompter::instance().message(pw::IsRefusedOutsideDataFile(e) ? pw::RefusedOutsideDataFileMessage()
                                                                         : pw::DatabaseErrorText(e),
                                         {}, pw::Prompter::Icon::Critical);
        return;
    }
    if (!query.isSelect()) {
        // Carried out; there is nothing to show.
        pw::Prompter::instance().message(NoResultSetMessage(), {}, pw::Prompter::Icon::Warning);
        return;
    }
    if (!m_result->start(std::move(query))) {
        pw::Prompter::instance().message(m_result->error(), {}, pw::Prompter::Icon::Critical);
        return;
    }
    // Columns sized to the first rows' contents, but never wider than a third of the window.
    m_DBGrid1->resizeColumnsToContents();
    // At a width of 640 the cap is 213; below 240 the floor of 80 applies.
    const int cap = qMax(80, width() / 3);
    for (int c = 0; c < m_result->columnCount(); ++c)
        if (m_DBGrid1->columnWidth(c) > cap)
            m_DBGrid1->setColumnWidth(c, cap);
}
