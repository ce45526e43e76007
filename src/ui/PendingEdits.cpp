/*
 * Keeps one commit callback per owner in a process-wide hash and runs those of a given data set on
 * request. An entry whose data set has died matches no request, since its QPointer turns null.
 */
#include "ui/PendingEdits.h"

#include "store/DataSet.h"

#include <QHash>
#include <QPointer>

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
    // The copy may still list an editor that an earlier commit removed, hence the second lookup.
    // Calling commit() before testing ok lets the remaining editors run after a refusal.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it->dataSet == dataSet && it->commit && registry().contains(it.key()))
            ok = it->commit() && ok;
    return ok;
}

}  // namespace pw
