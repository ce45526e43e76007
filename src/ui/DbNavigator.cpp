/*
 * Puts ten record commands on tool buttons and keeps them in step with the attached data set. A
 * click or trigger() fires the button's QAction, and that calls run(), which first commits text
 * still in an editor, then carries out the command and shows the error if it fails. The data set's
 * signals lead to updateButtons(), which works out every enabled flag afresh from the current
 * state. Handlers and prompts may destroy the data set while a command runs, so it is held through
 * QPointer and tested again after such calls.
 */
#include "ui/DbNavigator.h"

#include "store/DataSet.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"
#include "ui/UiTexts.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace pw {

namespace {

// Indexed by DbNavigator::Button, so the order must follow the enum. The names become parts of
// object names: First gives the action "navFirst" and the tool button "btnFirst".
const char* const kNames[DbNavigator::ButtonCount] = {"First",  "Prior", "Next", "Last",   "Insert",
                                                      "Delete", "Edit",  "Post", "Cancel", "Refresh"};

// Small drawn icons, so the navigator needs no image files.
QIcon makeIcon(DbNavigator::Button b)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(30, 60, 120);
    p.setPen(QPen(ink, 1.6));
    p.setBrush(ink);
    // x is the left edge of a triangle 5 wide and 10 high. triangle(true, 6) has its tip at x = 6
    // and its base at x = 11, which leaves room for the bar that First draws at x = 4.
    auto triangle = [&](bool left, double x) {
        QPainterPath path;
        if (left) {
            path.moveTo(x + 5, 3);
            path.lineTo(x, 8);
            path.lineTo(x + 5, 13);
        } else {
            path.moveTo(x, 3);
            path.lineTo(x + 5, 8);
            path.lineTo(x, 13);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    switch (b) {
    case DbNavigator::First:
        p.drawLine(QPointF(4, 3), QPointF(4, 13));
        triangle(true, 6);
        break;
    case DbNavigator::Prior:
        triangle(true, 5);
        break;
    case DbNavigator::Next:
        triangle(false, 6);
        break;
    case DbNavigator::Last:
        triangle(false, 5);
        p.drawLine(QPointF(12, 3), QPointF(12, 13));
        break;
    case DbNavigator::Insert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case DbNavigator::Delete:
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case DbNavigator::Edit:
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        p.drawLine(QPointF(3, 13), QPointF(6, 13));
        break;
    case DbNavigator::Post:
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(3, 8), QPointF(7, 12), QPointF(13, 4)}));
        break;
    case DbNavigator::Cancel:
        p.setPen(QPen(QColor(160, 30, 30), 1.8));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case DbNavigator::Refresh:
        p.setBrush(Qt::NoBrush);
        // drawArc() takes sixteenths of a degree, counter-clockwise from three o'clock. The arc
        // runs from 30 to 330 degrees and leaves a gap of 60 degrees on the right, where the short
        // line is drawn.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
        p.drawLine(QPointF(12, 3), QPointF(12, 7));
        break;
    }
    return QIcon(pm);
}

}  // namespace

DbNavigator::DbNavigator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dbNavigator"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < ButtonCount; ++i) {
        const auto b = Button(i);
        auto* a = new QAction(makeIcon(b), hint(b), this);
        a->setObjectName(QStringLiteral("nav") + QLatin1String(kNames[i]));
        a->setToolTip(hint(b));
        a->setStatusTip(hint(b));
        connect(a, &QAction::triggered, this, [this, b] { run(b); });
        auto* tb = new QToolButton(this);
        // The tool button takes its icon, tooltip and enabled state from the action, so
        // updateButtons() has to set the actions alone.
        tb->setDefaultAction(a);
        tb->setAutoRaise(true);
        tb->setObjectName(QStringLiteral("btn") + QLatin1String(kNames[i]));
        // A click leaves the keyboard focus in the cell or input being edited. No focus change
        // ends that edit, which is why run() commits pending text itself.
        tb->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(tb);
        actions_[i] = a;
        buttons_[i] = tb;
    }
    // With no data set yet this disables everything. lastEnabled_ starts as false, so no
    // enabledChanged is sent from here.
    updateButtons();
}

DbNavigator::~DbNavigator() = default;

QString DbNavigator::hint(Button button)
{
    static const char16_t* const hints[ButtonCount] = {u"第一个记录", u"前一个记录", u"下一个记录", u"最后一个记录",
                                                       u"插记录",     u"删除记录",   u"修改记录",   u"记录存盘",
                                                       u"取消修改",   u"刷新"};
    return QString::fromUtf16(hints[button]);
}

void DbNavigator::setDataSet(DataSet* dataSet)
{
    // Connecting a second time to the same data set would run updateButtons() twice for each
    // signal, so only the buttons are refreshed.
    if (dataSet_ == dataSet) {
        updateButtons();
        return;
    }
    // Drops every connection from the old data set to this navigator, the destroyed handler below
    // included, since it was made with this as its context.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet) {
        connect(dataSet, &DataSet::stateChanged, this, &DbNavigator::updateButtons);
        connect(dataSet, &DataSet::currentChanged, this, &DbNavigator::updateButtons);
        connect(dataSet, &DataSet::rowInserted, this, &DbNavigator::updateButtons);
        connect(dataSet, &DataSet::rowRemoved, this, &DbNavigator::updateButtons);
        connect(dataSet, &DataSet::recordChanged, this, &DbNavigator::updateButtons);
        connect(dataSet, &DataSet::reset, this, &DbNavigator::updateButtons);
        // When destroyed is sent the object is no longer a DataSet but a bare QObject. The pointer
        // is cleared first so that updateButtons() does not ask it for its state.
        connect(dataSet, &QObject::destroyed, this, [this] {
            dataSet_ = nullptr;
            updateButtons();
        });
    }
    updateButtons();
}

