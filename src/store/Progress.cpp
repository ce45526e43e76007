/*
 * Carries step counts from a running job to a redrawn terminal line, or discards them. For a
 * single long SQLite statement the engine's progress callback supplies the counts, and the answer
 * of step() travels back as the callback's result. In the terminal form every write to the stream
 * depends on terminal_, and drawn_ records whether a line is standing that hide() must erase or
 * end() must finish.
 */
#include "store/Progress.h"

#include "store/DataFile.h"

#include <QSqlDatabase>

#include <sqlite3.h>

#include <algorithm>

#include <unistd.h>

namespace pw {

namespace {

class NoProgress : public Progress {
public:
    void begin(const QString&, qint64, bool) override {}
    bool step(qint64) override { return true; }
    bool cancelled() override { return false; }
};

constexpr qint64 kRedrawMs = 100;

}  // namespace

QString CancelledText()
{
    return QStringLiteral("已取消，数据没有改动");
}

QString CancelledFileText(const QString& path)
{
    return QStringLiteral("已取消，没有写出文件 %1").arg(path);
}

Progress& Progress::none()
{
    static NoProgress none;
    return none;
}

StatementProgress::StatementProgress(const QSqlDatabase& db, Progress& progress) : progress_(progress)
{
    handle_ = SqliteHandleOf(db);
    if (handle_)
        sqlite3_progress_handler(handle_, 1000, &StatementProgress::tick, this);
}

StatementProgress::~StatementProgress()
{
    // The engine holds a raw pointer to this object, so the handler must go first. A connection
    // has one handler slot: two of these must not overlap on it.
    if (handle_)
        sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
}

int StatementProgress::tick(void* self)
{
    auto* p = static_cast<StatementProgress*>(self);
    // The third call reports step(3), about 3000 instructions in.
    return p->progress_.step(++p->ticks_) ? 0 : 1;  // non-zero: the engine interrupts the statement
}

TerminalProgress::TerminalProgress(std::FILE* stream, int terminal)
    : stream_(stream), terminal_(terminal >= 0 ? terminal != 0 : (stream && isatty(fileno(stream)) == 1))
{}

TerminalProgress::~TerminalProgress()
{
    end();
}

void TerminalProgress::begin(const QString& text, qint64 total, bool)
{
    if (!terminal_)
        return;
    text_ = text;
    total_ = total;
    begun_.start();
    draw(0);
}

bool TerminalProgress::step(qint64 done)
{
    // An invalid timer, as hide() leaves it, draws at once; the last step draws even within the
    // 100 ms, so the line ends on the full count.
    if (terminal_ && (!sinceDrawn_.isValid() || sinceDrawn_.elapsed() >= kRedrawMs || (total_ > 0 && done >= total_)))
        draw(done);
    return true;
}

void TerminalProgress::draw(qint64 done)
{
    QString line = text_;
    // With 12 done of 10 the percentage is held at 100, not 120.
    if (total_ > 0)
        line += QStringLiteral("  %1/%2 (%3%)").arg(done).arg(total_).arg(std::min<qint64>(100, done * 100 / total_));
    else if (begun_.isValid())
        line += QStringLiteral("  %1 秒").arg(begun_.elapsed() / 1000);
    // Erase what a longer line before left on the terminal.
    std::fprintf(stream_, "\r%s\x1b[K", line.toLocal8Bit().constData());
    std::fflush(stream_);
    drawn_ = true;
    sinceDrawn_.start();
}

void TerminalProgress::hide()
{
    if (terminal_ && drawn_) {
        std::fputs("\r\x1b[K", stream_);
        std::fflush(stream_);
    }
    drawn_ = false;
    sinceDrawn_.invalidate();
}

void TerminalProgress::end()
{
    // Clearing drawn_ below keeps the destructor's end() from writing a second line end.
    if (terminal_ && drawn_) {
        std::fputc('\n', stream_);
        std::fflush(stream_);
    }
    drawn_ = false;
    sinceDrawn_.invalidate();
}

}  // namespace pw
