#pragma once
// Every file the program writes is whole or not there: it is written under a temporary name beside its target,
// every write and the final flush are checked, and only a whole file is given the target's name. An earlier file
// of that name stays as it was until then; a failed or killed write leaves no file at the target.
#include <QIODevice>
#include <QSaveFile>
#include <QString>

namespace pw {

// Commits a file written through QSaveFile when every byte reached it, the final flush included (QSaveFile alone
// keeps a file whose last buffered bytes did not fit on the disk). Otherwise the temporary file is removed and
// *error says why, naming the target.
bool CommitWholeFile(QSaveFile* file, QString* error);

// A device for a writer that does not look at what its writes return (the PDF writer): every write is passed on
// to the file until all of it is taken, and one the file refuses is remembered. Opened for writing on creation.
class CheckedWrites : public QIODevice {
public:
    explicit CheckedWrites(QIODevice* file);
    bool failed() const { return failed_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QIODevice* file_;
    bool failed_ = false;
};

// For a writer that takes a file name (a library writing the file itself): a new empty file with a name of its
// own beside target, for the writer to write. Empty, with *error, when the folder takes no file.
QString TemporaryFileBeside(const QString& target, QString* error);

// Gives a finished temporary file the target's name, replacing an earlier file of that name, once it is synced to
// disk. False with *error, and the temporary file removed, when it cannot.
bool CommitTemporaryFile(const QString& temporary, const QString& target, QString* error);

// As CommitTemporaryFile, but never over an existing file: false, with *error, when target exists (the temporary
// file is kept then, for the caller to remove).
bool GiveTemporaryFileItsName(const QString& temporary, const QString& target, QString* error);

// The user's message for a file that could not be written (the system's reason in words).
QString WriteFailureText(const QString& target, int systemError);

}  // namespace pw
