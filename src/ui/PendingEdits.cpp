/*
 * Gathers typed text from editor widgets before a data set is saved or moved, and settles unsaved
 * rows before a screen closes. One program-wide table holds, for each editor, its data set and a
 * commit callback, and commitPendingEdits() runs the callbacks of one data set.
 * SettlePendingRows() calls it for a data set before looking for changes, so that text still in a
 * cell is seen, and asks the clerk one question for all changed rows together.
 */
#include "ui/PendingEdits.h"

#include "store/DataSet.h"
#include "ui/Prompter.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace pw {

namespace {

struct Entry {
    QPointer<DataSet> dataSet;
    std::function<bool()> commit;
};

QHash<QObject*, Entry>& registry()
{
    static QHash<QObject*, Entry> r;
    return r;
}

}  // namespace

void registerPendingEdits(QObject* owner, DataSet* dataSet, std::function<bool()> commit)
{
    auto& r = registry();
    // A further call for a listed owner only replaces its entry; the destroyed handler is not
    // connected again.
    const bool known = r.contains(owner);
    if (!dataSet) {
        r.remove(owner);
        return;
    }
    r.insert(owner, Entry{dataSet, std::move(commit)});
    if (!known)
        QObject::connect(owner, &QObject::destroyed, [owner] { registry().remove(owner); });
}

bool commitPendingEdits(DataSet* dataSet)
{
    if (!dataSet)
        return true;
    bool ok = true;
    // Copy: a commit may register or unregister editors.
    const auto entries = registry();
    // Every matching editor is asked even after one has refused, because commit() stands to the
    // left of ok. An owner that an earlier callback unregistered is skipped.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it->dataSet == dataSet && it->commit && registry().contains(it.key()))
            ok = it->commit() && ok;
    return ok;
}

bool SettlePendingRows(QWidget* screen)
{
    if (!screen)
        return true;
    // Guarded pointers: a data set destroyed while the question is open, or while another one is
    // posted, is skipped below.
    QList<QPointer<DataSet>> pending;
    for (DataSet* ds : screen->findChildren<DataSet*>()) {
        // Text still in a cell editor counts as typed.
        if (!commitPendingEdits(ds))
            return false;
        if (ds->state() == DataSet::State::Browse || ds->state() == DataSet::State::Inactive)
            continue;
        if (ds->isModified())
            pending << ds;
        else
            ds->cancel();  // opened for editing, nothing typed
    }
    if (pending.isEmpty())
        return true;
    Prompter& prompter = Prompter::instance();
    const Prompter::Button answer =
        prompter.ask(QStringLiteral("有输入的记录还没有保存，是否保存？"), screen->windowTitle(),
                     {Prompter::Button::Yes, Prompter::Button::No, Prompter::Button::Cancel}, Prompter::Icon::Question,
                     Prompter::Button::Yes);
    if (answer == Prompter::Button::Cancel)
        return false;
    for (const QPointer<DataSet>& ds : pending) {
        if (!ds || ds->state() == DataSet::State::Browse)
            continue;
        if (answer == Prompter::Button::No) {
            ds->cancel();
            continue;
        }
        // Stops at the first refusal. Of three changed rows with the second refused, the first is
        // already saved and the third is not tried.
        if (!ds->post()) {
            // Refused by its checks (their message was shown) or by the database.
            if (!ds->lastError().isEmpty())
                prompter.message(ds->lastError(), {}, Prompter::Icon::Critical);
            return false;
        }
    }
    return true;
}

}  // namespace pw
