// The category description and the package sets that follow the records of
// the index.
#include "packages/PackageIndex.h"

#include "texts.h"

#include <vector>

namespace
{

constexpr char kCategory[] = "Category";
constexpr char kOpen[] = "{";
constexpr char kSelected[] = "Selected";
constexpr char kHidden[] = "Hidden";
constexpr char kInclude[] = "Include:";
constexpr char kIfIncluded[] = "IfIncluded";
constexpr char kIfLang[] = "IfLang";
constexpr char kPackages[] = "Packages";
constexpr char kDescription[] = "Description";
constexpr char kClose[] = "}";
constexpr char kColon[] = ":";
constexpr char kThen[] = "Then";
constexpr char kCustomLine[] = "Category: Custom";
constexpr char kViewLine[] = "Category: View";
constexpr char kCustom[] = "Custom";
constexpr char kSetKey[] = "Set";
constexpr char kLangSetKey[] = "LangSet";
constexpr char kBranchesKey[] = "Branches";
constexpr char kAll[] = "all";

// Deeper nesting than any real description; beyond it the parser refuses
// instead of running out of stack.
constexpr unsigned kMaxDepth = 64;

bool Has(const std::string &line, const char *word)
{
    return line.find(word) != std::string::npos;
}

bool BeginsWith(const std::string &line, const char *word)
{
    return line.compare(0, std::char_traits<char>::length(word), word) == 0;
}

// A comma list: pieces without their outer blanks, empty ones dropped.
std::vector<std::string> ListOf(const std::string &text)
{
    std::vector<std::string> pieces, names;
    Split(text, ',', pieces);
    for (std::string &piece : pieces) {
        Trim(piece);
        if (!piece.empty())
            names.push_back(piece);
    }
    return names;
}

size_t FindLine(const std::vector<std::string> &lines, const char *text)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == text)
            return i;
    return lines.size();
}

} // namespace

bool PackageIndex::SplitLine(std::string &key, std::string &value, const std::string &line,
                             const std::string &separator)
{
    size_t at = line.find(separator);
    if (at == std::string::npos)
        return SetError(texts::kInvalidLine + line);
    key = line.substr(0, at);
    size_t start = at + separator.size();
    while (start < line.size() && line[start] == ' ')
        ++start;
    value = line.substr(start);
    return true;
}

bool PackageIndex::ParseCategories(std::vector<SetRecord> &packageSets,
                                   std::vector<SetRecord> &languageSets,
                                   const std::vector<std::string> &lines)
{
    size_t p = FindLine(lines, kCustomLine);
    if (p == lines.size())
        return SetError(texts::kCustomNotFound);
    selection_->ClearConditions();
    // The view tree links into the main tree, so it goes with it.
    if (selection_->MainRoot() || selection_->ViewRoot()) {
        selection_->SetMode(kModeAll);
        selection_->DeleteTrees();
    }
    PackageTreeItem *root = nullptr;
    bool parsed = ParseCategoryBlock(lines, p, root, false);
    selection_->MainRoot() = root;
    if (!parsed)
        return false;
    selection_->SetMode(kModeAll);

    p = FindLine(lines, kViewLine);
    if (p == lines.size())
        return SetError(texts::kViewNotFound);
    delete selection_->ViewRoot();
    selection_->ViewRoot() = nullptr;
    CategoryMap().clear();
    root = nullptr;
    parsed = ParseCategoryBlock(lines, p, root, true);
    selection_->ViewRoot() = root;
    if (!parsed)
        return false;

    selection_->SetMode(kModeView);
    bool ok = ParseSets(lines, packageSets, languageSets);
    selection_->SetMode(kModeAll);
    return ok;
}

bool PackageIndex::ParseCategoryBlock(const std::vector<std::string> &lines, size_t &position,
                                      PackageTreeItem *&parent, bool view)
{
    return ParseCategoryBlockAt(lines, position, parent, view, 0);
}

