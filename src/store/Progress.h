#pragma once
// How a long job (ticket sheets of a whole style, a copy between file and server, a compaction, slips of the whole
// factory, a big export) tells how far it is, and learns that the user wants it stopped. No widgets: the rules call
// it, the screens hand in the dialog form (Prompter::progress), the command line the terminal form below.
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

class QSqlDatabase;
struct sqlite3;

namespace pw {

class Progress {
public:
    virtual ~Progress() = default;
    // A new stage of the job: text says what is being done, total is its number of steps (0: not known).
    // cancellable: stopping now leaves nothing half-done (the job rolls back, or keeps no file), so a cancel
    // button may be offered. A stage that is not cancellable cannot be cancelled.
    virtual void begin(const QString& text, qint64 total, bool cancellable) = 0;
    // done of the stage's total steps are finished. Cheap to call on every step: the forms redraw a few times a
    // second at most. Returns false when the job is to stop (as cancelled()).
    virtual bool step(qint64 done) = 0;
    // The user asked to stop during a cancellable stage (and it stays so to the end of the job).
    virtual bool cancelled() = 0;
    // The job is over (done, failed or stopped): the bar goes away.
    virtual void end() {}

    // Does nothing and is never cancelled: what a job given no progress reports to.
    static Progress& none();
};

// What a cancelled job tells the user: nothing stored was changed; no file was written at path (an earlier file of
// that name is as it was).
QString CancelledText();
QString CancelledFileText(const QString& path);

// The progress of a job given p, or none().
inline Progress& ProgressOf(Progress* p)
{
    return p ? *p : Progress::none();
}

// Ends a job's progress on every way out of the scope that began it.
class ProgressEnd {
public:
    explicit ProgressEnd(Progress& progress) : progress_(progress) {}
    ~ProgressEnd() { progress_.end(); }
    ProgressEnd(const ProgressEnd&) = delete;
    ProgressEnd& operator=(const ProgressEnd&) = delete;

private:
    Progress& progress_;
};

// While it lives, one long statement on a data file's connection (a compaction) reports to progress: a step every
// thousand of the engine's instructions, counting them. When progress is cancelled the engine interrupts the
// statement, which fails and is rolled back whole. Nothing on a server connection.
class StatementProgress {
public:
    StatementProgress(const QSqlDatabase& db, Progress& progress);
    ~StatementProgress();
    StatementProgress(const StatementProgress&) = delete;
    StatementProgress& operator=(const StatementProgress&) = delete;

private:
    static int tick(void* self);

    sqlite3* handle_ = nullptr;
    Progress& progress_;
    qint64 ticks_ = 0;
};

// The command line's form: "text  done/total (percent)" (or, total unknown, the seconds so far) rewritten in place with a carriage return on stderr, at
// most ten times a second, and a line end when the job is over. Only when the stream is a terminal: piped or
// redirected, nothing is written. Never cancelled (an interrupted command leaves its transaction unfinished,
// which the engine rolls back).
class TerminalProgress : public Progress {
public:
    // stream: where to write (stderr); terminal: whether it counts as a terminal, asked of the stream when not given.
    explicit TerminalProgress(std::FILE* stream = stderr, int terminal = -1);
    ~TerminalProgress() override;

    void begin(const QString& text, qint64 total, bool cancellable) override;
    bool step(qint64 done) override;
    bool cancelled() override { return false; }
    void end() override;
    // Takes the line off the terminal, for a line of the command's own; the next step draws it again.
    void hide();

private:
    void draw(qint64 done);

    std::FILE* stream_;
    bool terminal_;
    bool drawn_ = false;
    QString text_;
    qint64 total_ = 0;
    QElapsedTimer sinceDrawn_;
    QElapsedTimer begun_;  // of the stage: an unknown total shows the seconds it has taken
};

}  // namespace pw
