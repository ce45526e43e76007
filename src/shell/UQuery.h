#pragma once
// TFQuery: runs the SQL statement typed into Memo1 on the shared connection and shows the result in DBGrid1.
// Running typed statements is its whole job. Created once at start, so the text and the last result stay
// between openings.
//
// A result is read as the grid scrolls to it, never whole. Its statement is let go when the console is
// closed: a statement left reading on the shared connection would hold back the commits of every write made
// on it meanwhile. The rows read until then stay shown.
#include <QDialog>

class QAbstractTableModel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace pw {
class QueryResultModel;
}

class TFQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFQuery(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1() const { return m_Memo1; }
    QTableView* DBGrid1() const { return m_DBGrid1; }
    QAbstractTableModel* result() const;
    // Whether the result has rows not read yet (scrolling down reads them).
    bool resultHasMore() const;

    static QString NoResultSetMessage() { return QStringLiteral("CommandText does not return a result set"); }
    static QString OneStatementMessage(int count)
    {
        return QStringLiteral("一次只能执行一条语句，这里有 %1 条；一条也没有执行。").arg(count);
    }

public Q_SLOTS:
    void Button1Click();  // runs the statement typed

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QPlainTextEdit* m_Memo1;
    QPushButton* m_Button1;
    QTableView* m_DBGrid1;
    pw::QueryResultModel* m_result;
};
