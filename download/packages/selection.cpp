// The selection: ticked packages with their dependencies, the closure over
// what they miss, and the install order per location.
#include "packages/PackageIndex.h"

#include "texts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{

int SameName(const void *a, const void *b)
{
    return std::strcmp(static_cast<const PackageRecord *>(a)->name,
                       static_cast<const PackageRecord *>(b)->name) == 0;
}

const char *NameOf(const void *record)
{
    return static_cast<const PackageRecord *>(record)->name;
}

const char *NodeName(const GraphNode *node)
{
    return NameOf(node->data);
}

bool ByOrder(const GraphNode *a, const GraphNode *b)
{
    return a->order < b->order;
}

// A key record for looking a name up in a graph.
struct NameKey {
    PackageRecord record{};
    explicit NameKey(const std::string &name) { record.name = const_cast<char *>(name.c_str()); }
};

} // namespace

bool PackageIndex::PackageGraphNode(const std::string &name, GraphNode *&node) const
{
    NameKey key(name);
    return packages_.FindNode(&key.record, &node) == 0;
}

void PackageIndex::ClearSelection()
{
    selectedNames_.clear();
    locationLists_.clear();
    missing_.clear();
    selectionGraph_.Init(SameName, FreePackageRecord, NameOf);
}

// The alternatives of a virtual package's name; null for any other name,
// also for one spelt like a virtual package that has no such set.
const NameSet *PackageIndex::VirtualSet(const std::string &name) const
{
    const size_t prefix = std::strlen(texts::kVirtualName);
    if (name.compare(0, prefix, texts::kVirtualName) != 0 || name.size() == prefix)
        return nullptr;
    uint64_t n = 0;
    for (size_t i = prefix; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return nullptr;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
        if (n > UINT32_MAX)
            return nullptr;
    }
    auto set = virtuals_.find(static_cast<uint32_t>(n));
    if (set == virtuals_.end() || set->second.empty())
        return nullptr;
    return &set->second;
}

// The package a dependency edge asks for: the edge's own name, or for a
// virtual package the first alternative (in name order) that is selected or
// already missing, else the first one.
std::string PackageIndex::WantedDependency(const std::string &edge) const
{
    const NameSet *alternatives = VirtualSet(edge);
    if (!alternatives)
        return edge;
    for (const std::string &alternative : *alternatives) {
        if (selectedNames_.count(alternative) || missing_.count(alternative))
            return alternative;
    }
    return *alternatives->begin();
}

bool PackageIndex::AddSelected(const std::vector<GraphNode *> &packages, size_t &added)
{
    added = 0;
    for (GraphNode *node : packages) {
        const PackageRecord *record = static_cast<const PackageRecord *>(node->data);
        if (selectedNames_.count(record->name))
            continue;
        PackageRecord *copy = CopyPackageRecord(*record);
        if (!copy)
            return SetError(texts::kMemory);
        int result = selectionGraph_.AddNode(copy);
        if (result != 0)
            FreePackageRecord(copy);
        if (result < 0)
            return SetError(texts::kMemory);
        if (result == 0) {
            selectedNames_.insert(record->name);
            ++added;
        }
    }
    return true;
}

// Adds the edges of each package (in node order) whose dependency is
// selected, and enters the others in the missing-dependency map (and in
// unresolved, when given).
void PackageIndex::CheckEdges(const std::vector<GraphNode *> &packages, DependencyMap *unresolved)
{
    for (GraphNode *node : packages) {
        const PackageRecord *from = static_cast<const PackageRecord *>(node->data);
        for (PtrListNode *edge = node->edges.Head(); edge; edge = edge->next) {
            std::string wanted = WantedDependency(NodeName(static_cast<GraphNode *>(edge->data)));
            NameKey to(wanted);
            if (selectionGraph_.HasEdge(from, &to.record) ||
                selectionGraph_.AddEdge(from, &to.record) >= 0)
                continue;
            missing_[wanted].insert(from->name);
            if (unresolved)
                (*unresolved)[from->name].insert(wanted);
        }
    }
}