DataSet* DbNavigator::dataSet() const
{
    return dataSet_.data();
}

QAction* DbNavigator::action(Button button) const
{
    return actions_[button];
}

QToolButton* DbNavigator::button(Button button) const
{
    return buttons_[button];
}

void DbNavigator::setButtonVisible(Button button, bool visible)
{
    // Button and action each have a visibility of their own, so both are set.
    buttons_[button]->setVisible(visible);
    actions_[button]->setVisible(visible);
}

void DbNavigator::setConfirmDelete(bool on)
{
    confirmDelete_ = on;
}

void DbNavigator::updateButtons()
{
    DataSet* ds = dataSet_.data();
    const bool active = ds && ds->isActive();
    const bool editing = active && (ds->state() == DataSet::State::Edit || ds->state() == DataSet::State::Insert);
    const bool canModify = active && !ds->isReadOnly();
    const bool empty = !active || ds->isEmpty();
    // recNo() is compared as a position counted from 1. With 5 records, position 1 allows Next and
    // Last only, position 5 First and Prior only, and position 3 all four.
    const int recNo = active ? ds->recNo() : 0;
    const int count = active ? ds->recordCount() : 0;
    const bool up = active && !empty && recNo > 1;
    const bool down = active && !empty && recNo < count;
    bool on[ButtonCount] = {};
    on[First] = up;
    on[Prior] = up;
    on[Next] = down;
    on[Last] = down;
    // Insert stays enabled while a record is being edited, because run() leaves the editing state
    // before it appends.
    on[Insert] = canModify;
    on[Delete] = canModify && !empty;
    on[Edit] = canModify && !editing && !empty;
    on[Post] = canModify && editing;
    on[Cancel] = canModify && editing;
    on[Refresh] = active;
    for (int i = 0; i < ButtonCount; ++i)
        actions_[i]->setEnabled(on[i]);
    setEnabled(active);
    // Listeners hear only real changes between usable and not usable, although this method runs on
    // every signal of the data set.
    if (active != lastEnabled_) {
        lastEnabled_ = active;
        Q_EMIT enabledChanged(active);
    }
}

void DbNavigator::report()
{
    if (dataSet_ && !dataSet_->lastError().isEmpty())
        Prompter::instance().message(dataSet_->lastError(), {}, Prompter::Icon::Critical);
}

void DbNavigator::trigger(Button button)
{
    // Recomputed first so that the test below goes by the data set's present state. isEnabled() is
    // also false when a parent widget is disabled, and then nothing is triggered.
    updateButtons();
    if (isEnabled() && actions_[button]->isEnabled())
        actions_[button]->trigger();
}

void DbNavigator::run(Button b)
{
    DataSet* ds = dataSet_.data();
    if (!ds || !ds->isActive())
        return;
    // Committing an edit, or the question before a delete, can run code that destroys the data
    // set. ds would then dangle, while guard turns null.
    QPointer<DataSet> guard = ds;
    // Text still in an editor belongs to the record before any command acts on it.
    if (b != Cancel && !commitPendingEdits(ds)) {
        updateButtons();
        return;
    }
    if (!guard)
        return;
    // Gate for moving, inserting and refreshing: when checkBrowseMode() fails, the error is shown
    // and the command's own step is skipped.
    auto leaveEditing = [&]() -> bool {
        if (ds->checkBrowseMode())
            return true;
        report();
        return false;
    };
    switch (b) {
    case First:
        if (leaveEditing())
            ds->first();
        break;
    case Prior:
        if (leaveEditing())
            ds->prior();
        break;
    case Next:
        if (leaveEditing())
            ds->next();
        break;
    case Last:
        if (leaveEditing())
            ds->last();
        break;
    case Insert:
        // New rows go to the end, so that the list reads in the order it was typed.
        if (leaveEditing() && !ds->append())
            report();
        break;
    case Delete:
        // A role that may not delete is told so before it is asked whether to.
        if (ds->state() != DataSet::State::Insert) {
            if (const QString refused = ds->rightRefused(TableRight::Remove); !refused.isEmpty()) {
                Prompter::instance().message(refused, {}, Prompter::Icon::Warning);
                break;
            }
        }
        if (confirmDelete_
            && Prompter::instance().ask(texts::confirmDelete(), texts::warningCaption(),
                                        {Prompter::Button::Yes, Prompter::Button::No}, Prompter::Icon::Warning,
                                        Prompter::Button::No)
                   != Prompter::Button::Yes)
            break;
        // The question box runs its own event loop, so the data set may have gone while it was
        // open.
        if (!guard)
            return;
        // A record still being inserted is dropped by cancelling it, without calling remove(). The
        // state is read after the question, not carried over from before it.
        if (ds->state() == DataSet::State::Insert) {
            ds->cancel();
        } else {
            // Changes to the current record are given up before it is removed.
            if (ds->state() == DataSet::State::Edit)
                ds->cancel();
            if (!ds->remove())
                report();
        }
        break;
    case Edit:
        if (!ds->edit())
            report();
        break;
    case Post:
        if (!ds->post())
            report();
        break;
    case Cancel:
        // Text in an open editor was not committed for this command, as it is to be thrown away
        // with the other changes.
        ds->cancel();
        break;
    case Refresh:
        if (leaveEditing() && !ds->refresh())
            report();
        break;
    }
    if (guard)
        updateButtons();
    // Sent also when the command was refused, failed or was answered with No. The early returns
    // above, such as a failed commit, send nothing.
    Q_EMIT clicked(b);
}

}  // namespace pw
