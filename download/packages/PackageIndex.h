// The download utility's package manager.
//
// PackageIndex reads a Packages index file (plain or gzip), keeps for each
// package name the record that suits this processor, parses the category
// description and package sets that follow the records, builds the main tree
// (every package under its categories) and the view tree (the recommended
// arrangement) with their three-state selection, closes a selection over its
// dependencies and lists it in install order per location.
//
// Called by the wizard's packages and progress pages: the index is loaded on
// a worker thread of the packages page and used from its window thread
// afterwards, one thread at a time; there are no locks.  Nothing throws:
// operations answer bool and the reason for a false is the last error text
// (PackageIndex::SetError).  The PackageIndex owns its SelectionSet, which
// owns both trees; package records live as long as the PackageIndex (until
// the next load that replaces them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Package records

enum PackagePriority : int32_t {
    kPriorityRequired = 1,
    kPriorityOptional = 2,
};

// One heap record per package, plain C strings owned by the record.
struct PackageRecord {
    char *name;
    char *version;      // "Version:" [+ "-" + "Release:"]
    char *reserved;     // never set here; freed with the record when present
    int32_t priority;   // PackagePriority
    char *architecture; // may be null (virtual packages)
    char *filename;     // relative to the location
    uint32_t size;      // download size in bytes, at least 1
    char *description;
    uint32_t installedSize;  // bytes on disk
    uint32_t reservedNumber; // always 0
    int32_t location;        // index of the location entry it came from
};

// A record with every text copied; null when memory runs out.
PackageRecord *CopyPackageRecord(const PackageRecord &from);
void FreePackageRecord(void *record);

// ---------------------------------------------------------------------------
// Lists and graphs of package records

using PtrCompare = int (*)(const void *a, const void *b); // non-zero when equal
using PtrRelease = void (*)(void *data);

struct PtrListNode {
    void *data;
    PtrListNode *next;
};

// A singly linked list of data pointers.  The release callback is called for
// each item when the list is destroyed.
class PtrList
{
  public:
    PtrList() = default;
    PtrList(const PtrList &) = delete;
    PtrList &operator=(const PtrList &) = delete;
    ~PtrList() { Destroy(); }

    void Init(PtrCompare compare, PtrRelease release);
    void Destroy();
    // After the given node, or at the head for null; false when out of memory.
    bool InsertAfter(PtrListNode *after, void *data);
    bool Append(void *data) { return InsertAfter(tail_, data); }
    // Removes the node after the given one, or the head for null; returns its
    // data (null when there is no such node).
    void *RemoveAfter(PtrListNode *after);
    bool Contains(const void *data) const;
    // Appends unless contained: 0 added, 1 already there, -1 out of memory.
    int AddUnique(void *data);

    size_t Count() const { return count_; }
    PtrListNode *Head() const { return head_; }
    PtrListNode *Tail() const { return tail_; }

  private:
    size_t count_ = 0;
    PtrListNode *head_ = nullptr;
    PtrListNode *tail_ = nullptr;
    PtrCompare compare_ = nullptr;
    PtrRelease release_ = nullptr;
};

struct GraphNode {
    void *data;
    PtrList edges; // the GraphNode of each dependency
    size_t order;  // position in the graph's node order
    int mark;      // visiting mark of Sort
};

// Nodes carry data items (package records) and edges point from a package to
// the packages it depends on.  With a key callback the nodes are also kept in
// a name index, so that finding a node does not walk the list.
class PackageGraph
{
  public:
    using KeyOf = const char *(*)(const void *data);

    PackageGraph() = default;
    PackageGraph(const PackageGraph &) = delete;
    PackageGraph &operator=(const PackageGraph &) = delete;
    ~PackageGraph() { Destroy(); }

    void Init(PtrCompare compare, PtrRelease release, KeyOf key = nullptr);
    void Destroy();

    // 1 when a node with equal data exists, 0 when added (at the tail), -1
    // when out of memory.
    int AddNode(void *data);
    // 0 added, -1 when either node is missing or out of memory, 1 when the
    // edge existed.
    int AddEdge(const void *from, const void *to);
    // 0 and the node, or -1.
    int FindNode(const void *data, GraphNode **node) const;
    // 1 or 0 (0 also when `from` is missing).
    int HasEdge(const void *from, const void *to) const;
    // Only when no node has an edge to it and it has no edges itself; gives
    // back its data.  0 or -1.
    int RemoveNode(const void *data, void **out);
    int RemoveEdge(const void *from, const void *to);
    // Every node before the nodes it depends on, into `out` (which does not
    // own the items).  0, or -1 when a dependency is not a node.  A cycle is
    // not reported.
    int Sort(PtrList &out);

