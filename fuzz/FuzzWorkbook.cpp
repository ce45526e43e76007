// The workbook reader on raw file bytes: .xls (compound file) or .xlsx (zip), told apart by content as the
// imports do. Every sheet is read both as cells and as the import's table.
#include "FuzzReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwfuzz::quietQt();
    const std::string& path = pwfuzz::scratchPath(".book");
    if (!pwfuzz::writeFile(path, data, size))
        return 0;
    pwfuzz::readWholeWorkbook(path);
    return 0;
}
