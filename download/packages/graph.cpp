// Lists and graphs of package records.
#include "packages/PackageIndex.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace
{

char *CopyText(const char *text, bool &ok)
{
    if (!text)
        return nullptr;
    char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    if (!copy) {
        ok = false;
        return nullptr;
    }
    std::strcpy(copy, text);
    return copy;
}

enum Mark { kUnvisited = 0, kInProgress = 1, kDone = 2 };

} // namespace

PackageRecord *CopyPackageRecord(const PackageRecord &from)
{
    PackageRecord *record = static_cast<PackageRecord *>(std::calloc(1, sizeof(PackageRecord)));
    if (!record)
        return nullptr;
    *record = from;
    bool ok = true;
    record->name = CopyText(from.name, ok);
    record->version = CopyText(from.version, ok);
    record->reserved = CopyText(from.reserved, ok);
    record->architecture = CopyText(from.architecture, ok);
    record->filename = CopyText(from.filename, ok);
    record->description = CopyText(from.description, ok);
    if (!ok) {
        FreePackageRecord(record);
        return nullptr;
    }
    return record;
}

void FreePackageRecord(void *data)
{
    PackageRecord *record = static_cast<PackageRecord *>(data);
    if (!record)
        return;
    std::free(record->name);
    std::free(record->version);
    std::free(record->reserved);
    std::free(record->architecture);
    std::free(record->filename);
    std::free(record->description);
    std::free(record);
}

// --- PtrList ---------------------------------------------------------------

void PtrList::Init(PtrCompare compare, PtrRelease release)
{
    Destroy();
    compare_ = compare;
    release_ = release;
}

void PtrList::Destroy()
{
    while (head_) {
        void *data = RemoveAfter(nullptr);
        if (release_)
            release_(data);
    }
    count_ = 0;
    head_ = tail_ = nullptr;
}

bool PtrList::InsertAfter(PtrListNode *after, void *data)
{
    PtrListNode *node = new (std::nothrow) PtrListNode{data, nullptr};
    if (!node)
        return false;
    if (after) {
        node->next = after->next;
        after->next = node;
        if (tail_ == after)
            tail_ = node;
    } else {
        node->next = head_;
        head_ = node;
        if (!tail_)
            tail_ = node;
    }
    ++count_;
    return true;
}

void *PtrList::RemoveAfter(PtrListNode *after)
{
    PtrListNode *node = after ? after->next : head_;
    if (!node)
        return nullptr;
    if (after)
        after->next = node->next;
    else
        head_ = node->next;
    if (tail_ == node)
        tail_ = after;
    void *data = node->data;
    delete node;
    --count_;
    return data;
}

bool PtrList::Contains(const void *data) const
{
    for (PtrListNode *node = head_; node; node = node->next) {
        if (compare_ ? compare_(node->data, data) != 0 : node->data == data)
            return true;
    }
    return false;
}

int PtrList::AddUnique(void *data)
{
    if (Contains(data))
        return 1;
    return Append(data) ? 0 : -1;
}

// --- PackageGraph ------------------------------------------------------------

void PackageGraph::Init(PtrCompare compare, PtrRelease release, KeyOf key)
{
    Destroy();
    compare_ = compare;
    release_ = release;
    key_ = key;
    nodes_.Init(nullptr, nullptr);
}

void PackageGraph::Destroy()
{
    while (nodes_.Head()) {
        GraphNode *node = static_cast<GraphNode *>(nodes_.RemoveAfter(nullptr));
        node->edges.Destroy();
        if (release_)
            release_(node->data);
        delete node;
    }
    byKey_.clear();
    nodeCount_ = edgeCount_ = 0;
    nextOrder_ = 0;
}

int PackageGraph::FindNode(const void *data, GraphNode **found) const
{
    if (!data)
        return -1;
    if (key_) {
        auto it = byKey_.find(key_(data));
        if (it == byKey_.end())
            return -1;
        *found = it->second;
        return 0;
    }
    for (PtrListNode *n = nodes_.Head(); n; n = n->next) {
        GraphNode *node = static_cast<GraphNode *>(n->data);
        if (compare_(node->data, data)) {
            *found = node;
            return 0;
        }
    }
    return -1;
}

