// The reader of "Info.ini": decoding (UTF-8 with or without BOM, else GBK) and the section parser, on the
// file as the main window reads it and on a section named by the input's first line.
#include "FuzzSupport.h"
#include "shell/IniFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwfuzz::quietQt();
    const std::string& path = pwfuzz::scratchPath(".ini");
    if (!pwfuzz::writeFile(path, data, size))
        return 0;
    const pw::IniSection right = pw::IniSection::read(QString::fromStdString(path), QStringLiteral("RightInfo"));
    for (const char* key : {"Caption", "Company", "Tel", "Address"})
        if (right.contains(QLatin1String(key)) && right.value(QLatin1String(key)).isNull())
            std::abort();

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = pw::DecodeIniText(bytes);
    const QString section = text.section(QLatin1Char('\n'), 0, 0);
    const pw::IniSection named = pw::IniSection::parse(text, section);
    if (named.size() < 0)
        std::abort();
    return 0;
}
