// The module loader: insmod, rmmod, request_module and the modprobe -r
// helper.  A module file is an i386 shared object; before it is mapped its
// dynamic section is checked against what the layer and the loaded modules
// export, as insmod resolves a module against the kernel's symbol table.
#include "core.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <link.h>
#include <list>
#include <map>
#include <set>

namespace linux24::detail
{

namespace
{

// What read_elf gathers from a file without mapping it. resolve() uses the first lists to accept
// or refuse the module; load() and set_params() use locals and modinfo to find its parameters.
struct ElfInfo {
    std::vector<std::string> needed;
    std::vector<std::string> undefined;
    std::vector<std::string> exports;
    // Addresses here are link-time ones; load() adds the mapping's base. Where a name occurs twice
    // the first symbol stays, because emplace does not replace.
    std::map<std::string, Elf32_Sym> locals; // the full symbol table
    std::vector<std::string> modinfo;        // "key=value" texts
    // Code the dynamic loader would run before init_module: DT_INIT, or a
    // non-empty .init_array or .ctors (static constructors).
    std::vector<std::string> constructors;
};

// Reads what the loader needs from a module file, every offset checked.
bool read_elf(const std::string &path, ElfInfo &info, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": No such file or directory";
        return false;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Compares by subtraction, so a huge offset or length from the file cannot wrap around and
    // pass.
    auto fits = [&](uint64_t off, uint64_t len) {
        return off <= data.size() && len <= data.size() - off;
    };
    if (!fits(0, sizeof(Elf32_Ehdr)) || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0) {
        error = path + ": not an ELF file";
        return false;
    }
    Elf32_Ehdr eh;
    std::memcpy(&eh, data.data(), sizeof eh);
    // Only 32-bit i386 shared objects pass, so a relocatable object fails here even if its name
    // ends in .o.
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_machine != EM_386 || eh.e_type != ET_DYN) {
        error = path + ": not an i386 kernel module";
        return false;
    }
    if (eh.e_shentsize != sizeof(Elf32_Shdr) ||
        !fits(eh.e_shoff, (uint64_t)eh.e_shnum * sizeof(Elf32_Shdr)) ||
        eh.e_shstrndx >= eh.e_shnum) {
        error = path + ": bad section table";
        return false;
    }
    std::vector<Elf32_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), data.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf32_Shdr));
    // Sections without file contents, such as .bss, are exempt: their size describes memory, not
    // bytes in the file.
    for (const Elf32_Shdr &s : sh)
        if (s.sh_type != SHT_NOBITS && !fits(s.sh_offset, s.sh_size)) {
            error = path + ": section outside the file";
            return false;
        }
    // An offset past the table gives an empty string, and a string without a terminator ends with
    // the table.
    auto str = [&](const Elf32_Shdr &strtab, uint32_t off) -> std::string {
        if (off >= strtab.sh_size)
            return {};
        const char *p = reinterpret_cast<const char *>(data.data() + strtab.sh_offset + off);
        return std::string(p, strnlen(p, strtab.sh_size - off));
    };
    const Elf32_Shdr &shstr = sh[eh.e_shstrndx];
    for (const Elf32_Shdr &s : sh) {
        if (s.sh_type == SHT_DYNSYM || s.sh_type == SHT_SYMTAB) {
            if (s.sh_link >= sh.size() || s.sh_entsize != sizeof(Elf32_Sym))
                continue;
            const Elf32_Shdr &strtab = sh[s.sh_link];
            size_t n = s.sh_size / sizeof(Elf32_Sym);
            // Entry 0 of an ELF symbol table is the reserved null symbol.
            for (size_t i = 1; i < n; ++i) {
                Elf32_Sym sym;
                std::memcpy(&sym, data.data() + s.sh_offset + i * sizeof(Elf32_Sym), sizeof sym);
                std::string name = str(strtab, sym.st_name);
                if (name.empty())
                    continue;
                int bind = ELF32_ST_BIND(sym.st_info);
                // The full table only feeds `locals`. Imports and exports come from the dynamic
                // table, which is what the dynamic loader itself binds by.
                if (s.sh_type == SHT_SYMTAB) {
                    if (sym.st_shndx != SHN_UNDEF)
                        info.locals.emplace(name, sym);
                    continue;
                }
                if (sym.st_shndx == SHN_UNDEF) {
                    // Weak undefined symbols are left out: they may stay unresolved without
                    // stopping a load.
                    if (bind == STB_GLOBAL)
                        info.undefined.push_back(name);
                } else if ((bind == STB_GLOBAL || bind == STB_WEAK) &&
                           ELF32_ST_VISIBILITY(sym.st_other) == STV_DEFAULT) {
                    info.exports.push_back(name);
                }
            }
        } else if (s.sh_type == SHT_DYNAMIC) {
            if (s.sh_link >= sh.size())
                continue;
            const Elf32_Shdr &strtab = sh[s.sh_link];
            size_t n = s.sh_size / sizeof(Elf32_Dyn);
            for (size_t i = 0; i < n; ++i) {
                Elf32_Dyn d;
                std::memcpy(&d, data.data() + s.sh_offset + i * sizeof(Elf32_Dyn), sizeof d);
                if (d.d_tag == DT_NULL)
                    break;
                if (d.d_tag == DT_NEEDED)
                    info.needed.push_back(str(strtab, d.d_un.d_val));
                if (d.d_tag == DT_INIT)
                    info.constructors.push_back("DT_INIT");
            }
        } else if ((s.sh_type == SHT_INIT_ARRAY || str(shstr, s.sh_name) == ".init_array" ||
                    str(shstr, s.sh_name) == ".ctors") &&
                   s.sh_size > 0) {
            // A .ctors list may hold only its two end markers (0 and -1).
            bool code = false;
            for (uint32_t off = 0; off + 4 <= s.sh_size && s.sh_type != SHT_NOBITS; off += 4) {
                uint32_t entry;
                std::memcpy(&entry, data.data() + s.sh_offset + off, 4);
                code = code || (entry != 0 && entry != 0xFFFFFFFFu);
            }
            // .init_array entries are relocated at load: their bytes may be 0.
            if (code || str(shstr, s.sh_name) != ".ctors")
                info.constructors.push_back(str(shstr, s.sh_name));
        } else if (s.sh_type == SHT_PROGBITS && str(shstr, s.sh_name) == ".modinfo") {
            const char *p = reinterpret_cast<const char *>(data.data() + s.sh_offset);
            size_t left = s.sh_size;
            // Texts are separated by zero bytes, and runs of them are skipped. In "a=1", two
            // zeros, "b=2" and a zero, the steps are 4, 1 and 4. The min() stops at the section's
            // end when the last text has no terminator.
            while (left > 0) {
                size_t len = strnlen(p, left);
                if (len > 0)
                    info.modinfo.emplace_back(p, len);
                size_t step = std::min(left, len + 1);
                p += step;
                left -= step;
            }
        }
    }
    return true;
}