    size_t NodeCount() const { return nodeCount_; }
    size_t EdgeCount() const { return edgeCount_; }
    const PtrList &Nodes() const { return nodes_; }

  private:
    size_t nodeCount_ = 0;
    size_t edgeCount_ = 0;
    PtrCompare compare_ = nullptr;
    PtrRelease release_ = nullptr;
    KeyOf key_ = nullptr;
    PtrList nodes_;
    std::map<std::string, GraphNode *> byKey_;
    size_t nextOrder_ = 0;
};

// ---------------------------------------------------------------------------
// Package trees

enum TreeState : int {
    kStateNone = 0,   // nothing selected
    kStatePartly = 1, // partly selected
    kStateFull = 2,   // all selected
};

// One element of the main tree or the view tree.  A view item that stands
// for a main-tree item carries a link to it, and its texts, size, flags,
// counts and first child are the linked item's; its parent and next sibling
// are its own, so walks stay in the tree they started in.
class PackageTreeItem
{
  public:
    PackageTreeItem(const PackageTreeItem &) = delete;
    PackageTreeItem &operator=(const PackageTreeItem &) = delete;
    ~PackageTreeItem(); // deletes the whole subtree

    // A root item.
    static PackageTreeItem *NewRoot(const std::string &name);
    // New last child: an unlinked one with the name, or one linked to target.
    PackageTreeItem *AddChild(const std::string &name);
    PackageTreeItem *AddLinkedChild(PackageTreeItem *target);

    PackageTreeItem *Link() const { return link_; }
    PackageTreeItem *Parent() const { return parent_; }
    PackageTreeItem *NextSibling() const { return nextSibling_; }
    PackageTreeItem *FirstChild() const { return Target()->firstChild_; }

    const std::string &Name() const { return Target()->name_; }
    const std::string &Description() const { return Target()->description_; }
    const std::string &Version() const { return Target()->version_; }
    const std::string &LocationText() const { return Target()->locationText_; }
    const std::string &Languages() const { return Target()->languages_; }
    uint32_t Size() const { return Target()->size_; }
    bool IsSelected() const { return Target()->selected_ != 0; }
    bool IsRequired() const { return Target()->required_ != 0; }
    bool IsPackage() const { return link_ != nullptr || packageFlag_ != 0; }
    int32_t PartCount() const { return Target()->partCount_; }
    int32_t RequiredCounter() const { return Target()->requiredCounter_; }
    uint32_t FullParts() const { return Target()->fullParts_; }
    uint32_t PartialParts() const { return Target()->partialParts_; }

    void SetDescription(const std::string &text) { Target()->description_ = text; }
    void SetVersion(const std::string &text) { Target()->version_ = text; }
    void SetLocationText(const std::string &text) { Target()->locationText_ = text; }
    void AppendLanguage(const std::string &text) { Target()->languages_ += text; }
    void SetSize(uint32_t size) { Target()->size_ = size; }
    void SetRequired(bool required) { Target()->required_ = required; }
    void SetPackage(bool package) { packageFlag_ = package; }
    void CountRequired() { ++Target()->requiredCounter_; }
    // Also counts the change in the parent's full parts.
    void SetSelected(bool selected);
    void SetParts(int32_t parts, uint32_t full, uint32_t partial);

    // kStateNone, kStatePartly or kStateFull.
    int State() const;

  private:
    PackageTreeItem(const std::string &name, PackageTreeItem *link, PackageTreeItem *parent);
    PackageTreeItem *Target() { return link_ ? link_->Target() : this; }
    const PackageTreeItem *Target() const { return link_ ? link_->Target() : this; }
    void Append(PackageTreeItem *child);

    PackageTreeItem *link_;
    std::string name_;
    std::string description_;
    std::string version_;
    std::string locationText_;
    std::string languages_;
    PackageTreeItem *parent_;
    PackageTreeItem *nextSibling_ = nullptr;
    PackageTreeItem *firstChild_ = nullptr;
    PackageTreeItem *lastChild_ = nullptr; // where the next child goes
    int32_t partCount_ = 0;
    uint32_t size_ = 0;
    int32_t requiredCounter_ = 0;
    uint32_t fullParts_ = 0;
    uint32_t partialParts_ = 0;
    uint8_t selected_ = 0;
    uint8_t required_ = 0;
    uint8_t packageFlag_ = 0;
};

using NameSet = std::set<std::string>;
using DependencyMap = std::map<std::string, NameSet>;

enum SelectionMode : int {
    kModeAll = 0,  // the main tree ("All packages")
    kModeView = 1, // the view tree ("Recommended packages")
};

