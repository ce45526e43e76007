#!/bin/sh
# Transactions and savepoints are opened only by the store (src/store): its calls take the write lock at once,
# word a busy file for the user and roll back what is not committed. Lists every other source that writes a
# transaction statement or opens a transaction through the driver, and fails when there is one.
src=${1:?usage: transactions-in-store.sh SOURCE_DIR}
if grep -rnIiE --exclude-dir=store \
        -e '"\(?[[:space:]]*(BEGIN|COMMIT|ROLLBACK|SAVEPOINT|RELEASE|END[[:space:]]+TRANSACTION)\b' \
        -e '\.(transaction|rollback)\(\)' \
        "$src"; then
    echo "transaction statements outside src/store: use store/Savepoint.h or store/DataFile.h" >&2
    exit 1
fi
exit 0
