#pragma once
// TFStyle ("工序录入", side-bar code 20): the styles on the left (TStyle by Seq) and the procedures of the
// current style on the right (TProcedure of that style), with their unit prices.
//
// Controls (objectName): DBGridEh2 (styles), GroupBox1 "款号录入" with DBEdit1 (StyleName), DBEdit2 (OfContract),
// DBEdit3 (TotalQuantity), Button1 "复制另一款的工序", Button2 "导到Excel", Button3 "从Excel导入",
// Button4 "清空工序", DBNavigator1 (procedures) and DBGridEh1 (procedures, footer "总价格" and the sum of
// UnitPrice; the ProName cell's edit button opens the process-library picker TFFindProOnly). The copy button
// chooses the source style in the style picker TFindStyle.
//
// Saving a style: TotalQuantity 0 and Seq 1 when empty, input codes py/pyj/wbj from StyleName; a style
// number is required ("请输入款号"); a duplicate number is warned about after the save; the list is re-read in
// 序号 order and the saved style's procedures listed.
// Saving a procedure: an empty name silently drops the row's changes; the input codes, UnitPrice 0,
// numbering (ProID 0 → its position; a new row → the style's procedure count + 1), StyleID, UnitNumber 1;
// a name the style already has is reported ("…已经存在!") and the save undone (a new row deleted again, a
// changed row given back its previous values).
// Deleting a style asks first and deletes its procedures with it, in one transaction.
//
// Changing a saved procedure's 单价 asks from which month it applies (the working month to start with): the price
// is dated from then on (DatePriceChange), earlier months keep the price they were paid. A month that reaches a
// closed month's piece work asks for the pay column of the working month that takes the difference (补差), or is
// refused. The dated price and the row's save are one transaction: a row that fails to save leaves no dated price
// either. lbPriceHistory under the grid shows the current procedure's dated prices.
//
// The procedure rows' rules are those of SetUpProcedureDataSet, which the command-line import uses too.
// The procedure import window writes through this screen: it appends rows to procedureDataSet() while the
// screen is open and posts them one by one, so they pass the same before-save and after-save steps.
#include <QPointer>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pw {

class DataSet;
class DbGrid;
class DbNavigator;
class TFFindProOnly;
class TFindStyle;
class Savepoint;

class TFStyle : public QWidget {
    Q_OBJECT
public:
    explicit TFStyle(QWidget* parent = nullptr);
    ~TFStyle() override;

    // The most recently opened style screen that is still open (nullptr when none).
    static TFStyle* instance();

    // The procedure list of the current style (closed while a new style is being entered and after a
    // refused style deletion). Rows appended and posted here are procedures of currentStyleId().
    DataSet* procedureDataSet() const { return adoqProcedure; }
    DataSet* styleDataSet() const { return adotStytle; }
    // Key of the style whose procedures are listed; invalid when the list is closed.
    QVariant currentStyleId() const;
    QString currentStyleName() const;

    // Handlers, named after control and event.
    void FormShow();
    void adotStytleAfterScroll();
    void DBGridEh2CellClick();  // a cell of the style grid clicked: that style's procedures loaded
    bool adotStytleBeforeInsert();
    bool adotStytleBeforePost();
    void adotStytleAfterPost();
    bool adotStytleBeforeDelete();
    void DBGridEh1Columns1EditButtons0Click();
    void Button1Click();  // 复制另一款的工序: copy another style's procedures
    void Button2Click();  // 导到Excel: export of the procedures
    void Button3Click();  // 从Excel导入: the procedure import window
    void Button4Click();  // 清空工序: delete the style's procedures
    // Before a changed procedure is saved: its new 单价 dated from the month asked for. false: not saved (a
    // cancelled question or a refusal, which is shown); the row stays in editing.
    bool DatePriceChange(DataSet& ds);
    // After the row's save: the dated price kept with it (or, the save failed, taken back with it).
    void EndPriceChange(bool saved);

    // The picker the ProName edit button uses: the long-lived one when it exists.
    TFFindProOnly* libraryPicker();
    // The picker the copy button chooses the source style with: the long-lived one when it exists.
    TFindStyle* stylePicker();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Reloads the procedures of the current style (when it has a key); closes the list otherwise.
    void loadProcedures();
    void leaveProcedureEditing();
    void showPriceHistory();
    QVariant styleKey() const;

    DataSet* adotStytle = nullptr;
    DataSet* adoqProcedure = nullptr;
    DbGrid* DBGridEh2 = nullptr;
    DbGrid* DBGridEh1 = nullptr;
    DbNavigator* DBNavigator1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* DBEdit1 = nullptr;
    QLineEdit* DBEdit2 = nullptr;
    QLineEdit* DBEdit3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;

    QLabel* lbPriceHistory = nullptr;
    QVariant priceBeforeEdit_;  // the stored 单价 of the procedure being edited
    // The transaction of a dated price until the row is saved, the 单价 typed and what to tell once it holds.
    std::unique_ptr<Savepoint> priceTx_;
    QVariant priceTyped_;
    QString priceNotes_;
    QVariant listedStyleId_;  // the style whose procedures adoqProcedure holds
    QVariant seqBeforeEdit_;  // the style's 序号 when its editing began
    bool seqChanged_ = false;
    QPointer<TFFindProOnly> ownPicker_;
    QPointer<TFindStyle> ownStylePicker_;
    bool shown_ = false;
};

}  // namespace pw
