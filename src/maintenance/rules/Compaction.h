#pragma once
// Compaction of the data file ("压缩数据库").
//
// The data file is rewritten by VACUUM INTO into "data1.db" beside it, the copy is checked, and only then does
// the copy replace the data file, in one atomic rename. The data file is never deleted first: whatever fails,
// and whenever the program dies, the data file is either the old one or the complete compacted copy.
#include <QString>
#include <QStringList>
#include <functional>

namespace pw {

// The steps, in the order they run.
enum class CompactionStep {
    RemoveLeftover,    // remove a "data1.db" left by an earlier failed compaction
    CloseConnections,  // close the program's connections to the data file
    LockDataFile,      // be the only connection to the data file, and keep every other program off it
    CopyIntoTemporary, // fold the write-ahead log into the data file, VACUUM INTO "data1.db"
    VerifyCopy,        // integrity check, same schema objects, same row counts, same key counters
    ReplaceDataFile,   // flush the copy, rename it over the data file
};

// Called just before each step with the path of the copy. Returning false makes that step fail (tests use it
// to fail each step in turn, or to damage the copy before it is checked). Empty: every step runs.
using CompactionStepHook = std::function<bool(CompactionStep step, const QString& copyPath)>;

struct CompactionOutcome {
    bool ok = false;
    QString message;        // "处理完毕!" on success; otherwise what went wrong, to be shown as it stands
    CompactionStep failedStep = CompactionStep::RemoveLeftover;  // meaningful when !ok and compacted is false
    bool compacted = false; // the data file has been replaced by the compacted copy
    bool reopened = false;  // every connection that was open before is open again
};

// "data1.db" in the folder of the data file.
QString CompactionCopyPath(const QString& dataFilePath);

// Compacts the data file at dataFilePath in place.
//
// connectionNames are the program's connections to the data file. Those of them that are open are closed with
// CloseDataFile before the copy is made and reopened with OpenDataFile afterwards, whether the compaction
// succeeded or not. Closing removes the connection: every QSqlQuery, model and data set on it must be gone before
// the call (they stop working otherwise), and the caller gets the connections back through
// QSqlDatabase::database(name).
//
// On failure the data file is left exactly as it was, "data1.db" is removed, the connections are reopened and
// the message names the step that failed.
CompactionOutcome CompactDataFile(const QString& dataFilePath, const QStringList& connectionNames,
                                  const CompactionStepHook& hook = {});

}  // namespace pw