// The two trees, the name index of the current one with its search cursor,
// and the inclusion and condition rules of the view tree.
class SelectionSet
{
  public:
    SelectionSet() = default;
    SelectionSet(const SelectionSet &) = delete;
    SelectionSet &operator=(const SelectionSet &) = delete;
    virtual ~SelectionSet();

    // Stores the mode, rebuilds the index and updates the current tree's
    // states; returns the previous mode.
    int SetMode(int mode);
    int Mode() const { return mode_; }
    PackageTreeItem *&CurrentRoot() { return mode_ == kModeView ? viewRoot_ : mainRoot_; }
    PackageTreeItem *&MainRoot() { return mainRoot_; }
    PackageTreeItem *&ViewRoot() { return viewRoot_; }
    void DeleteTrees();

    void RebuildIndex();
    bool FindItem(const std::string &name, PackageTreeItem *&item) const;
    // Selects or deselects every package of the item's subtree and returns
    // the selected size of the main tree in KB (also stored in kb).
    uint32_t SelectItem(PackageTreeItem *item, uint32_t &kb, bool select);
    // Names of indexed items without children whose state is not 0.
    void CollectSelected(NameSet &names) const;
    // Case-blind search of the text in the index's names from the cursor on;
    // the path runs from the top-level category down to the hit.
    bool Search(const std::string &text, std::vector<PackageTreeItem *> &path, bool restart);
    // Recomputes the counts of the list that starts at the item; returns the
    // combined state of the item and its following siblings (-1: none).
    int UpdateStates(PackageTreeItem *item);

    void AddInclusion(const std::string &including, const std::string &included);
    void AddCondition(const std::string &condition, const std::string &conditional);
    void ClearConditions() { conditions_.clear(); }
    const std::map<std::string, NameSet> &Inclusions() const { return included_; }
    const std::map<std::string, NameSet> &Conditions() const { return conditions_; }
    // Names that the category includes whose items are not selected.
    void IncludedNotSelected(const std::string &category,
                             std::vector<PackageTreeItem *> &items) const;

  private:
    PackageTreeItem *mainRoot_ = nullptr;
    PackageTreeItem *viewRoot_ = nullptr;
    std::map<std::string, PackageTreeItem *> index_;
    std::map<std::string, PackageTreeItem *>::const_iterator cursor_ = index_.end();
    int mode_ = kModeAll;
    std::map<std::string, NameSet> included_;   // including category -> included names
    std::map<std::string, NameSet> includers_;  // included name -> including categories
    std::map<std::string, NameSet> conditions_; // condition -> conditional names
    uint32_t selectedKb_ = 0;
};

// The process-wide map from category name to view-tree item; filled while a
// view tree is parsed.
std::map<std::string, PackageTreeItem *> &CategoryMap();

// ---------------------------------------------------------------------------
// The index

enum LocationMethod : int {
    kMethodLocal = -1, // a plain path
    kMethodFtp = 0,
    kMethodHttp = 1,
    kMethodVantor = 2,
    kMethodFile = 3,
    kMethodCdrom = 4,
};

struct LocationEntry {
    int method = kMethodLocal;
    std::string host;
    std::string path;
};

struct SetRecord {
    std::string name;
    std::string description;
    std::string language;
    NameSet packages;  // members
    NameSet collected; // names before filtering
};

class PackageIndex
{
  public:
    PackageIndex();
    PackageIndex(const PackageIndex &) = delete;
    PackageIndex &operator=(const PackageIndex &) = delete;
    virtual ~PackageIndex();

    // Loading (the wizard always replaces).
    bool LoadIndex(const std::string &path, bool replace);
    bool CheckVirtualPackages();
    bool FindPackage(const std::string &name, PackageRecord *&record) const;
    SelectionSet *GetSelectionSet() { return selection_; }
    bool SetError(const std::string &text);
    const std::string &LastError() const { return error_; }

    // Selection and order.
    void ClearSelection();
    bool AddWithDependencies(const NameSet &names, DependencyMap &unresolved, bool reset);
    bool CompleteSelection();
    bool OrderSelection();
    bool GetLocationPackages(size_t location, std::vector<PackageRecord *> &list) const;

    // Steps of the load.
    bool ReadIndexLines(const std::string &path, std::vector<std::string> &lines,
                        LocationEntry &location);
    bool PreferExistingVariant(const PackageRecord &existing, const PackageRecord &candidate,
                               const std::string &setting) const;
    bool AddDependencyToken(const std::string &token, std::vector<std::string> &collected);
    bool ParseCategories(std::vector<SetRecord> &packageSets, std::vector<SetRecord> &languageSets,
                         const std::vector<std::string> &lines);
    bool ParseCategoryBlock(const std::vector<std::string> &lines, size_t &position,
                            PackageTreeItem *&parent, bool view);
    bool SplitLine(std::string &key, std::string &value, const std::string &line,
                   const std::string &separator);
    bool ParseSets(const std::vector<std::string> &lines, std::vector<SetRecord> &packageSets,
                   std::vector<SetRecord> &languageSets);

