// Package tree items, their states, and the selection set over both trees.
#include "packages/PackageIndex.h"

#include <cctype>
#include <vector>

// --- PackageTreeItem --------------------------------------------------------

PackageTreeItem::PackageTreeItem(const std::string &name, PackageTreeItem *link,
                                 PackageTreeItem *parent)
    : link_(link), name_(link ? std::string() : name), parent_(parent)
{
}

PackageTreeItem::~PackageTreeItem()
{
    // The subtree goes with an explicit stack: a category may hold tens of
    // thousands of packages, and a thread's stack is small.
    std::vector<PackageTreeItem *> pending;
    for (PackageTreeItem *child = firstChild_; child; child = child->nextSibling_)
        pending.push_back(child);
    firstChild_ = lastChild_ = nullptr;
    while (!pending.empty()) {
        PackageTreeItem *item = pending.back();
        pending.pop_back();
        for (PackageTreeItem *child = item->firstChild_; child; child = child->nextSibling_)
            pending.push_back(child);
        item->firstChild_ = item->lastChild_ = nullptr;
        delete item;
    }
}

PackageTreeItem *PackageTreeItem::NewRoot(const std::string &name)
{
    return new PackageTreeItem(name, nullptr, nullptr);
}

void PackageTreeItem::Append(PackageTreeItem *child)
{
    if (lastChild_)
        lastChild_->nextSibling_ = child;
    else
        firstChild_ = child;
    lastChild_ = child;
    ++partCount_;
}

PackageTreeItem *PackageTreeItem::AddChild(const std::string &name)
{
    PackageTreeItem *child = new PackageTreeItem(name, nullptr, this);
    Append(child);
    return child;
}

PackageTreeItem *PackageTreeItem::AddLinkedChild(PackageTreeItem *target)
{
    PackageTreeItem *child = new PackageTreeItem(std::string(), target, this);
    Append(child);
    return child;
}

void PackageTreeItem::SetSelected(bool selected)
{
    PackageTreeItem *target = Target();
    if (parent_ && (target->selected_ != 0) != selected) {
        if (selected)
            ++parent_->Target()->fullParts_;
        else if (parent_->Target()->fullParts_ > 0)
            --parent_->Target()->fullParts_;
    }
    target->selected_ = selected;
}

void PackageTreeItem::SetParts(int32_t parts, uint32_t full, uint32_t partial)
{
    PackageTreeItem *target = Target();
    target->partCount_ = parts;
    target->requiredCounter_ = 0;
    target->fullParts_ = full;
    target->partialParts_ = partial;
    target->required_ = parts == 0;
}

int PackageTreeItem::State() const
{
    if (IsPackage())
        return IsSelected() ? kStateFull : kStateNone;
    const PackageTreeItem *target = Target();
    if (target->fullParts_ == static_cast<uint32_t>(target->partCount_))
        return kStateFull;
    if (target->fullParts_ != 0 || target->partialParts_ != 0)
        return kStatePartly;
    return kStateNone;
}

// --- SelectionSet -------------------------------------------------------------

