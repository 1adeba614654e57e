#include "fuzz_config.h"

#include "passes.h"
#include "recode.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    try {
        get_encoding enc(text);
        enc.parse();
        if (!enc.value().empty())
            recode(text, enc.value(), "UTF8");
        syntax_check check(text);
        check.parse();
        file_table files;
        active_params params(text, files);
        params.parse();
        replace_filenames names(text, files);
        names.parse();
        // The rewritten text must walk the same way again.
        replace_filenames again(names.text(), files);
        again.parse();
        std::string out = again.text();
        recode(out, "UTF8", code_page_of(params.language_value.value_or("EN")));
    } catch (const config_file::bad_argument &) {
        // A malformed quote-first line ends the parse by design.
    }
    return 0;
}