int PackageGraph::AddNode(void *data)
{
    GraphNode *existing;
    if (FindNode(data, &existing) == 0)
        return 1;
    GraphNode *node = new (std::nothrow) GraphNode{data, {}, nextOrder_, kUnvisited};
    if (!node)
        return -1;
    node->edges.Init(nullptr, nullptr);
    try {
        if (key_)
            byKey_.emplace(key_(data), node);
    } catch (const std::bad_alloc &) {
        delete node;
        return -1;
    }
    if (!nodes_.Append(node)) {
        if (key_)
            byKey_.erase(key_(data));
        delete node;
        return -1;
    }
    ++nextOrder_;
    ++nodeCount_;
    return 0;
}

int PackageGraph::AddEdge(const void *from, const void *to)
{
    GraphNode *source, *target;
    if (FindNode(from, &source) != 0 || FindNode(to, &target) != 0)
        return -1;
    switch (source->edges.AddUnique(target)) {
    case 1:
        return 1;
    case 0:
        ++edgeCount_;
        return 0;
    default:
        return -1;
    }
}

int PackageGraph::HasEdge(const void *from, const void *to) const
{
    GraphNode *source, *target;
    if (FindNode(from, &source) != 0 || FindNode(to, &target) != 0)
        return 0;
    return source->edges.Contains(target) ? 1 : 0;
}

int PackageGraph::RemoveEdge(const void *from, const void *to)
{
    GraphNode *source, *target;
    if (FindNode(from, &source) != 0 || FindNode(to, &target) != 0)
        return -1;
    PtrListNode *before = nullptr;
    for (PtrListNode *n = source->edges.Head(); n; before = n, n = n->next) {
        if (n->data == target) {
            source->edges.RemoveAfter(before);
            --edgeCount_;
            return 0;
        }
    }
    return -1;
}

int PackageGraph::RemoveNode(const void *data, void **out)
{
    GraphNode *node;
    if (FindNode(data, &node) != 0 || node->edges.Count() != 0)
        return -1;
    PtrListNode *before = nullptr, *at = nullptr;
    for (PtrListNode *n = nodes_.Head(); n; n = n->next) {
        GraphNode *other = static_cast<GraphNode *>(n->data);
        if (other->edges.Contains(node))
            return -1;
        if (other == node)
            at = n;
        else if (!at)
            before = n;
    }
    if (!at)
        return -1;
    nodes_.RemoveAfter(before);
    if (key_)
        byKey_.erase(key_(node->data));
    *out = node->data;
    delete node;
    --nodeCount_;
    return 0;
}

int PackageGraph::Sort(PtrList &out)
{
    for (PtrListNode *n = nodes_.Head(); n; n = n->next)
        static_cast<GraphNode *>(n->data)->mark = kUnvisited;

    // Depth first with an explicit stack: a chain of dependencies as long as
    // the index must not exhaust a thread's stack.
    struct Frame {
        GraphNode *node;
        PtrListNode *nextEdge;
    };
    std::vector<Frame> stack;
    for (PtrListNode *n = nodes_.Head(); n; n = n->next) {
        GraphNode *start = static_cast<GraphNode *>(n->data);
        if (start->mark != kUnvisited)
            continue;
        start->mark = kInProgress;
        stack.push_back({start, start->edges.Head()});
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.nextEdge) {
                GraphNode *target = static_cast<GraphNode *>(top.nextEdge->data);
                top.nextEdge = top.nextEdge->next;
                GraphNode *check;
                if (FindNode(target->data, &check) != 0)
                    return -1;
                if (target->mark == kUnvisited) {
                    target->mark = kInProgress;
                    stack.push_back({target, target->edges.Head()});
                }
                continue;
            }
            top.node->mark = kDone;
            if (!out.InsertAfter(nullptr, top.node->data))
                return -1;
            stack.pop_back();
        }
    }
    return 0;
}
