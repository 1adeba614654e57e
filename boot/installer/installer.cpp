#include "installer.h"

#include "disk_file.h"
#include "exceptions.h"
#include "messages.h"
#include "passes.h"
#include "recode.h"
#include "settings.h"

#include <cstdio>
#include <fcntl.h>
#include <getopt.h>
#include <new>

namespace {

enum class parsed { run, done_ok, failed };

parsed parse_command_line(int argc, char** argv, run_settings& s)
{
    static const option long_options[] = {
        {"writeboot", no_argument, nullptr, 'b'},  {"config", required_argument, nullptr, 'c'},
        {"mbrdev", required_argument, nullptr, 'd'}, {"bootfile", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},       {"writembr", no_argument, nullptr, 'm'},
        {"biosnum", required_argument, nullptr, 'n'}, {"path", required_argument, nullptr, 'p'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;  // a fresh scan for every run
    int c;
    while ((c = getopt_long(argc, argv, "bc:d:f:hmn:p:", long_options, nullptr)) != -1) {
        switch (c) {
        case 'b':
            s.writeboot = true;
            s.mode_given = true;
            break;
        case 'm':
            s.writembr = true;
            s.mode_given = true;
            break;
        case 'c':
            s.config = optarg;
            break;
        case 'd':
            s.mbrdev = optarg;
            s.mbrdev_given = true;
            break;
        case 'f':
            s.bootfile = optarg;
            s.bootfile_given = true;
            break;
        case 'p':
            s.path = optarg;
            s.path_given = true;
            break;
        case 'h':
            std::fputs(msg::usage, stdout);
            return parsed::done_ok;
        case 'n': {
            // The value matters modulo 256; text that is no decimal number
            // is refused like a zero.
            unsigned v = 0;
            bool number = *optarg != '\0';
            for (const char* p = optarg; *p; ++p) {
                if (*p < '0' || *p > '9')
                    number = false;
                v = (v * 10 + unsigned(*p - '0')) % 256;
            }
            if (!number || v == 0) {
                std::fputs(msg::bad_biosnum, stderr);
                return parsed::failed;
            }
            s.biosnum = uint8_t((v + 127) % 256);
            break;
        }
        default:
            return parsed::failed;
        }
    }
    if (optind < argc) {
        std::fputs(msg::invalid_option, stderr);
        return parsed::failed;
    }
    return parsed::run;
}

std::string read_whole(operating_system& os, const std::string& name)
{
    disk_file f(os, name, O_RDONLY);
    std::string text;
    char piece[256];
    size_t n;
    while ((n = f.read(piece, sizeof piece)) > 0)
        text.append(piece, n);
    return text;
}

void apply(const active_params& a, run_settings& s)
{
    if (a.bootfile_value && !s.bootfile_given)
        s.bootfile = *a.bootfile_value;
    if (a.path_value && !s.path_given)
        s.path = *a.path_value;
    if (a.mbrdev_value && !s.mbrdev_given)
        s.mbrdev = *a.mbrdev_value;
    if (a.language_value)
        s.language = *a.language_value;
    if (a.biosnum_value && !s.biosnum)
        s.biosnum = *a.biosnum_value;
    if (!s.mode_given) {
        if (a.writeboot_value)
            s.writeboot = *a.writeboot_value;
        if (a.writembr_value)
            s.writembr = *a.writembr_value;
    }
}

// Bad input stops the run before anything is written.
struct stop_run {};

}  // namespace

int run_installer(int argc, char** argv, operating_system& os)
{
    run_settings s;
    switch (parse_command_line(argc, argv, s)) {
    case parsed::done_ok:
        return 0;
    case parsed::failed:
        return 1;
    case parsed::run:
        break;
    }
    // Called bare where no configuration exists, say how to use it.
    if (argc <= 1 && !file_exists(os, s.config)) {
        std::fputs(msg::usage, stdout);
        return 1;
    }

    try {
        std::string text = read_whole(os, s.config);

        get_encoding enc(text);
        enc.parse();
        if (!enc.value().empty() && !recode(text, enc.value(), "UTF8")) {
            std::fputs(msg::bad_encoding, stderr);
            throw stop_run();
        }

        syntax_check check(text);
        check.parse();
        if (check.warnings() > 0)
            throw stop_run();

        file_table files;
        active_params params(text, files);
        params.parse();
        apply(params, s);
        if (!s.path.empty() && s.path.back() != '/')
            s.path += '/';

        if (!s.writeboot && !s.writembr) {
            std::fputs(msg::not_bootable, stderr);
            return 0;
        }

        replace_filenames names(text, files);
        names.parse();
        text = names.text();

        if (!enc.value().empty() && !recode(text, "UTF8", code_page_of(s.language))) {
            std::fputs(msg::bad_encoding, stderr);
            throw stop_run();
        }

        // Stand-in until the map layer is built.
        std::fputs("Error: writing the map is not available yet!\n", stderr);
        return 1;
    } catch (const stop_run&) {
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs(msg::bad_alloc, stderr);
    } catch (const common_exception& e) {
        e.print();
    } catch (...) {
        std::fputs(msg::unknown_exception, stderr);
    }
    return 1;
}
