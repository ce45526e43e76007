#pragma once
// TFCheck: the piece-work verification screen (计件加工校对). Read-only. Choosing a style shows its contract
// number, planned quantity and colour, lists every procedure of the style with the quantity allocated so far
// (0 where nothing is) and, for the procedure row reached, who made how much of it in which month and on
// which day (VEmpProStyle).
#include <QRect>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QTabWidget;
class QToolButton;

namespace pw {

class DataSet;
class DbGrid;

// Searching a style by code or name opens the style picker; the screen asks it through this seam so that it
// needs no picker widget of its own. Returns true with styleId set when a style was accepted.
using CheckStylePicker = std::function<bool(const QRect& editorGlobalRect, qint64& styleId)>;
// Installs the picker the screens use; returns the previous one.
CheckStylePicker SetCheckStylePicker(CheckStylePicker picker);
const CheckStylePicker& CurrentCheckStylePicker();

class TFCheck : public QWidget {
    Q_OBJECT
public:
    explicit TFCheck(QWidget* parent = nullptr);
    ~TFCheck() override;

    QComboBox* DBLookupComboBox1() const { return m_DBLookupComboBox1; }
    QLineEdit* eStyleColor() const { return m_eStyleColor; }
    QLineEdit* eNo() const { return m_eNo; }
    QLineEdit* eCount() const { return m_eCount; }
    DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    DbGrid* DBGridEh2() const { return m_DBGridEh2; }
    QToolButton* bbFindStyle() const { return m_bbFindStyle; }
    DataSet* adoqStyle() const { return m_adoqStyle; }
    DataSet* adoqTask() const { return m_adoqTask; }
    DataSet* adoqEmpProStyle() const { return m_adoqEmpProStyle; }

    // Shows the style with that key as if chosen in the drop-down list; false when no such style is listed.
    bool chooseStyle(qint64 styleId);

public slots:
    void DBLookupComboBox1Click();  // the style in the drop-down list was chosen
    void bbFindStyleClick();        // search a style with the style picker

private:
    void FormCreate();
    void adoqTaskAfterScroll();
    void adoqTaskCalcFields();
    void fillStyleList();

    QTabWidget* m_PageControl1 = nullptr;
    QComboBox* m_DBLookupComboBox1 = nullptr;
    QToolButton* m_bbFindStyle = nullptr;
    QLineEdit* m_eStyleColor = nullptr;
    QLineEdit* m_eNo = nullptr;
    QLineEdit* m_eCount = nullptr;
    DbGrid* m_DBGridEh2 = nullptr;
    DbGrid* m_DBGridEh1 = nullptr;
    DataSet* m_adoqStyle = nullptr;
    DataSet* m_adoqTask = nullptr;
    DataSet* m_adoqEmpProStyle = nullptr;
};

}  // namespace pw
