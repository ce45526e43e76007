#pragma once
// The maintenance screen (系统维护): a month's data or whole tables deleted, the office version, the login
// credentials changed, the data file compacted. The work itself is done by maintenance/rules; this screen
// gathers the boxes, asks, and shows the results. It keeps no query or data set of its own, so the shared
// connection can be closed for compaction while it is open.
#include <QWidget>

#include "maintenance/rules/DataDeletion.h"
#include "maintenance/rules/MaintenanceSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace pw {

class TFVindicate : public QWidget {
    Q_OBJECT
public:
    explicit TFVindicate(QWidget* parent = nullptr);
    ~TFVindicate() override;

    // The month the month-bound deletions work on: year box, "-", month box (padded).
    QString deletionYearMonth() const;

    // handlers
    void BitBtn1Click();  // 删除工资信息
    void BitBtn6Click();  // 删除员工
    void BitBtn7Click();  // 删除员工计件
    void BitBtn8Click();  // 删除款号
    void BitBtn9Click();  // 删除工序
    void BitBtn5Click();  // 初始化所有数据
    void BitBtn2Click();  // 存盘 (office version)
    void BitBtn3Click();  // 存盘 (credentials): runs beside the window, see credentialChangeDone
    bool changingCredentials() const { return m_changingCredentials; }
    void BitBtn4Click();  // 压缩数据库
    void cbMonthExit();
    void TabSheet1Show();  // the "系统维护" page shown: its fields read again

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void runDeletion(pw::DeletionScope scope);
    void credentialChangeDone(const pw::CredentialChangeOutcome& outcome);

    QTabWidget* m_PageControl1 = nullptr;
    QWidget* m_TabSheet1 = nullptr;
    QLineEdit* m_meYear = nullptr;
    QComboBox* m_cbMonth = nullptr;
    QRadioButton* m_rb1 = nullptr;
    QRadioButton* m_rb2 = nullptr;
    QLineEdit* m_eUser = nullptr;
    QLineEdit* m_EOldPass = nullptr;
    QLineEdit* m_ENewPass = nullptr;
    QLineEdit* m_EAgainPass = nullptr;
    QPushButton* m_BitBtn3 = nullptr;
    QPushButton* m_BitBtn4 = nullptr;
    bool m_compacting = false;
    bool m_changingCredentials = false;
};

}  // namespace pw
