// The .xlsx reader past the archive: the input is the text of the workbook's parts, separated by NUL bytes
// (XML holds none), in the order of kParts below; the target packs them into a fresh archive, so that the
// fuzzer works on the XML the reader parses rather than on checksums. Parts the input does not reach are
// left out of the archive.
#include "FuzzReader.h"

#include <zip.h>

#include <vector>

namespace {

const char* const kParts[] = {
    "_rels/.rels",   "xl/workbook.xml",          "xl/_rels/workbook.xml.rels", "xl/sharedStrings.xml",
    "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml",
};

bool writeArchive(const std::string& path, const uint8_t* data, size_t size)
{
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip)
        return false;
    size_t start = 0;
    for (const char* name : kParts) {
        if (start > size)
            break;
        size_t end = start;
        while (end < size && data[end] != 0)
            ++end;
        zip_source_t* src = zip_source_buffer(zip, data + start, end - start, 0);
        const zip_int64_t index = src ? zip_file_add(zip, name, src, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            if (src)
                zip_source_free(src);
            zip_discard(zip);
            return false;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
        start = end + 1;
    }
    return zip_close(zip) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pwfuzz::quietQt();
    const std::string& path = pwfuzz::scratchPath(".xlsx");
    if (!writeArchive(path, data, size))
        return 0;
    pwfuzz::readWholeWorkbook(path);
    return 0;
}