// One loaded module. load() fills it in, and it lives in `modules` until drop() destroys it.
struct Module {
    std::string name;
    std::string path;
    void *handle = nullptr;
    // The start of the mapping as dladdr reports it, kept for comparison with dladdr's answer for
    // other pointers. It can differ from the load bias that is added to symbol values.
    const void *base = nullptr; // where the module is mapped
    // Set while init_module runs; unload() without force refuses such a module.
    bool initializing = false;
    // The module's own __this_module, inside its mapping, or null if it has none. Its usecount
    // decides whether rmmod is refused.
    struct module *record = nullptr;
    std::set<std::string> exports;
    std::vector<std::string> deps;       // modules whose symbols this one uses
    // A list, because the module holds char pointers into these strings and adding to a list does
    // not move the elements already there.
    std::list<std::string> strings;      // values of string parameters
    std::map<std::string, void *> parms; // where each parameter lives
};

// Held by pointer so that a Module keeps its address when the vector grows: load() keeps one
// across init_module, which may load further modules, and the record's name points into it.
std::vector<std::unique_ptr<Module>> modules; // in load order
std::string module_dir;

// The inter-module registry: named pointers that modules publish for each
// other, each with the module that owns it.
struct InterModuleEntry {
    struct module *owner;
    const void *data;
};
std::map<std::string, InterModuleEntry> inter_module_entries;