namespace
{

constexpr int kNoState = -1;

int Fold(int result, int state)
{
    if (state == kNoState)
        return result;
    if (result == kNoState)
        return state;
    if (result == kStatePartly)
        return kStatePartly;
    if (result == state)
        return result;
    return kStatePartly;
}

std::string Lower(const std::string &text)
{
    std::string lower = text;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Calls visit for the item and every item below it (through links too), in
// depth-first order, without recursion.
template <typename Visit> void WalkSubtree(PackageTreeItem *item, Visit visit)
{
    if (!item)
        return;
    visit(item);
    std::vector<PackageTreeItem *> pending;
    if (item->FirstChild())
        pending.push_back(item->FirstChild());
    while (!pending.empty()) {
        PackageTreeItem *at = pending.back();
        pending.pop_back();
        visit(at);
        if (at->NextSibling())
            pending.push_back(at->NextSibling());
        if (at->FirstChild())
            pending.push_back(at->FirstChild());
    }
}

} // namespace

std::map<std::string, PackageTreeItem *> &CategoryMap()
{
    static std::map<std::string, PackageTreeItem *> categories;
    return categories;
}

SelectionSet::~SelectionSet()
{
    index_.clear();
    DeleteTrees();
}

void SelectionSet::DeleteTrees()
{
    index_.clear();
    cursor_ = index_.end();
    delete viewRoot_;
    viewRoot_ = nullptr;
    delete mainRoot_;
    mainRoot_ = nullptr;
}

int SelectionSet::SetMode(int mode)
{
    int previous = mode_;
    mode_ = mode;
    RebuildIndex();
    UpdateStates(CurrentRoot());
    return previous;
}

void SelectionSet::RebuildIndex()
{
    index_.clear();
    // Pre-order, so that a later item of the same name replaces an earlier.
    WalkSubtree(CurrentRoot(), [this](PackageTreeItem *item) { index_[item->Name()] = item; });
    cursor_ = index_.begin();
}

bool SelectionSet::FindItem(const std::string &name, PackageTreeItem *&item) const
{
    auto it = index_.find(name);
    if (it == index_.end())
        return false;
    item = it->second;
    return true;
}

int SelectionSet::UpdateStates(PackageTreeItem *item)
{
    if (!item)
        return kNoState;
    int result = kNoState;
    int32_t parts = 0;
    uint32_t full = 0, partial = 0;
    for (PackageTreeItem *at = item; at; at = at->NextSibling()) {
        if (at->IsPackage()) {
            int state = at->State();
            result = Fold(result, state);
            ++parts;
            if (state == kStateFull)
                ++full;
        }
        if (PackageTreeItem *child = at->FirstChild()) {
            int state = UpdateStates(child);
            result = Fold(result, state);
            ++parts;
            if (state == kStateFull)
                ++full;
            else if (state == kStatePartly)
                ++partial;
        }
    }
    if (PackageTreeItem *parent = item->Parent())
        parent->SetParts(parts, full, partial);
    return result;
}

uint32_t SelectionSet::SelectItem(PackageTreeItem *item, uint32_t &kb, bool select)
{
    WalkSubtree(item, [select](PackageTreeItem *at) {
        if (at->IsPackage())
            at->SetSelected(select);
    });
    UpdateStates(CurrentRoot());
    uint64_t bytes = 0;
    WalkSubtree(mainRoot_, [&bytes](PackageTreeItem *at) {
        if (at->IsPackage() && at->State() != kStateNone)
            bytes += at->Size();
    });
    selectedKb_ = static_cast<uint32_t>(bytes / 1024);
    kb = selectedKb_;
    return selectedKb_;
}

void SelectionSet::CollectSelected(NameSet &names) const
{
    for (const auto &entry : index_) {
        if (entry.second->State() != kStateNone && !entry.second->FirstChild())
            names.insert(entry.first);
    }
}

bool SelectionSet::Search(const std::string &text, std::vector<PackageTreeItem *> &path,
                          bool restart)
{
    path.clear();
    if (restart)
        cursor_ = index_.begin();
    std::string wanted = Lower(text);
    for (; cursor_ != index_.end(); ++cursor_) {
        if (Lower(cursor_->first).find(wanted) == std::string::npos)
            continue;
        // Up to the root of the tree the item lies in, which is left out.
        for (PackageTreeItem *at = cursor_->second; at && at->Parent(); at = at->Parent())
            path.insert(path.begin(), at);
        ++cursor_;
        return true;
    }
    return false;
}

void SelectionSet::AddInclusion(const std::string &including, const std::string &included)
{
    includers_[included].insert(including);
    for (auto &entry : includers_) {
        if (entry.second.count(included))
            entry.second.insert(including);
    }
    NameSet &names = included_[including];
    names.insert(included);
    auto own = included_.find(included);
    if (own != included_.end() && own->first != including) {
        NameSet copy = own->second;
        names.insert(copy.begin(), copy.end());
    }
}

void SelectionSet::AddCondition(const std::string &condition, const std::string &conditional)
{
    conditions_[condition].insert(conditional);
}

void SelectionSet::IncludedNotSelected(const std::string &category,
                                       std::vector<PackageTreeItem *> &items) const
{
    auto it = included_.find(category);
    if (it == included_.end())
        return;
    for (const std::string &name : it->second) {
        PackageTreeItem *item;
        if (FindItem(name, item) && item->State() == kStateNone)
            items.push_back(item);
    }
}
