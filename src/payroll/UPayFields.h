#pragma once
// Each worker's pay fields and attendance (每人设置与出勤), opened from the pay screen's 工资规则 button: the
// workshop's workers paid in the pay screen's month, with the days due and worked that month and the fields in
// force (contribution base, special additional deduction, the yearly 60,000 deduction). "保存" stores what was
// changed from that month on, all rows in one transaction and through the same checks as the command line: one
// refused value stores nothing and says why.
#include "store/YearMonth.h"

#include <QDialog>
#include <QStringList>
#include <QVector>

class QPushButton;
class QTableWidget;

namespace pw {

class TFPayFields : public QDialog {
    Q_OBJECT
public:
    // groupId 0: every workshop.
    TFPayFields(const YearMonth& month, qint64 groupId, QWidget* parent = nullptr);

    enum Column { ColNo, ColName, ColDue, ColWorked, ColSiBase, ColSpecial, ColDeduct60000, ColumnCount };

    QTableWidget* grid() const { return m_grid; }
    QPushButton* saveButton() const { return m_bbSave; }
    // The row of a worker, -1 when not listed.
    int rowOf(qint64 employeeId) const;

    bool reload();  // reads the workers and their fields again; false (and told) when unreadable
    bool save();    // false when refused (told through the Prompter, nothing stored)

private:
    struct Loaded {
        qint64 employeeId = 0;
        QString name;
        QString due, worked, siBase, special;
        bool deduct60000 = false;
    };

    YearMonth m_month;
    qint64 m_groupId = 0;
    QVector<Loaded> m_loaded;
    QTableWidget* m_grid = nullptr;
    QPushButton* m_bbSave = nullptr;
};

}  // namespace pw