// Drops what the module left behind before its code goes, and says so: on
// the original kernel these would have run in freed memory.
void forget_code(Module &m)
{
    // Must run while the module is still mapped, since dladdr can only place a pointer in a mapped
    // object. Both load() after a failed init_module and unload() call it just before dlclose.
    const void *base = m.base;
    CodeTest in_module = [base](const void *p) {
        Dl_info info;
        return p && dladdr(p, &info) != 0 && info.dli_fbase == base;
    };
    // Each function drops the entries whose code lies in the module and returns how many there
    // were; a nonzero count is reported.
    struct {
        int (*drop)(const CodeTest &);
        const char *what;
    } kinds[] = {
        {timers_drop_code, "a pending timer"},      {softirqs_drop_code, "a scheduled tasklet"},
        {events_drop_code, "a queued task"},        {irqs_drop_code, "an interrupt handler"},
        {pci_drop_code, "a registered PCI driver"}, {ttys_drop_code, "a registered tty driver"}};
    for (auto &k : kinds)
        if (int n = k.drop(in_module))
            report_fault(m.name + " left " + k.what +
                         (n > 1 ? " (" + std::to_string(n) + ")" : ""));
    for (auto it = inter_module_entries.begin(); it != inter_module_entries.end();) {
        // An entry goes if the module owns it or if its data lies in the module, so one registered
        // with a null or foreign owner is caught too.
        if ((m.record && it->second.owner == m.record) || in_module(it->second.data)) {
            report_fault(m.name + " left the inter-module entry '" + it->first + "'");
            it = inter_module_entries.erase(it);
        } else {
            ++it;
        }
    }
}

// Destroys the Module along with its name and parameter strings, so it comes last, after dlclose.
// The module must be in the list.
void drop(Module *m)
{
    modules.erase(std::find_if(modules.begin(), modules.end(),
                               [&](const std::unique_ptr<Module> &x) { return x.get() == m; }));
}

Module *find(const std::string &name)
{
    for (auto &m : modules)
        if (m->name == name)
            return m.get();
    return nullptr;
}

std::string module_name_of(const std::string &path)
{
    // With no slash, find_last_of returns npos and adding 1 wraps to 0, which keeps the whole
    // path.
    std::string base = path.substr(path.find_last_of('/') + 1);
    // At most one extension is removed, so "a.so.o" becomes "a.so"; a file named just ".o" keeps
    // its name.
    for (const char *ext : {".o", ".so", ".ko"}) {
        size_t n = std::strlen(ext);
        if (base.size() > n && base.compare(base.size() - n, n, ext) == 0)
            return base.substr(0, base.size() - n);
    }
    return base;
}

// Finds the declared type: for "parm_irq=i" and var "irq" it returns "i". With the "=" in the key,
// "io" does not match "parm_io_base=". Empty means that the parameter is not declared.
std::string parm_type(const ElfInfo &info, const std::string &var)
{
    std::string key = "parm_" + var + "=";
    for (const std::string &s : info.modinfo)
        if (s.compare(0, key.size(), key) == 0)
            return s.substr(key.size());
    return {};
}

const std::set<std::string> &kernel_symbol_set()
{
    static const std::set<std::string> names(kernel_symbols().begin(), kernel_symbols().end());
    return names;
}

// Checks the module's needs; fills `deps` with the modules it links against.
LoadResult resolve(const std::string &name, const ElfInfo &info, std::vector<std::string> &deps)
{
    // Both loops return on their first pass: a single library or constructor is enough to refuse
    // the module.
    for (const std::string &lib : info.needed)
        return LoadResult{-ENOEXEC, name + ": needs shared library " + lib +
                                        "; a kernel module may use only what the kernel exports"};
    for (const std::string &what : info.constructors)
        return LoadResult{-ENOEXEC,
                          name + ": has static constructors (" + what +
                              "); nothing runs a kernel module's code before init_module"};
    std::vector<std::string> missing;
    for (const std::string &sym : info.undefined) {
        // The kernel's own symbols come first, then the loaded modules in load order. The first
        // module that exports the name becomes a dependency, listed once, and unload() without
        // force will refuse to remove it while this one is loaded.
        if (kernel_symbol_set().count(sym))
            continue;
        bool found = false;
        for (auto &m : modules)
            if (m->exports.count(sym)) {
                if (std::find(deps.begin(), deps.end(), m->name) == deps.end())
                    deps.push_back(m->name);
                found = true;
                break;
            }
        if (!found)
            missing.push_back(sym);
    }
    // All missing symbols are gathered first, so one attempt names every one of them, a line each.
    if (!missing.empty()) {
        std::string msg;
        for (const std::string &sym : missing)
            msg += name + ": unresolved symbol " + sym + "\n";
        return LoadResult{-ENOENT, msg};
    }
    return {};
}