    // Where the log lines and the diagnostic lines go (standard error, or the
    // debugger output on Windows, by default).
    void SetLog(std::function<void(const std::string &)> sink) { log_ = std::move(sink); }

    const PackageGraph &Packages() const { return packages_; }
    const PackageGraph &Selection() const { return selectionGraph_; }
    const NameSet &SelectedNames() const { return selectedNames_; }
    const std::map<uint32_t, NameSet> &VirtualPackages() const { return virtuals_; }
    const std::vector<LocationEntry> &Locations() const { return locations_; }
    const std::vector<SetRecord> &PackageSets() const { return packageSets_; }
    const std::vector<SetRecord> &LanguageSets() const { return languageSets_; }
    const std::string &Language() const { return language_; }

  private:
    bool LoadLines(const std::vector<std::string> &lines, bool replace);
    bool FirstPass(const std::vector<std::string> &lines, int32_t location,
                   std::map<std::string, size_t> &firstLines);
    bool StoreRecord(PackageRecord *record, size_t firstLine,
                     std::map<std::string, size_t> &firstLines);
    bool SecondPass(const std::vector<std::string> &lines,
                    const std::map<std::string, size_t> &firstLines);
    bool AddVirtualPackage(const std::string &token, const NameSet &alternatives,
                           std::string &name);
    bool FillMainTree();
    void ClearLoaded();
    bool ParseCategoryBlockAt(const std::vector<std::string> &lines, size_t &position,
                              PackageTreeItem *&parent, bool view, unsigned depth);
    bool ParseKeywordLine(const std::string &line, size_t position, PackageTreeItem *category);
    bool PackageGraphNode(const std::string &name, GraphNode *&node) const;
    const NameSet *VirtualSet(const std::string &name) const;
    std::string WantedDependency(const std::string &edge) const;
    void CheckEdges(const std::vector<GraphNode *> &packages, DependencyMap *unresolved);
    bool AddSelected(const std::vector<GraphNode *> &packages, size_t &added);
    void Log(const std::string &text) const;

    PackageGraph packages_;
    PackageGraph selectionGraph_;
    NameSet selectedNames_;
    std::map<size_t, std::vector<PackageRecord *>> locationLists_;
    std::map<std::string, PackageRecord *> packageMap_;
    std::map<std::string, std::vector<PackageRecord *>> variants_;
    std::map<uint32_t, NameSet> virtuals_;
    std::map<NameSet, uint32_t> virtualBySet_;
    DependencyMap missing_;
    std::vector<LocationEntry> locations_;
    std::vector<SetRecord> packageSets_;
    std::vector<SetRecord> languageSets_;
    std::string language_;
    std::string cdMountDir_;
    std::string error_;
    SelectionSet *selection_;
    bool installedSizeSets_ = false;
    std::function<void(const std::string &)> log_;
};

// ---------------------------------------------------------------------------
// Processor and text helpers

struct ProcessorRecord {
    std::string architecture; // base word and model, as package architectures
    std::string longName;
    bool multiprocessor = false;
    uint32_t reserved = 0;
};

// What Windows reports: GetVersionExA (known = false when it failed) and
// GetSystemInfo.
struct SystemValues {
    bool versionKnown = true;
    uint32_t platformId = 2;            // VER_PLATFORM_WIN32_NT
    uint16_t processorArchitecture = 0; // PROCESSOR_ARCHITECTURE_INTEL
    uint32_t processorType = 586;
    uint16_t processorLevel = 6;
    uint32_t processorCount = 1;
};

ProcessorRecord ProcessorFromSystem(const SystemValues &values);
// The record of this machine, worked out on the first call.
const ProcessorRecord &DetectCpu();
// What this machine reports: on Windows the two calls, elsewhere the values
// of SystemValues' defaults.
SystemValues MachineSystemValues();
// Makes DetectCpu work from the given values, or again from the machine's
// for null, at its next call (for tests).
void OverrideSystemValues(const SystemValues *values);
// "Athlon" when the long name holds it, else the architecture.
std::string ProcessorName();

void Trim(std::string &text);
void Split(const std::string &text, char separator, std::vector<std::string> &pieces);
std::string UnsignedText(uint32_t value);
