/*
 * Builds one labelled editor per shown field and carries values both ways between the editors and
 * the current record. The data set's signals lead to refreshValues(), which fills the boxes.
 * Typing leads to onTextEdited(), which stores a text that parses at once and marks any other as
 * invalid, to be judged when the box is left or a record command comes. typing_ keeps the box in
 * use out of the refresh its own change sets off, and before_ holds the value a refused text falls
 * back to. fields_ and editors_ match index for index.
 */
#include "ui/RecordInspector.h"

#include "store/DataSet.h"
#include "ui/core/FieldInput.h"
#include "ui/PendingEdits.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QShortcut>

namespace pw {

RecordInspector::RecordInspector(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    body_ = new QWidget;
    grid_ = new QGridLayout(body_);
    grid_->setContentsMargins(4, 4, 4, 4);
    grid_->setHorizontalSpacing(6);
    grid_->setVerticalSpacing(2);
    setWidget(body_);
    connect(qApp, &QApplication::focusChanged, this, &RecordInspector::onFocusChanged);
    for (int key : {int(Qt::Key_F9), int(Qt::Key_F10), int(Qt::Key_F11)}) {
        auto* sc = new QShortcut(QKeySequence(key), this);
        // The keys act only while the focus is inside this inspector, so another one in the same
        // window can use the same keys.
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        connect(sc, &QShortcut::activated, this, [this, key] { command(key); });
    }
}

RecordInspector::~RecordInspector()
{
    // The child editors are destroyed after this body, and the focus may still move then; the slot
    // must not run on a half-destroyed inspector.
    disconnect(qApp, nullptr, this, nullptr);
    registerPendingEdits(this, nullptr, {});
}

void RecordInspector::setDataSet(DataSet* dataSet)
{
    // Also drops the lambdas connected below, since this is their context object; otherwise the
    // former data set would go on refreshing the boxes.
    if (dataSet_)
        disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet) {
        connect(dataSet, &DataSet::reset, this, &RecordInspector::rebuild);
        connect(dataSet, &DataSet::currentChanged, this, &RecordInspector::refreshValues);
        connect(dataSet, &DataSet::stateChanged, this, &RecordInspector::refreshValues);
        connect(dataSet, &DataSet::rowRemoved, this, &RecordInspector::refreshValues);
        connect(dataSet, &DataSet::rowInserted, this, &RecordInspector::refreshValues);
        // Rows count from 0 and recNo() from 1: a change in row 4 concerns the boxes while recNo()
        // is 5.
        connect(dataSet, &DataSet::recordChanged, this, [this](int row) {
            if (dataSet_ && row == dataSet_->recNo() - 1)
                refreshValues();
        });
        // Only the QObject part of the data set is left at this point, so its fields must not be
        // read. With dataSet_ null, rebuild() leaves an empty form.
        connect(dataSet, &QObject::destroyed, this, [this] {
            dataSet_ = nullptr;
            rebuild();
        });
    }
    // Replaces the entry made for the former data set, or removes it when dataSet is nullptr.
    registerPendingEdits(this, dataSet, [this] { return commitPendingText(); });
    rebuild();
}

DataSet* RecordInspector::dataSet() const
{
    return dataSet_.data();
}

void RecordInspector::setFieldNames(const QStringList& fieldNames)
{
    wanted_ = fieldNames;
    rebuild();
}

QStringList RecordInspector::shownFields() const
{
    return fields_;
}

// Ignores case, and gives nullptr for a field that is not shown.
QWidget* RecordInspector::editor(const QString& fieldName) const
{
    for (int i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(fieldName, Qt::CaseInsensitive) == 0)
            return editors_[i];
    return nullptr;
}

bool RecordInspector::isEditable(const QString& fieldName) const
{
    // An empty list is editable too: typing starts its first record, as F9 would, instead of dropping the text.
    if (!dataSet_ || !dataSet_->isActive() || dataSet_->isReadOnly())
        return false;
    const Field* f = dataSet_->findField(fieldName);
    return f && !f->readOnly && f->kind == Field::Kind::Data;
}