// Writes the "name=value" texts into the mapped module's variables. It must run after dlopen,
// which puts the variables in memory, and before init_module, which may read them.
LoadResult set_params(Module &m, const ElfInfo &info, uintptr_t base,
                      const std::vector<std::string> &params)
{
    for (const std::string &p : params) {
        size_t eq = p.find('=');
        std::string var = p.substr(0, eq);
        std::string type = parm_type(info, var);
        // A C++ file-scope static carries its internal-linkage name.
        auto sym = info.locals.find(var);
        // For "irq" this looks for "_ZL3irq".
        if (sym == info.locals.end())
            sym = info.locals.find("_ZL" + std::to_string(var.size()) + var);
        // A parameter needs both a declaration in .modinfo and a symbol that gives its address and
        // size.
        if (type.empty() || sym == info.locals.end())
            return LoadResult{-EINVAL, m.name + ": unknown parameter '" + var + "'"};
        if (eq == std::string::npos)
            return LoadResult{-EINVAL, m.name + ": parameter " + var + " needs a value"};
        std::string value = p.substr(eq + 1);
        char *addr = reinterpret_cast<char *>(base + sym->second.st_value);
        // "i" is one value; "1-8i" an array of up to 8, at least 1.
        unsigned min = 1, max = 1;
        char kind = type.empty() ? 0 : type.back();
        std::string counts = type.substr(0, type.size() - 1);
        // "1-8i" gives min 1 and max 8; "4i" gives 4 for both, so exactly four values are needed.
        // The end pointers make sure that the digits fill their whole part of the text.
        if (!counts.empty()) {
            size_t dash = counts.find('-');
            char *e1 = nullptr, *e2 = nullptr;
            min = unsigned(std::strtoul(counts.c_str(), &e1, 10));
            max = dash == std::string::npos
                      ? min
                      : unsigned(std::strtoul(counts.c_str() + dash + 1, &e2, 10));
            bool ok = dash == std::string::npos ? *e1 == '\0'
                                                : (e1 == counts.c_str() + dash && *e2 == '\0');
            if (!ok || min > max || max == 0 || max > 64)
                return LoadResult{-EINVAL,
                                  m.name + ": parameter " + var + " has an unknown type " + type};
        }
        // Sizes are those of i386, where a long has 4 bytes. An unknown letter gives 0 and is
        // refused.
        size_t size = kind == 'b'                    ? 1
                      : kind == 'h'                  ? 2
                      : (kind == 'i' || kind == 'l') ? 4
                      : kind == 's'                  ? sizeof(char *)
                                                     : 0;
        if (!size)
            return LoadResult{-EINVAL,
                              m.name + ": parameter " + var + " has an unknown type " + type};
        // The variable must be exactly as large as its declaration says, so "1-8i" needs 32 bytes;
        // this keeps the stores below inside it.
        if (sym->second.st_size != size * max)
            return LoadResult{-EINVAL, m.name + ": parameter " + var + " has the wrong size"};
        // Comma-separated values fill the first slots; an empty one keeps
        // its default.
        std::vector<std::string> items;
        // Only arrays are split at commas: for type "s" the value "a,b" is one string, while
        // "1-8i" turns "5,,7" into three items, the middle one empty.
        for (size_t from = 0;;) {
            size_t comma = max > 1 ? value.find(',', from) : std::string::npos;
            items.push_back(value.substr(from, comma == std::string::npos ? comma : comma - from));
            if (comma == std::string::npos)
                break;
            from = comma + 1;
        }
        if (items.size() > max)
            return LoadResult{-EINVAL, m.name + ": too many values for parameter " + var};
        if (items.size() < min)
            return LoadResult{-EINVAL, m.name + ": too few values for parameter " + var};
        // Every value is checked before any is stored.
        std::vector<long> numbers(items.size(), 0);
        for (size_t i = 0; kind != 's' && i < items.size(); ++i) {
            const std::string &item = items[i];
            if (item.empty() && max > 1)
                continue;
            char *end = nullptr;
            // Base 0 also takes hexadecimal with 0x and octal with a leading 0.
            numbers[i] = simple_strtol(item.c_str(), &end, 0);
            // An empty item gets here only for a single value, where it is an error. A lone minus
            // sign is refused explicitly, and so is any text after the number.
            if (item.empty() || (item[0] == '-' && item.size() == 1) || *end != '\0')
                return LoadResult{-EINVAL,
                                  m.name + ": invalid integer " + item + " for parameter " + var};
        }
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].empty() && max > 1)
                continue;
            if (kind == 's') {
                // The text is stored first and its address written to the variable, so the module
                // points into m.strings for as long as it is loaded.
                m.strings.push_back(items[i]);
                char *text = m.strings.back().data();
                std::memcpy(addr + i * size, &text, sizeof text);
            } else {
                std::memcpy(addr + i * size, &numbers[i], size); // little-endian: the low bytes
            }
        }
    }
    return {};
}

