/*
 * Joins a year box and a month box and reports two things: that an edit has ended, and that a
 * month was picked from the list. An event filter sees the focus and key events of both boxes
 * before they do. For the month box it delivers the ending event itself, with a flag that mutes
 * the activation the box may emit meanwhile, and then reports through finishEdit().
 * AddWorkshopAndPeriod() places such a bar behind a workshop list.
 */
#include "ui/PeriodBar.h"

#include "store/YearMonth.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace pw {

namespace {

// Whether a focus-out of box leaves it: not when the focus goes to the box's own list, a window of its own whose
// parent is the box.
bool leaves(QWidget* box, QEvent* event)
{
    // A popup belonging to the box took the focus; the edit goes on.
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason)
        return false;
    // Climbs from the widget that has the focus now. parentWidget() also crosses window borders,
    // so a list in its own window still leads to box. Without a focus widget the edit counts as
    // ended.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (w == box)
            return false;
    return true;
}

}  // namespace

PeriodBar::PeriodBar(const QString& yearName, const QString& monthName, QWidget* parent)
    : QWidget(parent), year_(new QLineEdit(this)), month_(new QComboBox(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    year_->setObjectName(yearName);
    // Only digits are accepted, and text() leaves out the unfilled places: "20" typed is read back
    // as "20", without underscores.
    year_->setInputMask(QStringLiteral("9999;_"));
    year_->setMaxLength(4);
    year_->setFixedWidth(year_->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 14);
    month_->setObjectName(monthName);
    month_->setEditable(true);
    // By default an editable box adds a text confirmed with Enter to its list, which would then
    // grow past the twelve months.
    month_->setInsertPolicy(QComboBox::NoInsert);
    for (int m = 1; m <= 12; ++m)
        month_->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    month_->setFixedWidth(month_->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 36);
    layout->addWidget(year_);
    layout->addWidget(month_);

    year_->installEventFilter(this);
    month_->installEventFilter(this);  // key and focus events reach its text through the box
    connect(month_, &QComboBox::activated, this, [this] {
        if (!monthEditEnding_)
            Q_EMIT monthChosen();
    });
}

QString PeriodBar::yearText() const
{
    return year_->text();
}

QString PeriodBar::monthText() const
{
    return month_->currentText();
}

void PeriodBar::setPeriod(const QString& year, const QString& month)
{
    year_->setText(year);
    setMonthText(month);
}

// Selects the matching item first, with signals blocked because this is not a choice, then sets
// the text itself, which also covers a text that matches no item.
void PeriodBar::setMonthText(const QString& month)
{
    const int index = month_->findText(month);
    if (index >= 0 && index != month_->currentIndex()) {
        const QSignalBlocker quiet(month_);
        month_->setCurrentIndex(index);
    }
    month_->setEditText(month);
}

// Pads the month whichever box ended its edit, so a handler of edited() never reads a month that
// still waits for padding.
void PeriodBar::finishEdit(QWidget* box)
{
    const QString padded = PadMonthText(month_->currentText());
    if (padded != month_->currentText())
        setMonthText(padded);
    Q_EMIT edited(box);
}

bool PeriodBar::eventFilter(QObject* watched, QEvent* event)
{
    // While the flag is set, further events for the box pass straight through.
    if (watched == month_ && !monthEditEnding_) {
        const bool focusOut = event->type() == QEvent::FocusOut;
        bool enter = false;
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent*>(event)->key();
            enter = k == Qt::Key_Return || k == Qt::Key_Enter;
        }
        if (focusOut || enter) {
            // The box ends the edit of its text (and may emit an activation) while it handles this event:
            // hand it over here, flagged, and keep it from being delivered a second time.
            monthEditEnding_ = true;
            // Called directly instead of being sent through the application, which would run this
            // filter again.
            static_cast<QObject*>(month_)->event(event);
            monthEditEnding_ = false;
            // Enter ends the edit although the focus stays; a lost focus ends it only when it went
            // outside the box and its list.
            if (enter || leaves(month_, event))
                finishEdit(month_);
            return true;
        }
    } else if (watched == year_ && event->type() == QEvent::FocusOut && leaves(year_, event)) {
        // This runs before the year box handles the event, which goes on to it below.
        finishEdit(year_);
    }
    return QWidget::eventFilter(watched, event);
}

WorkshopAndPeriod AddWorkshopAndPeriod(QWidget* bar, QHBoxLayout* row, const char* groupLabelName,
                                       const char* workshopName, const char* dateLabelName, const QString& yearName,
                                       const QString& monthName, int spacing)
{
    auto* groupLabel = new QLabel(QStringLiteral("车间:"), bar);
    groupLabel->setObjectName(QString::fromLatin1(groupLabelName));
    auto* workshop = new QComboBox(bar);
    workshop->setObjectName(QString::fromLatin1(workshopName));
    groupLabel->setBuddy(workshop);
    auto* dateLabel = new QLabel(QStringLiteral("日期："), bar);
    dateLabel->setObjectName(QString::fromLatin1(dateLabelName));
    auto* period = new PeriodBar(yearName, monthName, bar);
    dateLabel->setBuddy(period->yearBox());
    row->addWidget(groupLabel);
    row->addWidget(workshop);
    row->addSpacing(spacing);
    row->addWidget(dateLabel);
    row->addWidget(period);
    // bar owns all these widgets; the caller gets plain pointers to two of them.
    return {workshop, period};
}

}  // namespace pw
