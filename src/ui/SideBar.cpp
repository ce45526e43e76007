/*
 * Shows groups of icon items in a tool box and turns clicks and key presses on them into signals.
 * addGroup() appends each list to both box_ and lists_, so one index serves for the page and its
 * list. The code of an item travels as text under CodeRole. Mouse clicks, keys caught by
 * eventFilter() and triggerItem() all end in trigger(), which reads that text and emits. fitGrid()
 * recomputes the cells from the list's width and iconSize_ whenever either changes.
 */
#include "ui/SideBar.h"

#include <QStyle>

#include <QKeyEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QToolBox>
#include <QVBoxLayout>

namespace pw {

namespace {
// A role of its own above Qt::UserRole, so the code cannot collide with the caption, icon or
// tooltip roles.
constexpr int CodeRole = Qt::UserRole + 1;
}

SideBar::SideBar(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    box_ = new QToolBox(this);
    box_->setObjectName(QStringLiteral("groups"));
    layout->addWidget(box_);
}

int SideBar::addGroup(const QString& caption)
{
    auto* list = new QListWidget(box_);
    // The size is taken before the append, so the first list is "group0" and the name matches the
    // returned index.
    list->setObjectName(QStringLiteral("group%1").arg(lists_.size()));
    // Icon mode by itself flows left to right, wraps and lets items be dragged; the next settings
    // make it one fixed column.
    list->setViewMode(QListView::IconMode);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(false);
    list->setMovement(QListView::Static);
    list->setResizeMode(QListView::Adjust);
    list->setIconSize(QSize(iconSize_, iconSize_));
    list->setSpacing(6);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Background from RGB(34,116,176) to black, left to right; white captions.
    list->setStyleSheet(QStringLiteral(
        "QListWidget { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 rgb(34,116,176), stop:1 black);"
        " color: white; }"));
    // The list gets its resizes and keys itself, so the bar must filter them to refit cells and
    // catch Enter or Space.
    list->installEventFilter(this);
    connect(list, &QListWidget::itemClicked, this, &SideBar::trigger);
    lists_ << list;
    box_->addItem(list, caption);
    fitGrid(list);
    return lists_.size() - 1;
}

// The number is stored as decimal text, which trigger() parses back, so such an item emits both
// signals.
int SideBar::addItem(int group, const QString& caption, int code, const QIcon& icon)
{
    return addItem(group, caption, QString::number(code), icon);
}

// Returns the item's row in its list, or -1 for a group that does not exist.
int SideBar::addItem(int group, const QString& caption, const QString& codeText, const QIcon& icon)
{
    if (group < 0 || group >= lists_.size())
        return -1;
    QListWidget* list = lists_[group];
    auto* item = new QListWidgetItem(icon, caption);
    item->setData(CodeRole, codeText);
    item->setTextAlignment(Qt::AlignHCenter);
    item->setToolTip(caption);
    list->addItem(item);
    return list->count() - 1;
}

int SideBar::groupCount() const
{
    return lists_.size();
}

QString SideBar::groupCaption(int group) const
{
    return box_->itemText(group);
}

int SideBar::itemCount(int group) const
{
    return group >= 0 && group < lists_.size() ? lists_[group]->count() : 0;
}

QString SideBar::itemCaption(int group, int item) const
{
    // item() gives null for a row out of range, so a bad group and a bad row both end as an empty
    // string.
    QListWidgetItem* it = group >= 0 && group < lists_.size() ? lists_[group]->item(item) : nullptr;
    return it ? it->text() : QString();
}

QString SideBar::itemCodeText(int group, int item) const
{
    QListWidgetItem* it = group >= 0 && group < lists_.size() ? lists_[group]->item(item) : nullptr;
    return it ? it->data(CodeRole).toString() : QString();
}

int SideBar::currentGroup() const
{
    return box_->currentIndex();
}

void SideBar::setCurrentGroup(int group)
{
    box_->setCurrentIndex(group);
}

QListWidget* SideBar::groupList(int group) const
{
    return group >= 0 && group < lists_.size() ? lists_[group] : nullptr;
}

void SideBar::setIconSize(int pixels)
{
    // Stored first, because fitWidth() and fitGrid() both read it.
    iconSize_ = pixels;
    fitWidth();
    for (QListWidget* l : lists_) {
        l->setIconSize(QSize(pixels, pixels));
        fitGrid(l);
    }
}

// The bar is never narrower than its longest caption ("员工产品工钱统计" whole, not "员工产品工…"), with the
// cell's spacing and room for a vertical scroll bar.
void SideBar::fitWidth()
{
    int widest = iconSize_;
    int chrome = 0;
    for (QListWidget* l : lists_) {
        for (int i = 0; i < l->count(); ++i)
            widest = qMax(widest, l->fontMetrics().horizontalAdvance(l->item(i)->text()));
        // With spacing 6, no frame and a 16-pixel scroll bar this is 12 + 0 + 16 + 12 = 40, so a
        // 120-pixel caption asks for 160.
        chrome = qMax(chrome, 2 * l->spacing() + 2 * l->frameWidth()
                                  + l->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, l) + 12);
    }
    // The old minimum takes part, so the bar can grow here but not shrink.
    setMinimumWidth(qMax(minimumWidth(), widest + chrome));
}

// Icon mode sizes its cells from the items alone, which leaves narrow slivers in a narrow bar: one cell per
// row as wide as the list, tall enough for the icon and two lines of caption.
void SideBar::fitGrid(QListWidget* list)
{
    // From the list's own size: at its resize the viewport inside has not been resized yet.
    int inner = list->contentsRect().width();
    if (list->verticalScrollBar()->isVisible())
        inner -= list->verticalScrollBar()->width();
    // The floor keeps room for the icon in a very narrow list. With 32-pixel icons and 200 inside,
    // max(40, 188) gives 188.
    const int width = qMax(iconSize_ + 8, inner - 2 * list->spacing());
    const int height = iconSize_ + 2 * list->fontMetrics().height() + 6;
    list->setGridSize(QSize(width, height));
}

void SideBar::triggerItem(int group, int item)
{
    if (QListWidget* l = groupList(group))
        if (QListWidgetItem* it = l->item(item)) {
            l->setCurrentItem(it);
            trigger(it);
        }
}

void SideBar::trigger(QListWidgetItem* item)
{
    if (!item)
        return;
    // Copied out before emitting, so the item is not touched again after a slot has run.
    const QString code = item->data(CodeRole).toString();
    Q_EMIT itemTriggered(code);
    bool ok = false;
    // " 12 " emits the untrimmed text and then 12; "12a" or a number too large for int emits the
    // text alone.
    const int n = code.trimmed().toInt(&ok);
    if (ok)
        Q_EMIT itemClicked(n);
}

bool SideBar::eventFilter(QObject* watched, QEvent* event)
{
    // A resize is not consumed, so the list still handles it afterwards.
    if (event->type() == QEvent::Resize) {
        if (auto* list = qobject_cast<QListWidget*>(watched))
            fitGrid(list);
    }
    if (event->type() == QEvent::KeyPress) {
        auto* list = qobject_cast<QListWidget*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (list && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            trigger(list->currentItem());
            // Consumed even without a current item, so the list does not also act on the key.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace pw
