#pragma once
// The pay-column titles dialog (修改标题): the one row of TTitle in a plain grid, edited through a navigator
// without insert and delete. A new row is refused silently, and so is deleting the row. A sign (columns 31 to
// 60) other than 1, -1 or 0 is refused with a message, the row staying in editing. Only posted changes
// count: a change still being typed when the dialog closes is dropped. Created once at start and reused; its
// data set is made again each time it shows.
#include <QDialog>

class QPushButton;

namespace pw {
class DataSet;
class DbGrid;
class DbNavigator;
}  // namespace pw

class TFTitle : public QDialog {
    Q_OBJECT
public:
    explicit TFTitle(QWidget* parent = nullptr);
    ~TFTitle() override;

    pw::DataSet* ADOTable1() const { return m_ADOTable1; }
    pw::DbGrid* DBGrid1() const { return m_DBGrid1; }
    pw::DbNavigator* DBNavigator1() const { return m_DBNavigator1; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void MakeDataSet();
    void FormShow();
    bool ADOTable1BeforeInsert(pw::DataSet& ds);
    bool ADOTable1BeforePost(pw::DataSet& ds);

    pw::DataSet* m_ADOTable1 = nullptr;
    pw::DbGrid* m_DBGrid1 = nullptr;
    pw::DbNavigator* m_DBNavigator1 = nullptr;
    QPushButton* m_Button1 = nullptr;
};
