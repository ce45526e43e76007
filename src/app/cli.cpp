// piecework-cli: the command-line companion of the program, sharing its data-file code.
//
//   piecework-cli init DATAFILE        a new data file, made as the first run makes it
//   piecework-cli query DATAFILE SQL   one statement on a data file opened exactly as the program opens it
//
// Exit codes: 0 done, 1 refused or failed (message on stderr), 2 wrong usage.
// Commands are rows of the table in main(); a new command is one function and one row.
#include "store/DataFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <cstdio>

namespace {

enum ExitCode { Ok = 0, Failed = 1, Usage = 2 };

void out(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

void err(const QString& text)
{
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
}

// The initial database beside the program; PW_INIDATA names another one (tests).
QString initialDatabase()
{
    const QString env = qEnvironmentVariable("PW_INIDATA");
    if (!env.isEmpty())
        return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(pw::InitialDatabaseName);
}

// NULL as an empty field; numbers in their shortest exact form (Qt's QVariant text of a double).
QString cell(const QVariant& v)
{
    return v.isNull() ? QString() : v.toString();
}

int cmdInit(const QStringList& args)
{
    const QString path = args.at(0);
    if (QFileInfo::exists(path)) {
        err(QStringLiteral("%1 已存在，未作改动\n").arg(path));
        return Failed;
    }
    QString message;
    if (!pw::EnsureDataFile(path, initialDatabase(), &message)) {
        err(message + QLatin1Char('\n'));
        return Failed;
    }
    QString error;
    const bool ok = pw::OpenDataFile(path, pw::MainConnectionName, &error);
    pw::CloseDataFile(pw::MainConnectionName);
    if (!ok) {
        err(error + QLatin1Char('\n'));
        return Failed;
    }
    out(path + QLatin1Char('\n'));
    return Ok;
}

int cmdQuery(const QStringList& args)
{
    QString error;
    if (!pw::OpenDataFile(args.at(0), pw::MainConnectionName, &error)) {
        pw::CloseDataFile(pw::MainConnectionName);
        err(error + QLatin1Char('\n'));
        return Failed;
    }
    int rc = Ok;
    {
        QSqlQuery q(QSqlDatabase::database(pw::MainConnectionName));
        q.setForwardOnly(true);
        if (!q.exec(args.at(1))) {
            const QSqlError e = q.lastError();
            err((e.databaseText().isEmpty() ? e.text() : e.databaseText()) + QLatin1Char('\n'));
            rc = Failed;
        } else if (q.isSelect()) {
            const QSqlRecord rec = q.record();
            QStringList header;
            for (int i = 0; i < rec.count(); ++i)
                header << rec.fieldName(i);
            out(header.join(QLatin1Char('\t')) + QLatin1Char('\n'));
            while (q.next()) {
                QStringList row;
                for (int i = 0; i < rec.count(); ++i)
                    row << cell(q.value(i));
                out(row.join(QLatin1Char('\t')) + QLatin1Char('\n'));
            }
            if (q.lastError().isValid()) {
                const QSqlError e = q.lastError();
                err((e.databaseText().isEmpty() ? e.text() : e.databaseText()) + QLatin1Char('\n'));
                rc = Failed;
            }
        } else {
            out(QString::number(q.numRowsAffected()) + QLatin1Char('\n'));
        }
    }
    pw::CloseDataFile(pw::MainConnectionName);
    return rc;
}

struct Command {
    const char* name;
    int argCount;         // arguments after the command name
    const char* synopsis;
    const char* help;
    int (*run)(const QStringList& args);
};

const Command Commands[] = {
    {"init", 1, "init DATAFILE", "makes a new data file from the initial database, as the first run does", cmdInit},
    {"query", 2, "query DATAFILE SQL",
     "runs one statement; prints a tab-separated header and rows, or the number of rows changed", cmdQuery},
};

int usage()
{
    QString text = QStringLiteral("usage:\n");
    for (const Command& c : Commands)
        text += QStringLiteral("  piecework-cli %1\n      %2\n")
                    .arg(QString::fromUtf8(c.synopsis), QString::fromUtf8(c.help));
    err(text);
    return Usage;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    for (const Command& c : Commands) {
        if (name == QLatin1String(c.name)) {
            if (args.size() != c.argCount)
                return usage();
            return c.run(args);
        }
    }
    return usage();
}
