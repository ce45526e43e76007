#pragma once
// One column of a DbGrid: which field it shows and how. Widget-free, so exports and rules can read a
// grid's layout without a widget.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <Qt>
#include <optional>

namespace pw {

struct DbGridColumn {
    enum class Footer { None, Sum, Count, Text };

    QString fieldName;  // field of the grid's DataSet
    QString title;      // caption; empty: the field's label
    int width = 64;     // pixels
    bool visible = true;
    bool readOnly = false;
    QString displayFormat;  // empty: the field's own format
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool hasEditButton = false;  // a button in the cell opens a picker (DbGrid::editButtonClicked)
    QStringList pickList;        // non-empty: the cell is edited with a drop-down of these texts only
    Footer footer = Footer::None;
    QString footerText;    // Footer::Text
    QString footerFormat;  // Footer::Sum: e.g. "0.00"; empty: displayFormat
    Qt::Alignment titleAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor background;          // fixed cell background; invalid: the grid's
    QColor foreground;          // fixed text colour; invalid: the grid's
    std::optional<QFont> font;  // cells and footer of this column; none: the grid's font

    bool operator==(const DbGridColumn&) const = default;
};

}  // namespace pw
