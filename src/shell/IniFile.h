#pragma once
// A small reader for the display-settings file "Info.ini". The file may be UTF-8 (with or without BOM)
// or GBK as older installations wrote it; QSettings reads neither non-ASCII key reliably.
#include <QByteArray>
#include <QHash>
#include <QString>

namespace pw {

// Decodes the bytes of a text file: UTF-8 when there is a BOM or the bytes are valid UTF-8, else GBK.
// Undecodable bytes become replacement characters; never fails.
QString DecodeIniText(const QByteArray& bytes);

// The keys and values of one section. Section and key names compare without regard to case, values keep
// their text with surrounding blanks (and one pair of surrounding double quotes) removed. Comment lines
// start with ';' or '#'. When a key occurs twice, the first wins.
class IniSection {
public:
    static IniSection read(const QString& filePath, const QString& section);
    static IniSection parse(const QString& text, const QString& section);

    bool contains(const QString& key) const;
    QString value(const QString& key, const QString& defaultValue = {}) const;
    int size() const { return m_values.size(); }

private:
    QHash<QString, QString> m_values;  // key folded to lower case
};

}  // namespace pw
