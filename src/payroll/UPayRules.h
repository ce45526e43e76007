#pragma once
// The pay rules dialog (工资规则), opened from the pay screen: the dated settings (minimum wage, contribution base
// floor and cap, the workers' rates, overtime multiples, the damages' share) with the month each is in force from,
// and the rule of each pay column. "保存设置" stores one setting from the chosen month on, "设为" gives a column its
// rule; a refused value leaves everything stored as it was and says why. What the office sets is its own
// responsibility: the program ships no rate or minimum.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace pw {

class TFPayRules : public QDialog {
    Q_OBJECT
public:
    explicit TFPayRules(QWidget* parent = nullptr);

    QTableWidget* gridSettings() const { return m_gridSettings; }
    QTableWidget* gridColumns() const { return m_gridColumns; }
    QComboBox* settingBox() const { return m_cbSetting; }
    QLineEdit* valueEdit() const { return m_edValue; }
    QLineEdit* yearEdit() const { return m_meYear; }
    QLineEdit* monthEdit() const { return m_edMonth; }
    QPushButton* saveSettingButton() const { return m_bbSaveSetting; }
    QSpinBox* columnBox() const { return m_seColumn; }
    QComboBox* ruleBox() const { return m_cbRule; }
    QPushButton* setRuleButton() const { return m_bbSetRule; }

    void reload();  // reads the settings and rules again

private:
    void bbSaveSettingClick();
    void bbSetRuleClick();

    QTableWidget* m_gridSettings = nullptr;
    QTableWidget* m_gridColumns = nullptr;
    QComboBox* m_cbSetting = nullptr;
    QLineEdit* m_edValue = nullptr;
    QLineEdit* m_meYear = nullptr;
    QLineEdit* m_edMonth = nullptr;
    QPushButton* m_bbSaveSetting = nullptr;
    QSpinBox* m_seColumn = nullptr;
    QComboBox* m_cbRule = nullptr;
    QPushButton* m_bbSetRule = nullptr;
};

}  // namespace pw