bool PackageIndex::ParseCategoryBlockAt(const std::vector<std::string> &lines, size_t &p,
                                        PackageTreeItem *&parent, bool view, unsigned depth)
{
    const size_t n = lines.size();
    if (p >= n || !Has(lines[p], kCategory))
        return SetError(std::string("No ") + kCategory + texts::kNoKeyword +
                        UnsignedText(static_cast<uint32_t>(p)));
    if (depth >= kMaxDepth)
        return SetError(texts::kTooDeep + UnsignedText(static_cast<uint32_t>(p)));

    while (p < n && Has(lines[p], kCategory)) {
        std::string key, name;
        if (!SplitLine(key, name, lines[p], kColon))
            return SetError(texts::kFailedToSplit + UnsignedText(static_cast<uint32_t>(p)) + " :" +
                            lines[p]);
        PackageTreeItem *item;
        if (parent) {
            item = parent->AddChild(name);
            item->SetPackage(true);
            parent->SetPackage(false);
            if (view)
                CategoryMap()[name] = item;
        } else {
            if (view)
                CategoryMap().clear();
            else if (name != kCustom)
                return SetError(texts::kRootNotCustom);
            item = PackageTreeItem::NewRoot(name);
            // Blocks that follow the top-level one directly become its
            // children.
            parent = item;
        }
        auto advance = [&]() {
            ++p;
            return p < n;
        };
        if (!advance())
            return SetError(texts::kSectionFor + name + texts::kNotCompleted);
        if (!Has(lines[p], kOpen))
            return SetError(texts::kNoBrace + UnsignedText(static_cast<uint32_t>(p)));
        if (!advance())
            return SetError(texts::kSectionFor + name + texts::kNotCompleted);

        bool nested = false;
        while (p < n && Has(lines[p], kCategory)) {
            nested = true;
            PackageTreeItem *child = item;
            if (!ParseCategoryBlockAt(lines, p, child, view, depth + 1))
                return false;
        }
        if (p >= n)
            return SetError(texts::kSectionNotCompleted);

        if (view) {
            while (Has(lines[p], kSelected) || Has(lines[p], kHidden) || Has(lines[p], kInclude) ||
                   Has(lines[p], kIfIncluded) || Has(lines[p], kIfLang)) {
                if (!ParseKeywordLine(lines[p], p, item))
                    return false;
                if (!advance())
                    return SetError(texts::kSectionNotCompleted);
            }
        } else if (!Has(lines[p], kPackages) && !nested) {
            return SetError(texts::kContentError + UnsignedText(static_cast<uint32_t>(p)));
        }

        if (Has(lines[p], kPackages)) {
            std::string value;
            if (!SplitLine(key, value, lines[p], kColon))
                return SetError(texts::kUnableToSplit + UnsignedText(static_cast<uint32_t>(p)) +
                                " :" + lines[p]);
            std::vector<std::string> names = ListOf(value);
            if (names.empty())
                return SetError(texts::kEmptyPackages);
            for (const std::string &package : names) {
                PackageTreeItem *child;
                if (view) {
                    PackageTreeItem *target;
                    if (!selection_->FindItem(package, target))
                        return SetError(texts::kCouldNotFind + package + texts::kInMainTree);
                    child = item->AddLinkedChild(target);
                } else {
                    child = item->AddChild(package);
                }
                child->SetPackage(true);
                item->SetPackage(false);
            }
            if (!advance())
                return SetError(texts::kSectionNotCompleted);
        }

        if (!Has(lines[p], kDescription))
            return SetError(std::string("No '") + kDescription + "'" + texts::kNoKeyword +
                            UnsignedText(static_cast<uint32_t>(p)));
        std::string description;
        if (!SplitLine(key, description, lines[p], kColon))
            return SetError(texts::kFailedToSplit + UnsignedText(static_cast<uint32_t>(p)) + " :" +
                            lines[p]);
        item->SetDescription(description);
        if (!advance())
            return SetError(texts::kSectionNotCompleted);

        if (!Has(lines[p], kClose))
            return SetError(texts::kSectionNotClosed);
        ++p;
    }
    return true;
}

bool PackageIndex::ParseKeywordLine(const std::string &line, size_t p, PackageTreeItem *category)
{
    auto unableToSplit = [&]() {
        return SetError(texts::kUnableToSplit + UnsignedText(static_cast<uint32_t>(p)) + " :" +
                        line);
    };
    if (Has(line, kSelected))
        return true;

    std::string key, value;
    if (!SplitLine(key, value, line, kColon))
        return unableToSplit();

    if (Has(line, kHidden)) {
        std::vector<std::string> names = ListOf(value);
        if (names.empty())
            return SetError(texts::kEmptyHidden);
        for (const std::string &name : names) {
            PackageTreeItem *found;
            if (selection_->FindItem(name, found))
                selection_->AddInclusion(category->Name(), name);
        }
        return true;
    }
    if (Has(line, kInclude)) {
        std::vector<std::string> names = ListOf(value);
        if (names.empty())
            return SetError(texts::kEmptyInclude);
        for (const std::string &name : names) {
            if (CategoryMap().count(name)) {
                selection_->AddInclusion(category->Name(), name);
                continue;
            }
            CategoryMap()[name] = category->AddChild(name);
            category->SetPackage(false);
        }
        return true;
    }

    // "IfIncluded: condition Then list" and "IfLang: language Then list".
    bool ifLang = !Has(line, kIfIncluded);
    std::string condition, list;
    if (!SplitLine(condition, list, value, kThen))
        return unableToSplit();
    Trim(condition);
    std::vector<std::string> names = ListOf(list);
    if (names.empty())
        return SetError(ifLang ? texts::kEmptyIfLang : texts::kEmptyIfIncluded);
    for (const std::string &name : names) {
        PackageTreeItem *found;
        if (!selection_->FindItem(name, found))
            continue;
        if (!ifLang) {
            selection_->AddCondition(condition, name);
            category->AddLinkedChild(found)->SetPackage(true);
            category->SetPackage(false);
            continue;
        }
        if (found->Languages().empty()) {
            category->AddLinkedChild(found)->SetPackage(true);
            category->SetPackage(false);
        }
        found->AppendLanguage(condition);
    }
    return true;
}

