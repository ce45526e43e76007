#pragma once
// SideBar: groups (one open at a time) of large-icon items; each item carries its code as text. A click,
// or Enter/Space on the current item, emits itemTriggered(codeText) and, when the text is a whole number,
// itemClicked(code). An item may have no caption, icon or code.
#include <QIcon>
#include <QWidget>

class QListWidget;
class QListWidgetItem;
class QToolBox;

namespace pw {

class SideBar : public QWidget {
    Q_OBJECT
public:
    explicit SideBar(QWidget* parent = nullptr);

    int addGroup(const QString& caption);  // index of the new group
    int addItem(int group, const QString& caption, int code, const QIcon& icon = {});
    int addItem(int group, const QString& caption, const QString& codeText, const QIcon& icon = {});

    int groupCount() const;
    QString groupCaption(int group) const;
    int itemCount(int group) const;
    QString itemCaption(int group, int item) const;
    QString itemCodeText(int group, int item) const;
    int currentGroup() const;
    void setCurrentGroup(int group);
    QListWidget* groupList(int group) const;  // objectName "group" + index

    void triggerItem(int group, int item);  // as a click on the item
    void setIconSize(int pixels);

signals:
    void itemTriggered(const QString& codeText);
    void itemClicked(int code);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitGrid(QListWidget* list);
    void fitWidth();
    void trigger(QListWidgetItem* item);

    QToolBox* box_;
    QList<QListWidget*> lists_;
    int iconSize_ = 32;
};

}  // namespace pw
