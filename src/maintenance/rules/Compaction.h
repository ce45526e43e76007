#pragma once
// Compaction of the data file ("压缩数据库").
//
// The database engine rewrites the file in place (VACUUM) in one transaction of its own, under its lock and its
// journal or log: whatever fails, and whenever the program dies, the data file holds either every row as before
// or the compacted file with every row. There is no second file: nothing is made beside the data file but the
// engine's own journal or log, nothing is renamed, and a data file reached through a link is compacted where it
// lies. The compaction keeps every other program off the file from its lock to its end, so no save of another
// program can fall between; one that has the file open makes it refuse (VACUUM may renumber the rows of tables
// without a key of their own, which that program could still be holding).
#include <QString>
#include <QStringList>
#include <functional>

namespace pw {

class Progress;

// The steps, in the order they run.
enum class CompactionStep {
    CheckDataFile,     // the file is there, is a data file of this program, and no other program has it open
    CloseConnections,  // close the program's connections to the data file
    LockDataFile,      // be the only connection to the data file, and keep every other program off it to the end
    Compact,           // VACUUM: the engine rewrites the file in place
    FoldLog,           // the write-ahead log folded into the file and emptied, so that the file shrinks on disk
};

// Called just before each step with the data file's path. Returning false makes that step fail (tests use it to
// fail each step in turn, or to act from another connection at that moment). Empty: every step runs.
using CompactionStepHook = std::function<bool(CompactionStep step, const QString& dataFilePath)>;

struct CompactionOutcome {
    bool ok = false;
    QString message;  // "处理完毕!" on success; otherwise what went wrong, to be shown as it stands
    CompactionStep failedStep = CompactionStep::CheckDataFile;  // meaningful when !ok and compacted is false
    bool compacted = false;                                     // the compaction was committed
    bool reopened = false;                                      // every connection that was open before is open again
    // Of CheckCompaction: the compaction closes the program's connections for a while (a data file), so whatever
    // reads through them must be gone first; a server's upkeep runs beside them.
    bool closesConnections = true;
};

// Whether the data file can be compacted now, found without closing anything (so that the screen closes the
// other screens only when the compaction can run): the file is there, is a data file of this program, and no
// other program has it open or is writing to it. The file is read through the engine only. On a server: the
// database can be reached and is one of this program.
CompactionOutcome CheckCompaction(const QString& dataFilePath);

// Compacts the data file at dataFilePath in place, after the checks of CheckCompaction.
//
// connectionNames are the program's connections to the data file. Those of them that are open are closed with
// CloseDataFile before the file is locked and reopened with OpenDataFile afterwards, whether the compaction
// succeeded or not. Closing removes the connection: every QSqlQuery, model and data set on it must be gone before
// the call (they stop working otherwise), and the caller gets the connections back through
// QSqlDatabase::database(name).
//
// On failure the data file is left as it was, the connections are reopened and the message names the step that
// failed. progress hears of each step and, while the file is rewritten, of the engine's work; cancelled then, the
// rewrite is rolled back (the data file as it was, the message says so).
CompactionOutcome CompactDataFile(const QString& dataFilePath, const QStringList& connectionNames,
                                  const CompactionStepHook& hook = {}, Progress* progress = nullptr);

}  // namespace pw
