// libFuzzer target: an index of any bytes (gzip when it starts like gzip) is
// loaded and checked, then its trees are ticked, searched and its selection
// closed and ordered; every selected package must be listed once.
#include "packages/PackageIndex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::string FileFor(bool gzip)
{
    static const std::string base = "/tmp/fuzz_package_index." + std::to_string(getpid());
    return base + (gzip ? ".gz" : "");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = [] {
        SystemValues values;
        OverrideSystemValues(&values);
        // The input files go with the process (the names are made first, so
        // that they outlive the handler).
        FileFor(false);
        std::atexit([] {
            std::remove(FileFor(false).c_str());
            std::remove(FileFor(true).c_str());
        });
        return true;
    }();
    (void)once;
    bool gzip = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    std::string file = FileFor(gzip);
    std::FILE *out = std::fopen(file.c_str(), "wb");
    if (!out)
        std::abort();
    if (size && std::fwrite(data, 1, size, out) != size)
        std::abort();
    std::fclose(out);

    PackageIndex index;
    index.SetLog([](const std::string &) {});
    bool loaded = index.LoadIndex(file, true);
    if (loaded && index.CheckVirtualPackages()) {
        SelectionSet *set = index.GetSelectionSet();
        uint32_t kb;
        for (int mode : {kModeView, kModeAll}) {
            set->SetMode(mode);
            PackageTreeItem *root = set->CurrentRoot();
            if (root && root->FirstChild())
                set->SelectItem(root->FirstChild(), kb, true);
            std::vector<PackageTreeItem *> path;
            set->Search("a", path, true);
            set->Search("a", path, false);
        }
        NameSet ticked;
        set->CollectSelected(ticked);
        index.ClearSelection();
        DependencyMap unresolved;
        index.AddWithDependencies(ticked, unresolved, true);
        index.CompleteSelection();
        if (!index.OrderSelection())
            std::abort();
        size_t listed = 0;
        std::vector<PackageRecord *> list;
        for (size_t location = 0; index.GetLocationPackages(location, list); ++location)
            listed += list.size();
        if (listed != index.Selection().NodeCount())
            std::abort();
    }
    // The reload of another index starts over.
    index.LoadIndex(file, true);
    return 0;
}
