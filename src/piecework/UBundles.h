#pragma once
// TFBundles: the bundles screen (扎票). Choose a style, split its planned quantity into bundles of N pieces
// (with a colour and size for the run), see its bundles with how many coupons are counted, delete bundles
// none of whose coupons is counted, and print the ticket sheets of the style or of the chosen bundles
// (preview or PDF) and the employees' badges. The rules are pw_piecework_bundles'; this screen gathers the
// choices and shows the results.
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace pw {

class DataSet;
class DbGrid;

class TFBundles : public QWidget {
    Q_OBJECT
public:
    explicit TFBundles(QWidget* parent = nullptr);
    ~TFBundles() override;

    QComboBox* cbStyle() const { return m_cbStyle; }
    QLabel* lbPlan() const { return m_lbPlan; }
    QSpinBox* sePer() const { return m_sePer; }
    QLineEdit* eQuantity() const { return m_eQuantity; }
    QLineEdit* eColor() const { return m_eColor; }
    QLineEdit* eSize() const { return m_eSize; }
    QPushButton* btnMakeBundles() const { return m_btnMakeBundles; }
    QPushButton* btnDeleteBundles() const { return m_btnDeleteBundles; }
    QPushButton* btnPreviewTickets() const { return m_btnPreviewTickets; }
    QPushButton* btnSaveTickets() const { return m_btnSaveTickets; }
    QPushButton* btnBadges() const { return m_btnBadges; }
    QPushButton* btnSaveBadges() const { return m_btnSaveBadges; }
    DbGrid* DBGridBundles() const { return m_DBGridBundles; }
    DataSet* adoqBundles() const { return m_adoqBundles; }

    // Shows the style with that key as if chosen in the list; false when it is not listed.
    bool chooseStyle(qint64 styleId);
    // The bundle numbers of the rows selected in the grid, in order.
    QList<int> selectedBundleNos() const;

public slots:
    void cbStyleClick();
    void btnMakeBundlesClick();
    void btnDeleteBundlesClick();
    void btnPreviewTicketsClick();
    void btnSaveTicketsClick();
    void btnBadgesClick();
    void btnSaveBadgesClick();

private:
    qint64 currentStyleId() const;
    void reloadBundles();
    void showError(const QString& text);

    QComboBox* m_cbStyle = nullptr;
    QLabel* m_lbPlan = nullptr;
    QSpinBox* m_sePer = nullptr;
    QLineEdit* m_eQuantity = nullptr;
    QLineEdit* m_eColor = nullptr;
    QLineEdit* m_eSize = nullptr;
    QPushButton* m_btnMakeBundles = nullptr;
    QPushButton* m_btnDeleteBundles = nullptr;
    QPushButton* m_btnPreviewTickets = nullptr;
    QPushButton* m_btnSaveTickets = nullptr;
    QPushButton* m_btnBadges = nullptr;
    QPushButton* m_btnSaveBadges = nullptr;
    DbGrid* m_DBGridBundles = nullptr;
    DataSet* m_adoqBundles = nullptr;
};

}  // namespace pw