// Checks the file, maps it, sets its parameters and runs init_module. Every failure leaves the
// module unmapped and out of the list. The name comes from the file name, so two files with the
// same base name cannot both be loaded.
LoadResult load(const std::string &path, const std::vector<std::string> &params)
{
    std::string name = module_name_of(path);
    if (find(name))
        return LoadResult{-EEXIST, name + ": a module named " + name + " already exists"};
    ElfInfo info;
    std::string error;
    if (!read_elf(path, info, error))
        return LoadResult{-ENOEXEC, error};
    auto m = std::make_unique<Module>();
    m->name = name;
    m->path = path;
    // Done before dlopen, because mapping an object already runs its constructors and loads the
    // libraries it needs.
    LoadResult r = resolve(name, info, m->deps);
    if (!r)
        return r;
    // RTLD_GLOBAL lets modules loaded later bind to this one's symbols; RTLD_NOW binds everything
    // here, so a symbol that cannot be bound fails the load and not a later call.
    m->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!m->handle)
        return LoadResult{-ENOEXEC, name + ": " + dlerror()};
    link_map *lm = nullptr;
    if (dlinfo(m->handle, RTLD_DI_LINKMAP, &lm) != 0 || !lm) {
        dlclose(m->handle);
        return LoadResult{-ENOEXEC, name + ": cannot find where the module was mapped"};
    }
    uintptr_t base = lm->l_addr;
    Dl_info where;
    // l_ld points at the module's dynamic section, an address known to lie in its mapping.
    if (dladdr(lm->l_ld, &where) != 0)
        m->base = where.dli_fbase;
    r = set_params(*m, info, base, params);
    if (!r) {
        dlclose(m->handle);
        return r;
    }
    // Records the address of each declared parameter for module_parameter(). Descriptions share
    // the "parm_" prefix and are skipped. The symbol is looked up as in set_params(), with the C++
    // internal name as second choice.
    for (const std::string &text : info.modinfo) {
        if (text.compare(0, 5, "parm_") != 0 || text.compare(0, 10, "parm_desc_") == 0)
            continue;
        std::string var = text.substr(5, text.find('=') - 5);
        auto sym = info.locals.find(var);
        if (sym == info.locals.end())
            sym = info.locals.find("_ZL" + std::to_string(var.size()) + var);
        if (sym != info.locals.end())
            m->parms[var] = reinterpret_cast<void *>(base + sym->second.st_value);
    }
    auto rec = info.locals.find("__this_module");
    if (rec != info.locals.end())
        m->record = reinterpret_cast<struct module *>(base + rec->second.st_value);
    if (m->record) {
        // Points into the Module's own string, so that name must not change while the module is
        // loaded.
        m->record->name = m->name.c_str();
        m->record->usecount = 0;
    }
    auto init = reinterpret_cast<int (*)()>(dlsym(m->handle, "init_module"));
    m->exports.insert(info.exports.begin(), info.exports.end());
    // Nearly every module defines these two, so they must not satisfy another module's imports.
    m->exports.erase("init_module");
    m->exports.erase("cleanup_module");
    // The exports are there while init_module runs: a module it requests may
    // link against them.
    Module *mod = m.get();
    // `m` is empty after the move below; this plain pointer stays good even if init_module loads
    // other modules and the vector grows.
    mod->initializing = true;
    modules.push_back(std::move(m));
    int rc = 0;
    if (init) {
        ContextCheck check("init_module");
        rc = init();
    }
    mod->initializing = false;
    // Any nonzero result is a failure; a positive one is passed on as -EINVAL, so the caller still
    // sees a negative error.
    if (rc != 0) {
        forget_code(*mod);
        dlclose(mod->handle);
        drop(mod);
        return LoadResult{rc < 0 ? rc : -EINVAL,
                          name + ": init_module failed (" + std::to_string(rc) + ")"};
    }
    return {};
}

