#include "installer.h"

#include "boot_sector.h"
#include "disk_file.h"
#include "exceptions.h"
#include "map_builder.h"
#include "messages.h"
#include "passes.h"
#include "recode.h"
#include "settings.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <getopt.h>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace
{

enum class parsed { run, done_ok, failed };

parsed parse_command_line(int argc, char **argv, run_settings &s)
{
    static const option long_options[] = {
        {"writeboot", no_argument, nullptr, 'b'},
        {"config", required_argument, nullptr, 'c'},
        {"mbrdev", required_argument, nullptr, 'd'},
        {"bootfile", required_argument, nullptr, 'f'},
        {"help", no_argument, nullptr, 'h'},
        {"writembr", no_argument, nullptr, 'm'},
        {"biosnum", required_argument, nullptr, 'n'},
        {"path", required_argument, nullptr, 'p'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0; // a fresh scan for every run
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
            for (const char *p = optarg; *p; ++p) {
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

std::string read_whole(operating_system &os, const std::string &name)
{
    disk_file f(os, name, O_RDONLY);
    std::string text;
    char piece[256];
    size_t n;
    while ((n = f.read(piece, sizeof piece)) > 0)
        text.append(piece, n);
    return text;
}

void apply(const active_params &a, run_settings &s)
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

// Bad input stops the run before anything is written.  The text goes into
// the map as the boot manager's own configuration: a line that does not
// parse here, or a title turned into question marks, would only show at the
// next boot, when the machine may no longer start to put it right.
struct stop_run {
};

std::string directory_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A new name in dir: "__" and six characters.
std::string unique_name(const std::string &dir)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 rng{std::random_device{}()};
    std::string name = dir + "__";
    for (int i = 0; i < 6; ++i)
        name += letters[rng() % (sizeof letters - 1)];
    return name;
}

constexpr int temp_map_flags = O_EXCL | O_CREAT | O_WRONLY;
constexpr int name_attempts = 100;

// A file the boot manager needs from the loader directory, from the
// language's subdirectory when it has one.
std::string loader_file(operating_system &os, const run_settings &s, const std::string &name)
{
    std::string localized = s.path + s.language + "/" + name;
    return file_exists(os, localized) ? localized : s.path + name;
}

// One sector to be rewritten on a device, read before anything is written.
struct sector_write {
    std::unique_ptr<disk_file> device;
    sector old_content{};
    sector new_content{};
};

// Files of a run that a failure must clean up.
struct run_files {
    explicit run_files(operating_system &os) : os(os), map(os) {}
    operating_system &os;
    disk_file map;
    std::string temp_map; // created and not yet in place
    std::string old_map;  // the previous map, kept until the sectors are written

    void clean_up()
    {
        map.close();
        if (!temp_map.empty())
            unlink_file(os, temp_map);
        if (!old_map.empty())
            unlink_file(os, old_map);
        temp_map.clear();
        old_map.clear();
    }
};

// The map a run replaces: it must exist and be a regular file; its first
// sector is carried over into the new map.
std::vector<uint8_t> read_old_map(operating_system &os, const std::string &name,
                                  file_status &status)
{
    map_source old = open_map_source(os, name, {});
    status = old.status;
    std::vector<uint8_t> first(512, 0);
    first.resize(old.file->read(first.data(), first.size()));
    return first;
}

struct sector_devices {
    std::string boot, mbr;
};

// The devices whose sectors the run writes, for a map on map_device; each
// must be one that the run may write.
sector_devices choose_devices(operating_system &os, const run_settings &s, uint64_t map_device)
{
    os.device_writes.map_partition = map_device;
    sector_devices d;
    if (s.writeboot) {
        d.boot = device_name_of(os, map_device);
        check_device_write(os, d.boot);
    }
    if (s.writembr) {
        d.mbr = s.mbrdev.empty() ? disk_device_of(os, map_device) : s.mbrdev;
        check_device_write(os, d.mbr);
    }
    return d;
}

void install(operating_system &os, const run_settings &s, const std::string &text,
             file_table &files, run_files &run)
{
    file_status old_map;
    std::vector<uint8_t> first_block = read_old_map(os, s.bootfile, old_map);

    files.add(s.path + "mouse.com", "mouse.com");
    files.add(loader_file(os, s, "bootmenu.exe"), "bootmenu.exe");
    if (s.language == "JP")
        files.add(loader_file(os, s, "japanese.fnt"), "japanese.fnt");
    else if (s.language == "KO")
        files.add(loader_file(os, s, "korean.fnt"), "korean.fnt");
    const std::string loader = s.path + "mrvldr.sys";

    // Every file of the map is opened and every device to be written is
    // looked at before the first byte is written; the new map is made in the
    // old one's folder, on its partition.
    map_sources sources;
    for (const auto &[key, entry] : files.entries())
        if (key.back() != '/')
            sources.emplace(key, open_map_source(os, key, {old_map}));
    if (sources.count(loader) == 0)
        sources.emplace(loader, open_map_source(os, loader, {old_map}));
    choose_devices(os, s, old_map.device);

    std::string dir = directory_of(s.bootfile);
    for (int attempt = 0;; ++attempt) {
        std::string name = unique_name(dir);
        try {
            run.map.create(name, temp_map_flags);
            run.temp_map = name;
            break;
        } catch (const open_file_exception &e) {
            if (e.error_number() != EEXIST || attempt + 1 == name_attempts)
                throw;
        }
    }
    uint64_t map_device = run.map.device();
    sector_devices devices = choose_devices(os, s, map_device);
    uint32_t block_size = uint32_t(run.map.block_size());
    uint32_t start, start_again;
    unsigned sectors, heads;
    run.map.get_geometry(start, start_again, sectors, heads);

    map_builder builder(run.map, block_size, start, old_map, std::move(sources));
    builder.build(first_block, text, files);
    builder.record_loader(loader);
    boot_patch patch{builder.header_sector(), builder.loader_sector(), heads, sectors};

    // Everything is read and checked before the first sector is written.
    std::vector<sector_write> writes;
    uint32_t boot_record;
    std::string boot_device;
    if (s.writeboot) {
        boot_device = devices.boot;
        sector_write w;
        w.device = std::make_unique<disk_file>(os, boot_device, O_RDWR);
        w.device->read_exact(w.old_content.data(), w.old_content.size());
        w.new_content = w.old_content;
        patch_boot_sector(os, s.path + "bootsect.sys", patch, w.new_content);
        writes.push_back(std::move(w));
        boot_record = start;
    } else {
        sector block{};
        patch_boot_sector(os, s.path + "bootsect.sys", patch, block);
        boot_record = builder.append_sector_block(block.data(), block.size());
    }
    if (s.writembr) {
        uint8_t bios = s.biosnum ? *s.biosnum : bios_number_of(map_device);
        sector mbr_template = read_mbr_template(os, s.path + "mbr.sys");
        const std::string &device = devices.mbr;
        sector_write w;
        w.device = std::make_unique<disk_file>(os, device, O_RDWR);
        w.device->read_exact(w.old_content.data(), w.old_content.size());
        if (!has_signature(w.old_content))
            throw mbr_not_contain_sign_exception(device);
        // A disk worked out from the partition's name is written only when
        // its partition table holds that partition: a name that leads to
        // another disk is refused.
        if (s.mbrdev.empty() && !holds_partition(w.old_content, start))
            throw determine_mbr_exception();
        // The same sector as the boot sector: build on what that step writes.
        w.new_content = device == boot_device ? writes.front().new_content : w.old_content;
        build_mbr(mbr_template, boot_record, bios, w.new_content);
        writes.push_back(std::move(w));
    }

    // The new map goes in place with one rename, and its blocks reach the
    // disk before any sector points at them.  The old map stays under a
    // second name until the sectors are written, so that a failure can put
    // everything back as it was.
    run.map.finish();
    os.sync();
    if (file_exists(os, s.bootfile)) {
        // Without a kept copy a failed sector write could not be undone:
        // then nothing is written at all.
        std::string name;
        for (int attempt = 0; run.old_map.empty(); ++attempt) {
            name = unique_name(dir);
            if (os.link(s.bootfile, name) == 0)
                run.old_map = name;
            else if (errno != EEXIST || attempt + 1 == name_attempts)
                throw rename_exception(s.bootfile, name);
        }
    }
    rename_file(os, run.temp_map, s.bootfile);
    run.temp_map.clear();
    os.sync();

    size_t written = 0;
    try {
        for (sector_write &w : writes) {
            w.device->seek(0);
            w.device->write(w.new_content.data(), w.new_content.size());
            ++written;
        }
    } catch (...) {
        for (size_t i = written; i-- > 0;) {
            try {
                writes[i].device->seek(0);
                writes[i].device->write(writes[i].old_content.data(), writes[i].old_content.size());
            } catch (const common_exception &) {
            }
        }
        // The old map goes back under its name; should even that fail, the
        // restored sectors still need its blocks, so the kept copy stays.
        if (!run.old_map.empty())
            os.rename(run.old_map, s.bootfile);
        run.old_map.clear();
        os.sync();
        throw;
    }
    for (sector_write &w : writes)
        w.device->close();
    if (!run.old_map.empty())
        unlink_file(os, run.old_map);
    run.old_map.clear();
    os.sync();
}

} // namespace

int run_installer(int argc, char **argv, operating_system &os)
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

    run_files run(os);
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
        if (!s.mbrdev.empty())
            os.device_writes.named = {s.mbrdev};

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

        install(os, s, text, files, run);
        return 0;
    } catch (const stop_run &) {
    } catch (const std::bad_alloc &) {
        std::fputs(msg::bad_alloc, stderr);
    } catch (const common_exception &e) {
        e.print();
    } catch (...) {
        std::fputs(msg::unknown_exception, stderr);
    }
    run.clean_up();
    return 1;
}