bool PackageIndex::AddWithDependencies(const NameSet &names, DependencyMap &unresolved, bool reset)
{
    try {
        if (reset)
            missing_.clear();
        std::vector<GraphNode *> named;
        for (const std::string &name : names) {
            GraphNode *node;
            if (PackageGraphNode(name, node))
                named.push_back(node);
        }
        std::sort(named.begin(), named.end(), ByOrder);
        size_t added;
        if (!AddSelected(named, added))
            return false;
        if (added == 0) {
            unresolved.clear();
            missing_.clear();
            return true;
        }
        CheckEdges(named, &unresolved);
        return unresolved.empty();
    } catch (const std::bad_alloc &) {
        return SetError(texts::kMemory);
    }
}

bool PackageIndex::CompleteSelection()
{
    try {
        // Each pass adds what the previous one found missing, then checks the
        // packages added now and those that still miss something; packages
        // whose dependencies were all met stay met.  This is the closure that
        // checking every selected package on each pass gives, in one walk of
        // the chain.
        while (!missing_.empty()) {
            std::vector<GraphNode *> adding, checking;
            NameSet seen;
            auto check = [&](const std::string &name) {
                GraphNode *node;
                if (seen.insert(name).second && PackageGraphNode(name, node))
                    checking.push_back(node);
            };
            for (const auto &entry : missing_) {
                std::string name = entry.first;
                if (const NameSet *alternatives = VirtualSet(name)) {
                    bool any = false;
                    for (const std::string &alternative : *alternatives)
                        any = any || selectedNames_.count(alternative) != 0;
                    if (any)
                        continue;
                    name = *alternatives->begin();
                } else {
                    for (const std::string &needing : entry.second)
                        check(needing);
                }
                GraphNode *node;
                if (!selectedNames_.count(name) && PackageGraphNode(name, node))
                    adding.push_back(node);
            }
            std::sort(adding.begin(), adding.end(), ByOrder);
            adding.erase(std::unique(adding.begin(), adding.end()), adding.end());
            size_t added;
            if (!AddSelected(adding, added))
                return false;
            missing_.clear();
            if (added == 0)
                break; // what is missing is in no graph: dropped
            for (GraphNode *node : adding)
                check(NodeName(node));
            std::sort(checking.begin(), checking.end(), ByOrder);
            CheckEdges(checking, nullptr);
        }
        return true;
    } catch (const std::bad_alloc &) {
        return SetError(texts::kMemory);
    }
}

bool PackageIndex::OrderSelection()
{
    try {
        PtrList order;
        order.Init(nullptr, nullptr);
        if (selectionGraph_.Sort(order) != 0)
            return SetError(texts::kMemory);
        locationLists_.clear();
        for (size_t i = 0; i < locations_.size(); ++i)
            locationLists_[i];
        for (PtrListNode *n = order.Head(); n; n = n->next) {
            const PackageRecord *selected = static_cast<const PackageRecord *>(n->data);
            // The wizard keeps these: hand out the index's own records, which
            // live as long as the index, not the selection's copies.
            PackageRecord *record;
            if (!FindPackage(selected->name, record) || record->location < 0)
                continue;
            locationLists_[static_cast<size_t>(record->location)].push_back(record);
        }
        for (auto &entry : locationLists_) {
            std::stable_partition(
                entry.second.begin(), entry.second.end(),
                [](const PackageRecord *record) { return record->priority != kPriorityRequired; });
        }
        return true;
    } catch (const std::bad_alloc &) {
        return SetError(texts::kMemory);
    }
}

bool PackageIndex::GetLocationPackages(size_t location, std::vector<PackageRecord *> &list) const
{
    auto it = locationLists_.find(location);
    if (it == locationLists_.end())
        return false;
    list = it->second;
    return true;
}