// Runs cleanup_module, drops what is left, unmaps the code and removes the record, in that order.
// `force` skips the busy and dependency checks. `name` may refer to the module's own string, as it
// does in modules_unload_all(), so it must not be used after drop().
LoadResult unload(const std::string &name, bool force)
{
    Module *m = find(name);
    if (!m)
        return LoadResult{-ENOENT, "rmmod: module " + name + " is not loaded"};
    if (!force) {
        if (m->initializing || (m->record && m->record->usecount > 0))
            return LoadResult{-EBUSY, "rmmod: " + name + ": Device or resource busy"};
        // A module that others link against must stay, even with a use count of 0: their bound
        // calls lead into its mapping.
        for (auto &other : modules)
            if (std::find(other->deps.begin(), other->deps.end(), name) != other->deps.end())
                return LoadResult{-EBUSY, "rmmod: " + name + " is in use by " + other->name};
    }
    auto cleanup = reinterpret_cast<void (*)()>(dlsym(m->handle, "cleanup_module"));
    if (cleanup) {
        ContextCheck check("cleanup_module");
        cleanup();
    }
    forget_code(*m);
    dlclose(m->handle);
    drop(m);
    return {};
}

// The modprobe -r helper: one request runs on the event thread.
struct RemoveRequest {
    tq_struct task;
    // A copy, since the caller's argv need not outlive the call that queued the request. Holds up
    // to 63 characters and the terminator.
    char name[64];
};

void remove_on_event_thread(void *data)
{
    auto *req = static_cast<RemoveRequest *>(data);
    // Nobody waits for the result, so a refusal is only logged. The request is freed here whatever
    // the outcome.
    LoadResult r = unload(req->name, false);
    if (!r)
        printk(KERN_WARNING "modprobe: %s", (r.message + "\n").c_str());
    kfree(req);
}

} // namespace

void modules_boot(const BootOptions &options)
{
    module_dir = options.module_dir;
}

void modules_unload_all()
{
    Enter in;
    // Newest first, so a module goes before those it links against. force matters: a refused
    // unload would leave the list unchanged and the loop would not end.
    while (!modules.empty())
        unload(modules.back()->name, true);
    inter_module_entries.clear();
}

} // namespace linux24::detail

using namespace linux24::detail;

extern "C" {

// Returns 0 if the module is loaded, even when its init_module is still running, and otherwise
// loads name.o from the module directory.
int request_module(const char *name)
{
    if (in_interrupt()) {
        report_fault("request_module in interrupt context");
        return -EPERM;
    }
    // Without a slash, "." or "..", the path built below names an entry of module_dir itself.
    if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0)
        return -EINVAL;
    if (find(name))
        return 0;
    // With no directory set, a module that is not yet loaded cannot be found.
    if (module_dir.empty())
        return -ENOENT;
    linux24::LoadResult r = load(module_dir + "/" + name + ".o", {});
    if (!r) {
        printk(KERN_WARNING "request_module[%s]: %s", name, (r.message + "\n").c_str());
        return r.error;
    }
    return 0;
}

// Stores the data pointer as it is, so what it points to must live until the entry is removed. A
// null or taken name is reported, and an existing entry stays as it was.
void inter_module_register(const char *name, struct module *owner, const void *data)
{
    if (!name || inter_module_entries.count(name)) {
        printk(KERN_ERR "inter_module_register: duplicate im_name '%s'\n", name ? name : "");
        report_fault("inter_module_register of a name already registered");
        return;
    }
    inter_module_entries[name] = InterModuleEntry{owner, data};
}

void inter_module_unregister(const char *name)
{
    if (!name || !inter_module_entries.erase(name)) {
        printk(KERN_ERR "inter_module_unregister: no entry for '%s'\n", name ? name : "");
        report_fault("inter_module_unregister of a name not registered");
    }
}

