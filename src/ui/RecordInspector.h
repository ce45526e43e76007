#pragma once
// RecordInspector: one labelled editor per visible field of the data set's current record (a line edit
// for text, numbers and dates, a check box for booleans). Typing starts editing and goes into the record
// through DataSet::setValue (on an empty list it starts a new record); the editors follow the current record. Each editor's objectName is its
// field name, each label's "label_" + the field name. F9 adds a record at the end, F10 edits, F11 saves;
// Enter moves to the next field and saves on the last one.
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

class QGridLayout;

namespace pw {

class DataSet;

class RecordInspector : public QScrollArea {
    Q_OBJECT
public:
    explicit RecordInspector(QWidget* parent = nullptr);
    ~RecordInspector() override;

    void setDataSet(DataSet* dataSet);  // nullptr detaches; a destroyed data set detaches itself
    DataSet* dataSet() const;
    // Shows only these fields, in this order (empty: every visible field, in field order).
    void setFieldNames(const QStringList& fieldNames);
    QStringList shownFields() const;
    QWidget* editor(const QString& fieldName) const;
    // Puts text still being typed into the record; false when it was refused (after a message).
    bool commitPendingText();

signals:
    void entered();  // the inspector (one of its editors) got the focus

private:
    void rebuild();
    void refreshValues();
    void onTextEdited(const QString& fieldName, const QString& text);
    void onEditingFinished(const QString& fieldName);
    void onReturnPressed(const QString& fieldName);
    void onToggled(const QString& fieldName, bool on);
    bool isEditable(const QString& fieldName) const;
    void onFocusChanged(QWidget* old, QWidget* now);
    bool isInside(QWidget* w) const;
    void command(int key);

    QPointer<DataSet> dataSet_;
    QStringList wanted_;
    QStringList fields_;
    QWidget* body_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QList<QWidget*> editors_;
    QWidget* typing_ = nullptr;  // editor whose own change is being applied
    // A field's value when typing into its box began: a refused text puts it back, so that the valid part typed on
    // the way ("12" of "12,5") is not what the record keeps.
    QHash<QWidget*, QVariant> before_;
};

}  // namespace pw