bool PackageIndex::ParseSets(const std::vector<std::string> &lines,
                             std::vector<SetRecord> &packageSets,
                             std::vector<SetRecord> &languageSets)
{
    selection_->RebuildIndex();
    const auto &conditions = selection_->Conditions();

    // The parent category of a name in the current tree ("" when none).
    auto parentOf = [this](const std::string &name) {
        PackageTreeItem *item;
        if (!selection_->FindItem(name, item) || !item->Parent())
            return std::string();
        return item->Parent()->Name();
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        if (!BeginsWith(lines[i], kSetKey) && !BeginsWith(lines[i], kLangSetKey))
            continue;
        std::map<std::string, std::string> block;
        bool complete = false;
        size_t j = i;
        for (; j < lines.size(); ++j) {
            std::string key, value;
            if (!SplitLine(key, value, lines[j], kColon))
                return false;
            block[key] = value;
            if (BeginsWith(lines[j], kDescription)) {
                complete = true;
                break;
            }
        }
        i = j;
        if (!complete)
            break;
        // A block with neither key names no set (such as a record's own
        // "Sets: " line up to its description).
        if (!block.count(kSetKey) && !block.count(kLangSetKey))
            continue;

        SetRecord set;
        if (block.count(kSetKey))
            set.name = block[kSetKey];
        else
            set.language = block[kLangSetKey];
        set.description = block[kDescription];
        NameSet names;
        for (const std::string &name : ListOf(block[kPackages]))
            names.insert(name);
        for (const std::string &branch : ListOf(block[kBranchesKey])) {
            PackageTreeItem *item;
            if (!selection_->FindItem(branch, item))
                continue;
            // Collected with an explicit stack; an item whose branch was
            // taken once is not taken again, so inclusions that name each
            // other end.
            struct Step {
                PackageTreeItem *item;
                bool withSiblings;
            };
            std::vector<Step> steps{{item, false}};
            std::set<PackageTreeItem *> taken;
            while (!steps.empty()) {
                Step step = steps.back();
                steps.pop_back();
                for (PackageTreeItem *at = step.item; at;
                     at = step.withSiblings ? at->NextSibling() : nullptr) {
                    names.insert(at->Name());
                    if (at->IsPackage())
                        continue;
                    if (!taken.insert(at).second)
                        continue;
                    std::vector<PackageTreeItem *> included;
                    selection_->IncludedNotSelected(at->Name(), included);
                    for (PackageTreeItem *other : included)
                        if (!taken.count(other))
                            steps.push_back({other, false});
                    if (at->FirstChild())
                        steps.push_back({at->FirstChild(), true});
                }
            }
        }
        set.collected = names;

        // The set closure over the condition rules.
        NameSet removed, added;
        for (const std::string &name : names) {
            bool conditional = false, met = false;
            for (const auto &rule : conditions) {
                if (!rule.second.count(name))
                    continue;
                conditional = true;
                std::string parent = parentOf(name);
                if (names.count(rule.first) && !parent.empty() && names.count(parent))
                    met = true;
            }
            if (conditional && !met)
                removed.insert(name);
        }
        for (const auto &rule : conditions) {
            if (!names.count(rule.first))
                continue;
            for (const std::string &conditional : rule.second) {
                if (names.count(conditional))
                    continue;
                std::string parent = parentOf(conditional);
                if (!parent.empty() && names.count(parent))
                    added.insert(conditional);
            }
        }
        for (const std::string &name : removed)
            names.erase(name);
        names.insert(added.begin(), added.end());

        for (const std::string &name : names) {
            PackageTreeItem *item;
            if (selection_->FindItem(name, item) && item->IsPackage())
                set.packages.insert(name);
        }
        if (set.packages.empty())
            return SetError(texts::kInvalidSet + set.name);
        if (block.count(kSetKey))
            packageSets.push_back(set);
        else
            languageSets.push_back(set);
    }
    language_ = kAll;
    return true;
}