// Makes the rows anew from wanted_, or from the visible fields when it is empty. A field named in
// wanted_ is shown even if it is not visible; a name the data set does not know is dropped.
void RecordInspector::rebuild()
{
    for (QWidget* w : body_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    editors_.clear();
    fields_.clear();
    if (dataSet_) {
        const QStringList names = wanted_.isEmpty() ? dataSet_->fieldNames() : wanted_;
        for (const QString& name : names) {
            const Field* f = dataSet_->findField(name);
            if (!f || (wanted_.isEmpty() && !f->visible))
                continue;
            fields_ << f->name;
        }
    }
    for (int i = 0; i < fields_.size(); ++i) {
        const QString name = fields_[i];
        const Field& f = dataSet_->field(name);
        auto* label = new QLabel(f.label.isEmpty() ? f.name : f.label, body_);
        label->setObjectName(QStringLiteral("label_") + name);
        QWidget* ed = nullptr;
        if (f.type == QMetaType::Bool) {
            auto* cb = new QCheckBox(body_);
            // clicked comes from the user only, not from the setChecked() in refreshValues(), so
            // showing a value is not taken for an edit. The same holds for textEdited and
            // setText() below.
            connect(cb, &QCheckBox::clicked, this, [this, name](bool on) { onToggled(name, on); });
            ed = cb;
        } else {
            auto* le = new QLineEdit(body_);
            if (isNumericType(f.type))
                le->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            connect(le, &QLineEdit::textEdited, this, [this, name](const QString& t) { onTextEdited(name, t); });
            connect(le, &QLineEdit::editingFinished, this, [this, name] { onEditingFinished(name); });
            connect(le, &QLineEdit::returnPressed, this, [this, name] { onReturnPressed(name); });
            ed = le;
        }
        ed->setObjectName(name);
        label->setBuddy(ed);
        grid_->addWidget(label, i, 0);
        grid_->addWidget(ed, i, 1);
        editors_ << ed;
    }
    grid_->setRowStretch(fields_.size(), 1);
    grid_->setColumnStretch(1, 1);
    refreshValues();
}

void RecordInspector::refreshValues()
{
    // With no record the boxes are blank, but they may still be editable.
    const bool active = dataSet_ && dataSet_->isActive() && !dataSet_->isEmpty();
    for (int i = 0; i < fields_.size(); ++i) {
        QWidget* ed = editors_[i];
        // Writing here would replace the text being typed with the record's form of it and move
        // the cursor.
        if (ed == typing_)
            continue;
        before_.remove(ed);  // shown from the record again: whatever was typed into it is over
        const QString& name = fields_[i];
        const bool editable = isEditable(name);
        const Field* f = dataSet_ ? dataSet_->findField(name) : nullptr;
        const QVariant v = (active && f) ? dataSet_->value(name) : QVariant();
        if (auto* cb = qobject_cast<QCheckBox*>(ed)) {
            cb->setChecked(v.toBool());
            cb->setEnabled(editable);
        } else if (auto* le = qobject_cast<QLineEdit*>(ed)) {
            QString text;
            // An editable box gets the editing form, because its whole text is parsed again at the
            // next keystroke; a read-only one gets the display text.
            if (active && f)
                text = editable ? fieldEditText(*f, v) : dataSet_->displayText(name);
            // Setting an equal text would still move the cursor and drop the selection.
            if (le->text() != text)
                le->setText(text);
            le->setReadOnly(!editable);
            le->setProperty("invalid", false);
        }
    }
}

// Runs at every keystroke. In a number field, typing "-5" marks the box invalid at "-", then
// clears the mark and stores -5.
void RecordInspector::onTextEdited(const QString& fieldName, const QString& text)
{
    if (!isEditable(fieldName))
        return;
    const ParsedInput in = parseFieldInput(dataSet_->field(fieldName), text);
    QWidget* ed = editor(fieldName);
    // Taken at the first keystroke only, before the record changes. With 7 stored and 12 typed
    // over it, the record passes through 1, but before_ still holds 7.
    if (!before_.contains(ed))
        before_.insert(ed, dataSet_->value(fieldName));
    ed->setProperty("invalid", !in.ok);
    if (!in.ok) {
        // Partial input ("-", "1e"): start editing now, judge the text when the editor is left. The box keeps
        // what was typed meanwhile: shown again from the record, ",5" went on as "1.5" + "5" = 1.55.
        if (dataSet_->state() == DataSet::State::Browse) {
            QScopedValueRollback<QWidget*> guard(typing_, ed);
            if (!dataSet_->edit()) {
                // Cleared by hand so that the refresh resets this box too; the guard would do it
                // only after the refresh.
                typing_ = nullptr;
                refreshValues();
            }
        }
        return;
    }
    QScopedValueRollback<QWidget*> guard(typing_, ed);
    if (!dataSet_->setValue(fieldName, in.value)) {
        typing_ = nullptr;
        if (!dataSet_->lastError().isEmpty())
            Prompter::instance().message(dataSet_->lastError(), {}, Prompter::Icon::Critical);
        refreshValues();
    }
}

// Ends the typing in one box, whether it was left, Enter was pressed or commitPendingText()
// called. Without the invalid mark there is nothing to store, since the value went into the record
// while it was typed.
void RecordInspector::onEditingFinished(const QString& fieldName)
{
    QWidget* ed = editor(fieldName);
    const bool typed = before_.contains(ed);
    // take() also gives an empty QVariant when nothing was kept, so typed is read first to tell
    // the two apart.
    const QVariant before = before_.take(ed);
    if (!ed || !ed->property("invalid").toBool() || !dataSet_)
        return;
    // Only onTextEdited() sets the mark to true, so the box is a line edit.
    auto* le = qobject_cast<QLineEdit*>(ed);
    const ParsedInput in = parseFieldInput(dataSet_->field(fieldName), le->text());
    // Cleared before the message, so that one text is not reported twice: Enter can end the edit
    // both by moving the focus and by the key itself.
    ed->setProperty("invalid", false);
    if (!in.ok) {
        Prompter::instance().message(in.error, {}, Prompter::Icon::Warning);
        // Back to the value before the typing; the record stays in editing.
        if (typed && dataSet_->state() != DataSet::State::Browse)
            dataSet_->setValue(fieldName, before);
        refreshValues();
    }
}

void RecordInspector::onReturnPressed(const QString& fieldName)
{
    // Enter goes to the next field; on the last one it saves the record, as the navigator's save does.
    const int i = int(fields_.indexOf(fieldName));
    // Passes over disabled check boxes and read-only lines. If only such editors follow, this
    // field counts as the last one and Enter saves.
    for (int next = i + 1; next < editors_.size(); ++next)
        if (editors_[next]->isEnabled()
            && !(qobject_cast<QLineEdit*>(editors_[next]) && qobject_cast<QLineEdit*>(editors_[next])->isReadOnly())) {
            editors_[next]->setFocus(Qt::TabFocusReason);
            return;
        }
    if (!dataSet_ || !dataSet_->isActive() || dataSet_->state() == DataSet::State::Browse)
        return;
    // returnPressed comes before editingFinished, so a bad text is still unjudged here and must
    // stop the save.
    if (!commitPendingText())
        return;
    if (!dataSet_->checkBrowseMode() && !dataSet_->lastError().isEmpty())
        Prompter::instance().message(dataSet_->lastError(), {}, Prompter::Icon::Critical);
}

// Judges every marked box, each with its own message. The result is false even though the former
// value is back by then, so the caller's command stops and the clerk can look at the record first.
bool RecordInspector::commitPendingText()
{
    bool ok = true;
    for (int i = 0; i < fields_.size(); ++i)
        if (editors_[i]->property("invalid").toBool()) {
            onEditingFinished(fields_[i]);
            ok = false;
        }
    return ok;
}

void RecordInspector::onToggled(const QString& fieldName, bool on)
{
    // The click has already flipped the box; the refresh sets it back to the record's value.
    if (!isEditable(fieldName)) {
        refreshValues();
        return;
    }
    QScopedValueRollback<QWidget*> guard(typing_, editor(fieldName));
    if (!dataSet_->setValue(fieldName, on)) {
        typing_ = nullptr;
        refreshValues();
    }
}

void RecordInspector::command(int key)
{
    if (!dataSet_ || !dataSet_->isActive() || dataSet_->isReadOnly())
        return;
    // Asks all editors registered for this data set, not just this inspector; one refusal drops
    // the key.
    if (!commitPendingEdits(dataSet_))
        return;
    bool ok = true;
    // F9 settles an open edit first and appends only if that succeeded. F10 counts as done when
    // the record is already being edited.
    if (key == Qt::Key_F9)
        ok = dataSet_->checkBrowseMode() && dataSet_->append();
    else if (key == Qt::Key_F10)
        ok = dataSet_->state() != DataSet::State::Browse || dataSet_->edit();
    else if (key == Qt::Key_F11)
        ok = dataSet_->checkBrowseMode();
    // dataSet_ is tested again because handlers run by the command may have detached or destroyed
    // the data set.
    if (!ok && dataSet_ && !dataSet_->lastError().isEmpty())
        Prompter::instance().message(dataSet_->lastError(), {}, Prompter::Icon::Critical);
}

bool RecordInspector::isInside(QWidget* w) const
{
    for (; w; w = w->parentWidget())
        if (w == this)
            return true;
    return false;
}

// Moving between two editors is silent. A null old widget counts as outside, so focus coming from
// nowhere is reported.
void RecordInspector::onFocusChanged(QWidget* old, QWidget* now)
{
    if (isInside(now) && !isInside(old))
        Q_EMIT entered();
}

}  // namespace pw
