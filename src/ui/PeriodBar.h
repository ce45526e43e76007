#pragma once
// The year box and month box of the month-based screens, side by side: the year as four digits, the month typed
// or chosen from 01 to 12. Ending the edit of either box (leaving it, or Enter in the month box) pads a month of
// one character ("3" -> "03") and reports it; opening the month's list is not leaving it. A month chosen from the
// list is reported apart: an editable box also "activates" when its edit ends with a text that matches an item,
// and that is typing, not a choice.
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLineEdit;

namespace pw {

class PeriodBar : public QWidget {
    Q_OBJECT
public:
    // yearName and monthName are the boxes' object names (the screens' tests and pickers find them by these).
    PeriodBar(const QString& yearName, const QString& monthName, QWidget* parent = nullptr);

    QLineEdit* yearBox() const { return year_; }
    QComboBox* monthBox() const { return month_; }
    QString yearText() const;
    QString monthText() const;

    // Shows a period, e.g. the stored working period; the month's list opens on the month shown.
    void setPeriod(const QString& year, const QString& month);
    void setMonthText(const QString& month);

Q_SIGNALS:
    void edited(QWidget* box);  // the edit of box ended (the month already padded)
    void monthChosen();         // a month chosen from the list

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finishEdit(QWidget* box);

    QLineEdit* year_;
    QComboBox* month_;
    bool monthEditEnding_ = false;
};

// The chooser the month-based screens start their bars with (工件录入's two pages, the pay screen): "车间:" with a
// workshop list, a space, and "日期：" with the year and month boxes, laid into the bar's row; each label leads to
// its box. The names are the controls' object names.
struct WorkshopAndPeriod {
    QComboBox* workshop;
    PeriodBar* period;
};
WorkshopAndPeriod AddWorkshopAndPeriod(QWidget* bar, QHBoxLayout* row, const char* groupLabelName,
                                       const char* workshopName, const char* dateLabelName, const QString& yearName,
                                       const QString& monthName, int spacing);

}  // namespace pw
