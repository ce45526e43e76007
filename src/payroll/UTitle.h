#pragma once
// The pay-column titles dialog (修改标题): the thirty pay columns as thirty rows (title, how it counts in
// the net pay, shown or not) over the one stored row of TTitle. "确定" stores what changed and closes;
// "取消" or the window's close button leaves what is stored. A bad entry is refused with a message and the
// dialog stays open. Created once at start and reused; it reads TTitle afresh each time it shows.
#include <QDialog>

#include "payroll/rules/PayTitles.h"

class QPushButton;
class QTableWidget;

namespace pw {

class TFTitle : public QDialog {
    Q_OBJECT
public:
    explicit TFTitle(QWidget* parent = nullptr);
    ~TFTitle() override;

    // Columns of the table.
    enum Column { TitleColumn = 0, SignColumn = 1, ShownColumn = 2 };

    QTableWidget* gridTitles() const { return m_gridTitles; }
    QPushButton* okButton() const { return m_Button1; }
    QPushButton* cancelButton() const { return m_ButtonCancel; }
    // What the table holds now (row k-1 for pay column k).
    pw::PayTitles titles() const;
    void setSign(int payColumn, int sign);  // as a choice in the row's list

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void Button1Click();  // 确定: store what changed and close

    QTableWidget* m_gridTitles = nullptr;
    QPushButton* m_Button1 = nullptr;
    QPushButton* m_ButtonCancel = nullptr;
    pw::PayTitles m_loaded;
};

}  // namespace pw
