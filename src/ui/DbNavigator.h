#pragma once
// DbNavigator: the ten record buttons (first, prior, next, last, insert, delete, edit, post, cancel,
// refresh) acting on the attached DataSet, each enabled as the data set's state allows. The navigator
// itself is enabled exactly while a data set is attached and open.
#include <QPointer>
#include <QWidget>

class QAction;
class QToolButton;

namespace pw {

class DataSet;

class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = 10;

    explicit DbNavigator(QWidget* parent = nullptr);
    ~DbNavigator() override;

    void setDataSet(DataSet* dataSet);  // nullptr detaches; a destroyed data set detaches itself
    DataSet* dataSet() const;

    QAction* action(Button button) const;  // objectName "nav" + First, Prior, ...; tooltip = hint
    QToolButton* button(Button button) const;
    static QString hint(Button button);  // "第一个记录", …, "刷新"
    void setButtonVisible(Button button, bool visible);
    void setConfirmDelete(bool on);  // delete asks first (default on)

    // Runs a button's command as a click would (nothing when the button is disabled).
    void trigger(Button button);

signals:
    void enabledChanged(bool enabled);  // attached-and-open changed
    void clicked(pw::DbNavigator::Button button);

private:
    void updateButtons();
    void run(Button button);
    void report();

    QPointer<DataSet> dataSet_;
    QAction* actions_[ButtonCount] = {};
    QToolButton* buttons_[ButtonCount] = {};
    bool confirmDelete_ = true;
    bool lastEnabled_ = false;
};

}  // namespace pw
