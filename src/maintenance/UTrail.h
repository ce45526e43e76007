#pragma once
// The trail screen (操作记录): the entries of who changed what, looked up by month, worker, style and person,
// exported as a workbook, and checked against their seals. Reads only; the trail is written by the store.
#include <QWidget>

#include "store/Trail.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pw {

class DataSet;
class DbGrid;

class TFTrail : public QWidget {
    Q_OBJECT
public:
    explicit TFTrail(QWidget* parent = nullptr);

    void bbGetClick();     // 查询
    void bbExportClick();  // 导出
    void bbVerifyClick();  // 核对

    // The filter the boxes say; false with a message (shown) when a box holds what is no month or number.
    bool readFilter(TrailFilter* filter) const;
    DataSet* entries() const { return m_adoqTrail; }

private:
    QLineEdit* m_meYear = nullptr;
    QComboBox* m_cbMonth = nullptr;
    QLineEdit* m_eEmployee = nullptr;
    QLineEdit* m_eStyle = nullptr;
    QLineEdit* m_ePerson = nullptr;
    QLabel* m_lCount = nullptr;
    DataSet* m_adoqTrail = nullptr;
    DbGrid* m_DBGridEh1 = nullptr;
};

}  // namespace pw
