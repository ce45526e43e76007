#pragma once
// Workshops (车间录入): the rows of TGroup in a one-column grid beside a record inspector.
//
// The screen attaches its rows to the main window only when the inspector gets the focus (the inspector's
// tooltip asks for that click); the grid alone leaves the navigator on the screen attached before.
// A failed save of a workshop reloads the table: the change is discarded and the stored rows show again.
#include <QPointer>
#include <QWidget>

class QTabWidget;

namespace pw {
class DataSet;
class DbGrid;
class RecordInspector;

class TFGroup : public QWidget {
    Q_OBJECT
public:
    explicit TFGroup(QWidget* parent = nullptr);
    ~TFGroup() override;

    // The newest open workshop window (nullptr when none is open).
    static TFGroup* instance();

    pw::DataSet* adotGroup() const { return m_adotGroup; }
    pw::DbGrid* DBGridEh1() const { return m_DBGridEh1; }
    pw::RecordInspector* dxDBInspector1() const { return m_dxDBInspector1; }

private:
    void FormCreate();
    void dxDBInspector1Enter();  // the record panel entered: its data set on the tool bar
    void adotGroupPostError();

    pw::DataSet* m_adotGroup = nullptr;
    QTabWidget* m_tabs = nullptr;
    pw::DbGrid* m_DBGridEh1 = nullptr;
    pw::RecordInspector* m_dxDBInspector1 = nullptr;
    bool m_reloadQueued = false;

    static QPointer<TFGroup> s_instance;
};

}  // namespace pw
