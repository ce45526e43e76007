#pragma once
// TFQuery: runs the SQL text typed into Memo1 on the shared connection and shows the result in DBGrid1.
// Running typed statements is its whole job. Created once at start, so the text and the last result stay
// between openings.
#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

class TFQuery : public QDialog {
    Q_OBJECT
public:
    explicit TFQuery(QWidget* parent = nullptr);

    QPlainTextEdit* Memo1() const { return m_Memo1; }
    QTableView* DBGrid1() const { return m_DBGrid1; }
    QStandardItemModel* result() const { return m_result; }

    static QString NoResultSetMessage() { return QStringLiteral("CommandText does not return a result set"); }

public Q_SLOTS:
    void Button1Click();

private:
    QPlainTextEdit* m_Memo1;
    QPushButton* m_Button1;
    QTableView* m_DBGrid1;
    QStandardItemModel* m_result;
};
