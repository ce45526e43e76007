#include "store/SqlText.h"

#include <sqlite3.h>

namespace pw {

namespace {

// The first place at or after pos that is not a blank, a comment or a semicolon.
qsizetype skipNothing(const QByteArray& s, qsizetype pos)
{
    const qsizetype n = s.size();
    while (pos < n) {
        const char c = s[pos];
        if (c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++pos;
        } else if (c == '-' && pos + 1 < n && s[pos + 1] == '-') {
            const qsizetype end = s.indexOf('\n', pos);
            pos = end < 0 ? n : end + 1;
        } else if (c == '/' && pos + 1 < n && s[pos + 1] == '*') {
            const qsizetype end = s.indexOf("*/", pos + 2);
            pos = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return pos;
}

}  // namespace

QStringList SqlStatements(const QString& text)
{
    const QByteArray s = text.toUtf8();
    QStringList out;
    qsizetype pos = skipNothing(s, 0);
    while (pos < s.size()) {
        // The statement ends at the first ";" after which the database takes it as complete (not inside a
        // string, a quoted name, a comment or a trigger's body).
        qsizetype end = -1;
        for (qsizetype semi = s.indexOf(';', pos); semi >= 0; semi = s.indexOf(';', semi + 1))
            if (sqlite3_complete(s.mid(pos, semi - pos + 1).constData())) {
                end = semi;
                break;
            }
        if (end < 0) {
            out << QString::fromUtf8(s.mid(pos));
            break;
        }
        out << QString::fromUtf8(s.mid(pos, end - pos));
        pos = skipNothing(s, end + 1);
    }
    return out;
}

}  // namespace pw
