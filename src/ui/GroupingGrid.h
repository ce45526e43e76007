#pragma once
// GroupingGrid: the rows of a data set as a tree grouped by the columns the user drops on the group panel
// above the headers (several levels, in the order chosen). Every group's line shows its row count and the sums
// of the summary fields (seen also when it is collapsed), and the group ends in a footer line "小计" with them;
// a last line "合计" sums every row. Groups are ordered by value, texts as a Chinese dictionary orders them (by
// pinyin). Clicking a field on the panel ungroups it; dragging it along the panel changes the order. Read-only.
#include "ui/core/DbGridColumn.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class QLabel;
class QTreeView;
class QHBoxLayout;

namespace pw {

class DataSet;
class GroupPanel;
class GroupingModel;

class GroupingGrid : public QWidget {
    Q_OBJECT
public:
    // One line of the whole tree, expanded or not, for writing it to a file.
    struct Line {
        enum class Kind { Group, Data, Footer };
        Kind kind;
        int level;          // 0 = outermost group
        QStringList cells;  // one text per visible column; Group: the caption first, then its sums
    };

    // Column widths are measured on at most this many rows (spread over the list) besides every group's line.
    static constexpr int kWidthSampleRows = 1000;

    explicit GroupingGrid(QWidget* parent = nullptr);
    ~GroupingGrid() override;

    void setDataSet(DataSet* dataSet);
    DataSet* dataSet() const;
    void setColumns(const QVector<DbGridColumn>& columns);
    const QVector<DbGridColumn>& columns() const;
    void setSummaryFields(const QStringList& fieldNames);  // summed in every group footer
    void setBandTitle(const QString& title);               // one band over all headers ("统计")
    void setPanelHint(const QString& hint);                // shown on the empty group panel

    // Groups of the field ordered by the key the function gives a value (people by the program's own reading
    // of their names, not the collator's), equal keys by the value; no function: by the value.
    using OrderKey = std::function<QString(const QVariant&)>;
    void setOrderKey(const QString& fieldName, OrderKey key);

    void setGroupFields(const QStringList& fieldNames);
    QStringList groupFields() const;
    void addGroupField(const QString& fieldName);     // as a header dropped on the panel
    void removeGroupField(const QString& fieldName);  // ungroup
    // Puts the field at the index among the group fields (a chip or a header dropped on the panel there).
    void moveGroupField(const QString& fieldName, int index);

    QTreeView* view() const;
    QString footerText(const QStringList& groupPath) const;  // "单价=…, 数量=…" of a group; path = group values
    QVector<Line> lines() const;                             // header row not included
    QStringList headerTitles() const;                        // titles of the visible columns

    void rebuild();

signals:
    void groupingChanged(const QStringList& groupFields);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GroupPanel;
    friend class GroupingModel;
    QString titleOf(const QString& fieldName) const;
    QString cellText(int row, const DbGridColumn& col) const;
    QString sumText(const DbGridColumn& col, double sum) const;
    void refreshPanel();
    // The lines in order: a data row as its row in the data set, a group's line and a footer with their texts.
    void walkLines(const std::function<void(int row, int level)>& data, const std::function<void(Line&&)>& sums) const;
    void fitColumns();
    QFont boldFont() const;    // a group's line
    QFont italicFont() const;  // a footer

    QPointer<DataSet> dataSet_;
    QVector<DbGridColumn> columns_;
    QVector<int> visible_;  // indexes into columns_
    QStringList summary_;
    QStringList groups_;
    QHash<QString, OrderKey> orderKeys_;  // by the field's name in lower case
    QLabel* band_;
    GroupPanel* panel_;
    QTreeView* tree_;
    GroupingModel* model_;
    QPoint pressPos_;
    int pressSection_ = -1;
    bool rebuildQueued_ = false;
};

}  // namespace pw
