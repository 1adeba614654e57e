// The state files a resumed download reads back, of any content: the file
// list, the part maps, the location statistics, md5sums and checksum files.
// A file list must name only plain files (nothing that leaves the download
// folder), and a text that reads must read the same after it is written
// again.
#include "engine/vdStateFiles.h"
#include "engine/vdText.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

void check(bool ok)
{
    if (!ok)
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string why;

    InfoFile info;
    if (ParseInfoFile(text, info, why)) {
        for (const InfoFileLine &line : info.files)
            check(IsPlainFileName(line.name));
        InfoFile again;
        check(ParseInfoFile(FormatInfoFile(info), again, why));
        check(again.files.size() == info.files.size());
    } else {
        check(!why.empty());
    }

    std::vector<PartMapLine> parts;
    if (ParsePartMap(text, parts, why)) {
        for (const PartMapLine &line : parts)
            check(line.done <= 1);
        std::vector<PartMapLine> again;
        check(ParsePartMap(FormatPartMap(parts), again, why) && again.size() == parts.size());
        check(ParsePartMap(FormatCheckedPartMap(parts), again, why) &&
              again.size() == parts.size());
    } else {
        check(!why.empty());
    }

    ParseStats(text);
    for (const Md5SumLine &line : ParseMd5Sums(text))
        check(IsMd5Text(line.md5));
    std::vector<PartSumLine> sums;
    ParseChecksumFile(text, sums, why);
    return 0;
}
