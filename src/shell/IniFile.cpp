/*
 * Turns the bytes of a small settings file into text and collects one section's keys in a hash.
 * Reading a file runs through decoding and then parsing; a file that cannot be opened gives an
 * empty section, so lookups return the caller's default. Keys are trimmed and lower-cased both
 * when stored and when looked up, and the two must stay alike.
 */
#include "shell/IniFile.h"

#include <QFile>
#include <QStringDecoder>

namespace pw {

QString DecodeIniText(const QByteArray& bytes)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    if (bytes.startsWith(bom))
        return QString::fromUtf8(bytes.mid(bom.size()));

    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;

    // Valid only where Qt's build knows this codec; otherwise the last line puts replacement
    // characters for the bad bytes.
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) {
        text = gbk(bytes);
        return text;
    }
    return QString::fromUtf8(bytes);
}

IniSection IniSection::read(const QString& filePath, const QString& section)
{
    QFile f(filePath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Display settings are a few lines; a huge file is not ours and is not read whole.
    const QByteArray bytes = f.read(1 << 20);
    return parse(DecodeIniText(bytes), section);
}

IniSection IniSection::parse(const QString& text, const QString& section)
{
    IniSection result;
    const QString wanted = section.trimmed().toLower();
    bool inSection = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const int close = line.indexOf(QLatin1Char(']'));
            // "[ RightInfo ]" gives "rightinfo"; without a ']' the rest of the line is the name.
            const QString name = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed().toLower();
            // Another header ends the section; a repeated one reopens it and adds its new keys.
            inSection = (name == wanted);
            continue;
        }
        if (!inSection)
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        // Only the first '=' splits: "a=b=c" gives "a" and "b=c".
        QString value = line.mid(eq + 1).trimmed();
        // The length test keeps a lone quote as it is. Blanks inside the quotes survive, since
        // trimming came before.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (!key.isEmpty() && !result.m_values.contains(key))
            result.m_values.insert(key, value);
    }
    return result;
}

bool IniSection::contains(const QString& key) const
{
    return m_values.contains(key.trimmed().toLower());
}

QString IniSection::value(const QString& key, const QString& defaultValue) const
{
    return m_values.value(key.trimmed().toLower(), defaultValue);
}

}  // namespace pw
