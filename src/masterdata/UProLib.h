#pragma once
// Process-name library (工序名称录入): standard process names with a default colour, unit price and number of
// parts, which the procedure lists of the styles copy from. Before every save: a name is required, an empty
// price becomes 0, an empty or zero number of parts becomes 1, and the four input codes are worked out from
// the name again (codes typed by hand never survive a save).
#include <QPointer>
#include <QWidget>

class QSplitter;
class QTabWidget;

namespace pw {
class DataSet;
class DbGrid;
class RecordInspector;

class TFProLib : public QWidget {
    Q_OBJECT
public:
    explicit TFProLib(QWidget* parent = nullptr);
    ~TFProLib() override;

    // The newest open library window (nullptr when none is open).
    static TFProLib* instance();

    pw::DataSet* adotProLib() const { return m_adotProLib; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    pw::RecordInspector* dxDBInspector1() const { return m_dxDBInspector1; }

private:
    void FormCreate();
    void swDBGrid1Enter();  // the grid entered: its data set on the tool bar
    bool adotProLibBeforePost(pw::DataSet& ds);
    void adotProLibAfterPost(pw::DataSet& ds);
    void setUpFields();

    pw::DataSet* m_adotProLib = nullptr;
    QTabWidget* m_tabs = nullptr;
    QSplitter* m_splitter = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    pw::RecordInspector* m_dxDBInspector1 = nullptr;

    static QPointer<TFProLib> s_instance;
};

}  // namespace pw