// Each successful call raises the owner's use count, so it needs a matching inter_module_put(), or
// rmmod will keep refusing the owner.
const void *inter_module_get(const char *name)
{
    auto it = name ? inter_module_entries.find(name) : inter_module_entries.end();
    if (it == inter_module_entries.end())
        return nullptr;
    // The owner stays loaded while the pointer is in use.
    if (it->second.owner)
        __MOD_INC_USE_COUNT(it->second.owner);
    return it->second.data;
}

const void *inter_module_get_request(const char *name, const char *module)
{
    const void *data = inter_module_get(name);
    if (!data && module) {
        // The result is not needed: the second lookup decides. load() runs init_module before it
        // returns, so an entry published there is found.
        request_module(module);
        data = inter_module_get(name);
    }
    return data;
}

void inter_module_put(const char *name)
{
    auto it = name ? inter_module_entries.find(name) : inter_module_entries.end();
    if (it == inter_module_entries.end()) {
        printk(KERN_ERR "inter_module_put: no entry for '%s'\n", name ? name : "");
        report_fault("inter_module_put of a name not registered");
        return;
    }
    if (it->second.owner)
        __MOD_DEC_USE_COUNT(it->second.owner);
}

// Starts no program: it recognises only "/sbin/modprobe -r" with exactly one module name and
// carries that out itself. Other commands give -ENOENT.
int call_usermodehelper(char *path, char **argv, char **envp)
{
    (void)envp;
    if (in_interrupt()) {
        report_fault("call_usermodehelper in interrupt context");
        return -EPERM;
    }
    if (path && std::strcmp(path, "/sbin/modprobe") == 0 && argv && argv[0] && argv[1] &&
        std::strcmp(argv[1], "-r") == 0 && argv[2] && !argv[3]) {
        size_t len = std::strlen(argv[2]);
        // The name and its terminator must fit the request's 64 bytes, so 64 characters or more
        // are refused.
        if (len == 0 || len >= sizeof(RemoveRequest::name))
            return -EINVAL;
        auto *req = static_cast<RemoveRequest *>(kmalloc(sizeof(RemoveRequest), GFP_KERNEL));
        if (!req)
            return -ENOMEM;
        std::memset(req, 0, sizeof *req);
        std::memcpy(req->name, argv[2], len + 1);
        INIT_TQUEUE(&req->task, remove_on_event_thread, req);
        // The removal happens later on the event thread, so a module can ask for its own removal
        // without losing the code it is running. The 0 returned means queued, not removed.
        schedule_task(&req->task);
        return 0;
    }
    printk(KERN_ERR "call_usermodehelper: %s cannot be started here\n", path ? path : "(null)");
    return -ENOENT;
}

} // extern "C"

