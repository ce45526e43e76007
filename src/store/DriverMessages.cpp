/*
 * Drops database driver messages of debug, info and warning level inside Qt's message handler, and
 * hands everything else to the handler installed before it, or to stderr when there was none.
 */
#include "store/DriverMessages.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>

namespace pw {

namespace {

QtMessageHandler previous = nullptr;

bool fromDriver(const QMessageLogContext& context, const QString& text)
{
    // Six characters are compared, so subcategories such as "qt.sql.sqlite" match too.
    if (context.category && qstrncmp(context.category, "qt.sql", 6) == 0)
        return true;
    for (const char* prefix : {"QSqlQuery::", "QSqlDatabase", "QSqlResult", "QSqlDriver", "QPSQL", "QSQLITE",
                               "Unable to free statement", "QSqlError("})
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

void filter(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if ((type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) && fromDriver(context, text))
        return;
    if (previous)
        previous(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

void KeepDriverMessagesQuiet()
{
    if (qEnvironmentVariableIntValue("PW_SQL_MESSAGES") != 0)
        return;
    QtMessageHandler before = qInstallMessageHandler(filter);
    // On a second call Qt hands back filter itself; keeping that as previous would make filter
    // call itself without end.
    if (before != filter)
        previous = before;
}

}  // namespace pw
