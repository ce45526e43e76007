/*
 * Ties the edit and save events of a procedure data set to the database checks of StyleRules. A
 * save runs in two halves: beforePost completes the row while it is still unsaved, and afterPost
 * looks for a second row of the same name once it is in the table. The handlers share one
 * PendingSave, which carries the kind of save and the old values from the first half to the
 * second.
 */
#include "masterdata/rules/ProcedureRules.h"

#include "masterdata/rules/StoredCodes.h"
#include "masterdata/rules/StyleRules.h"
#include "store/DataSet.h"

#include <QVariantMap>
#include <memory>

namespace pw {

namespace {

// What one save of a procedure carries from before the save to after it.
struct PendingSave {
    bool wasNew = false;  // the row being saved was a new row
    QVariantMap before;   // stored values of the row being edited
};

}  // namespace

void SetUpProcedureDataSet(DataSet& ds, std::function<QVariant()> styleId, RuleMessageSink message)
{
    // Shared ownership, because the handlers copy this pointer and outlive the call that installs
    // them.
    auto pending = std::make_shared<PendingSave>();
    ds.beforeEdit = [pending](DataSet& d) {
        pending->before.clear();
        for (const QString& name : d.fieldNames())
            pending->before.insert(name, d.value(name));
        return true;
    };
    ds.beforePost = [pending, styleId, message](DataSet& d) {
        const QString name = d.value(QStringLiteral("ProName")).toString();
        if (IsEmptyValue(name)) {
            d.cancel();  // a new row disappears, a changed row gets its stored values back
            return false;
        }
        const bool isNew = d.state() == DataSet::State::Insert;
        d.setValue(QStringLiteral("py"), StoredInputCode(name, CodeKind::FullPinyin));
        d.setValue(QStringLiteral("pyj"), StoredInputCode(name, CodeKind::PinyinInitials));
        d.setValue(QStringLiteral("wbj"), StoredInputCode(name, CodeKind::WubiInitials));

        const QVariant style = styleId();
        ProcedureSaveValues v{d.value(QStringLiteral("ProID")), d.value(QStringLiteral("UnitPrice")),
                              d.value(QStringLiteral("UnitNumber"))};
        QString error;
        // v goes in with the typed values and comes back completed. The row is not in the table
        // yet, so a new one is not part of the count taken there.
        if (!PrepareProcedureForSave(d.database(), style, isNew, d.recNo(), v, &error)) {
            if (message)
                message({error, RuleMessage::Severity::Critical});
            return false;
        }
        d.setValue(QStringLiteral("UnitPrice"), v.unitPrice);
        d.setValue(QStringLiteral("ProID"), v.proId);
        d.setValue(QStringLiteral("StyleID"), style);
        d.setValue(QStringLiteral("UnitNumber"), v.unitNumber);
        // afterPost decides by this flag between deleting the row and writing the old values back.
        pending->wasNew = isNew;
        if (isNew)
            pending->before.clear();
        return true;
    };
    ds.afterPost = [pending, styleId, message](DataSet& d) {
        const DuplicateProcedureOutcome out =
            ResolveDuplicateProcedure(d.database(), d.value(QStringLiteral("ProcedureID")), styleId(),
                                      d.value(QStringLiteral("ProName")).toString(), pending->wasNew, pending->before);
        pending->before.clear();
        if (!out.duplicate)
            return;
        if (message)
            message({out.message, RuleMessage::Severity::Warning});
        // The undo changes the table directly, past ds, so ds would otherwise still show the
        // rejected row.
        if (out.undone)
            d.refresh();
    };
}

void ListProcedures(DataSet& ds, const QVariant& styleId)
{
    ds.setTable(QStringLiteral("TProcedure"), QStringLiteral("ProcedureID"), QStringLiteral("StyleID = ?"), {styleId});
}

}  // namespace pw