namespace linux24
{

LoadResult insmod(const std::string &path, const std::vector<std::string> &params)
{
    Enter in;
    return load(path, params);
}

LoadResult rmmod(const std::string &name)
{
    // A program that closed a device just before is seen closing first, as
    // the kernel would have closed its tty before rmmod could run.
    settle_ttys();
    Enter in;
    return unload(name, false);
}

bool module_loaded(const std::string &name)
{
    Enter in;
    return find(name) != nullptr;
}

int module_use_count(const std::string &name)
{
    Enter in;
    Module *m = find(name);
    // -1 stands both for a module that is not loaded and for one without a __this_module record.
    return m && m->record ? m->record->usecount : -1;
}

void *module_symbol(const std::string &module, const std::string &symbol)
{
    Enter in;
    Module *m = find(module);
    // The entry points init_module and cleanup_module are not found here, as load() took them out
    // of the exports.
    if (!m || !m->exports.count(symbol))
        return nullptr;
    // Looked up in the module itself: a global lookup would tie the module
    // to this program and keep rmmod from unmapping it.
    return dlsym(m->handle, symbol.c_str());
}

// The address lies in the module's mapping, so it is good only until the module is unloaded. Null
// if the module is not loaded or declares no such parameter.
void *module_parameter(const std::string &module, const std::string &name)
{
    Enter in;
    Module *m = find(module);
    if (!m)
        return nullptr;
    auto it = m->parms.find(name);
    return it == m->parms.end() ? nullptr : it->second;
}

std::vector<std::string> loaded_modules()
{
    Enter in;
    std::vector<std::string> names;
    for (auto &m : modules)
        names.push_back(m->name);
    return names;
}

// Reports what resolve() would object to, but without loading anything: the providers are files,
// not loaded modules. An empty result means that nothing was found; an unreadable file gives its
// error as the only entry.
std::vector<std::string> check_module_file(const std::string &path,
                                           const std::vector<std::string> &providers)
{
    ElfInfo info;
    std::string error;
    if (!read_elf(path, info, error))
        return {error};
    std::set<std::string> provided;
    for (const std::string &p : providers)
        for (const std::string &sym : module_exports(p))
            provided.insert(sym);
    std::vector<std::string> problems;
    for (const std::string &lib : info.needed)
        problems.push_back("needs " + lib);
    for (const std::string &what : info.constructors)
        problems.push_back("runs static constructors (" + what + ")");
    for (const std::string &sym : info.undefined)
        if (!kernel_symbol_set().count(sym) && !provided.count(sym))
            problems.push_back("needs " + sym);
    return problems;
}

ModuleFileInfo read_module_info(const std::string &path)
{
    ModuleFileInfo out;
    ElfInfo info;
    // On failure only out.error is set.
    if (!read_elf(path, info, out.error))
        return out;
    out.texts = info.modinfo;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    Elf32_Ehdr eh;
    // The copies here have no bounds checks of their own; they rely on read_elf having accepted
    // the file.
    std::memcpy(&eh, data.data(), sizeof eh);
    std::vector<Elf32_Shdr> sh(eh.e_shnum);
    std::memcpy(sh.data(), data.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf32_Shdr));
    // Bytes at a link-time address, from the section that holds them.
    auto at = [&](uint32_t addr, uint32_t n, std::vector<uint8_t> &bytes) {
        for (const Elf32_Shdr &s : sh)
            if (s.sh_type == SHT_PROGBITS && s.sh_addr && addr >= s.sh_addr &&
                uint64_t(addr) + n <= uint64_t(s.sh_addr) + s.sh_size) {
                const unsigned char *p = data.data() + s.sh_offset + (addr - s.sh_addr);
                bytes.assign(p, p + n);
                return true;
            }
        return false;
    };
    const std::string prefix = "__module_", suffix = "_device_table";
    // Looks for names like "__module_pci_device_table", whose type is "pci" and whose record size
    // is in "__module_pci_device_size". The type must not be empty, and a table without a readable
    // size is skipped.
    for (const auto &sym : info.locals) {
        const std::string &name = sym.first;
        if (name.size() <= prefix.size() + suffix.size() ||
            name.compare(0, prefix.size(), prefix) ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix))
            continue;
        std::string type = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        auto size_sym = info.locals.find(prefix + type + "_device_size");
        std::vector<uint8_t> ptr, size;
        if (size_sym == info.locals.end() || !at(sym.second.st_value, 4, ptr) ||
            !at(size_sym->second.st_value, 4, size))
            continue;
        ModuleFileInfo::Table t;
        t.type = type;
        // Both symbols are four-byte little-endian variables: one holds the record size, the other
        // the link-time address of the table. The top byte is widened first so that its shift
        // stays unsigned.
        t.record_size = size[0] | (size[1] << 8) | (size[2] << 16) | (uint32_t(size[3]) << 24);
        uint32_t table = ptr[0] | (ptr[1] << 8) | (ptr[2] << 16) | (uint32_t(ptr[3]) << 24);
        // Records are read until an all-zero one, the end of the section or 1024 of them. A record
        // size of 0, or of 4096 and more, leaves the table listed without records.
        for (uint32_t i = 0; t.record_size && t.record_size < 4096 && i < 1024; ++i) {
            std::vector<uint8_t> rec;
            if (!at(table + i * uint32_t(t.record_size), uint32_t(t.record_size), rec))
                break;
            if (std::all_of(rec.begin(), rec.end(), [](uint8_t b) { return b == 0; }))
                break;
            t.records.push_back(rec);
        }
        out.tables.push_back(t);
    }
    return out;
}

// Gives an empty list both for a file that cannot be read and for one that exports nothing.
std::vector<std::string> module_exports(const std::string &path)
{
    ElfInfo info;
    std::string error;
    if (!read_elf(path, info, error))
        return {};
    return info.exports;
}

} // namespace linux24
