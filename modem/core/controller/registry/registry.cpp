// Registry emulation: handle table, path walk and value access over the
// built-in tree.
#include "controller/os/sysdep.h"
#include "controller/registry/registry_internal.h"
#include "linux24/kernel.h"

// What the module exports to the modules loaded after it, declared before
// the definitions: a visibility given after a definition is ignored by
// some compilers.
EXPORT_SYMBOL(RegOpenKey);
EXPORT_SYMBOL(RegCreateKey);
EXPORT_SYMBOL(RegCloseKey);
EXPORT_SYMBOL(RegQueryValueEx);
EXPORT_SYMBOL(RegSetValueEx);
EXPORT_SYMBOL(RegEnumValue);

namespace
{

// A key handle is an index into this table. Slot 0 is filled by reg_init with the
// HKEY_LOCAL_MACHINE node, and a null entry means a free slot. Each filled slot accounts for one
// open_count on its node.
RegNode *handles[REG_HANDLE_SLOTS];
bool registry_open;

// Compares without regard to case. The name is given by length because it may be a component
// inside a longer path with no terminator of its own. The final check rejects mere prefixes:
// "Soft" with length 4 does not match a node "Software", whose character at index 4 is w.
bool name_matches(const char *node_name, const char *name, unsigned long len)
{
    for (unsigned long i = 0; i < len; i++) {
        if (node_name[i] == 0)
            return false;
        if (sysdep_tolower(static_cast<unsigned char>(node_name[i])) !=
            sysdep_tolower(static_cast<unsigned char>(name[i])))
            return false;
    }
    return node_name[len] == 0;
}

RegNode *find_child(RegNode *key, const char *name, unsigned long len)
{
    for (RegNode *n = key->child; n; n = n->next)
        if (name_matches(n->name, name, len))
            return n;
    return 0;
}

// Node and name share one allocation, with the text placed right behind the struct, so a single
// free releases both. The new node goes to the front of the child list, which means enumeration
// meets the latest addition first.
RegNode *add_child(RegNode *key, const char *name, unsigned long len)
{
    RegNode *n = static_cast<RegNode *>(sysdep_malloc(sizeof(RegNode) + len + 1));
    if (!n)
        return 0;
    sysdep_memset(n, 0, sizeof(RegNode));
    char *text = reinterpret_cast<char *>(n + 1);
    sysdep_memcpy(text, name, len);
    text[len] = 0;
    n->name = text;
    n->owned = REG_OWN_NODE;
    n->next = key->child;
    key->child = n;
    return n;
}

RegNode *node_of(int key)
{
    if (key < 0 || key >= REG_HANDLE_SLOTS)
        return 0;
    return handles[key];
}

// Starts at 1 because slot 0 is reserved for the root handle.
int free_slot()
{
    for (int i = 1; i < REG_HANDLE_SLOTS; i++)
        if (!handles[i])
            return i;
    return -1;
}

// The value a query or set addresses: the child named name, or the key's own
// value for a null or empty name.
RegNode *value_of(RegNode *key, const char *name)
{
    if (!name || !*name)
        return key;
    return find_child(key, name, sysdep_strlen(name));
}

// Walks the path below key; missing components are created when create is
// set.  Empty components (a leading, doubled or trailing "\") are skipped.
RegNode *walk(RegNode *key, const char *path, bool create)
{
    const char *p = path;
    while (*p) {
        const char *end = p;
        while (*end && *end != '\\')
            end++;
        // For "A\\B" the lengths seen are 1, 0 and 1; the empty middle part is passed over and B
        // is looked up below A. An empty path returns the starting key itself.
        unsigned long len = static_cast<unsigned long>(end - p);
        if (len) {
            RegNode *next = find_child(key, p, len);
            if (!next && create)
                next = add_child(key, p, len);
            if (!next)
                return 0;
            key = next;
        }
        p = *end ? end + 1 : end;
    }
    return key;
}

// The return value is 0 on every path; callers learn of failure from *result, which is -1 unless a
// handle was assigned.
int open_or_create(int key, const char *path, int *result, bool create)
{
    if (!result)
        return 0;
    *result = -1;
    RegNode *start = node_of(key);
    if (!start || !path)
        return 0;
    // The slot is found before the walk so that a full table cannot leave newly created keys
    // behind without a handle.
    int slot = free_slot();
    if (slot < 0)
        return 0;
    RegNode *n = walk(start, path, create);
    if (!n)
        return 0;
    n->open_count++;
    handles[slot] = n;
    *result = slot;
    return 0;
}

// Frees only data copied in at run time; built-in data is just unlinked from the node. The type is
// left alone, so a caller that stores a new value has to set it.
void drop_data(RegNode *n)
{
    if (n->owned & REG_OWN_DATA)
        sysdep_free(const_cast<void *>(n->data));
    n->owned &= ~REG_OWN_DATA;
    n->data = 0;
    n->size = 0;
}

} // namespace

const RegNode *reg_root(void)
{
    return registry_open ? &reg_builtin_nodes[0] : 0;
}

extern "C" {

int reg_init(void)
{
    if (registry_open)
        return -1;
    // Works on a fresh copy of the template, because setting values, adding keys and reg_exit all
    // modify the nodes. A second call while open is refused with -1 so that it cannot overwrite
    // links to run-time nodes.
    sysdep_memcpy(reg_builtin_nodes, reg_builtin_template,
                  sizeof(RegNode) * static_cast<unsigned long>(reg_builtin_node_count));
    static const char local_machine[] = "HKEY_LOCAL_MACHINE";
    RegNode *root = find_child(&reg_builtin_nodes[0], local_machine, sizeof(local_machine) - 1);
    if (!root)
        return -1;
    root->open_count++;
    handles[0] = root;
    registry_open = true;
    return 0;
}

void reg_exit(void)
{
    if (!registry_open)
        return;
    for (int i = 0; i < REG_HANDLE_SLOTS; i++) {
        // Takes back the count of each handle still open, including the root handle in slot 0.
        if (handles[i])
            handles[i]->open_count--;
        handles[i] = 0;
    }
    // Free the run-time nodes without recursion: each node's children are
    // spliced in after it, so one pass along the next links visits all.
    // This undoes the built-in links too; reg_init copies them afresh.
    RegNode *n = &reg_builtin_nodes[0];
    while (n) {
        if (n->child) {
            // Example: a node A with children B and C and a following node D becomes the chain A,
            // B, C, D. Children of B are spliced in when the pass reaches B.
            RegNode *last = n->child;
            while (last->next)
                last = last->next;
            last->next = n->next;
            n->next = n->child;
            n->child = 0;
        }
        // The next link must be read before the node is freed, and the data released before the
        // node that points to it.
        RegNode *next = n->next;
        drop_data(n);
        if (n->owned & REG_OWN_NODE)
            sysdep_free(n);
        n = next;
    }
    registry_open = false;
}

int RegOpenKey(int key, const char *path, int *result)
{
    return open_or_create(key, path, result, false);
}

int RegCreateKey(int key, const char *path, int *result)
{
    return open_or_create(key, path, result, true);
}

// Closing the root handle, an unused slot or an out-of-range number has no effect and still
// answers 0. The slot is free for reuse at once, so an old handle number may later refer to
// another key.
int RegCloseKey(int key)
{
    RegNode *n = node_of(key);
    if (key == REG_HKEY_LOCAL_MACHINE || !n)
        return 0;
    n->open_count--;
    handles[key] = 0;
    return 0;
}

int RegQueryValueEx(int key, const char *name, unsigned long *, int *type, void *data, int *size)
{
    RegNode *k = node_of(key);
    if (!k)
        return -1;
    RegNode *v = value_of(k, name);
    // A node can be a pure key with no value of its own; it is reported the same way as a missing
    // name.
    if (!v || v->type == REG_NONE)
        return -1;
    if (data && !size)
        return -1;
    if (type)
        *type = v->type;
    // Without a buffer the call only tests that the value exists and reports its type; the size
    // comes back as 0.
    if (!data) {
        if (size)
            *size = 0;
        return 0;
    }
    // A buffer that is too small gets no data, only the size needed. With 4 bytes offered for a
    // 10-byte value, *size becomes 10 and the caller can retry.
    if (v->size > 0 && *size < v->size) {
        *size = v->size;
        return REG_ERROR_MORE_DATA;
    }
    if (v->size > 0)
        sysdep_memcpy(data, v->data, static_cast<unsigned long>(v->size));
    *size = v->size;
    return 0;
}

// Creates the value if the name is new, otherwise replaces its data. The name is looked up as a
// single child, not walked as a path.
int RegSetValueEx(int key, const char *name, unsigned long, int type, const void *data, int size)
{
    RegNode *k = node_of(key);
    if (!k || (size > 0 && !data))
        return -1;
    if (type <= 0)
        type = REG_SZ;
    // The copy is made first so that a failed allocation leaves the old value.
    void *copy = 0;
    if (size > 0) {
        copy = sysdep_malloc(static_cast<unsigned long>(size));
        if (!copy)
            return -1;
        sysdep_memcpy(copy, data, static_cast<unsigned long>(size));
    }
    RegNode *v = value_of(k, name);
    // A null or empty name addresses the key itself, so v can be null only for a real name and
    // sysdep_strlen gets a valid string.
    if (!v)
        v = add_child(k, name, sysdep_strlen(name));
    if (!v) {
        // The copy belongs to no node yet, so it has to be released here.
        sysdep_free(copy);
        return -1;
    }
    drop_data(v);
    if (copy) {
        v->data = copy;
        v->size = size;
        v->type = type;
        // Marks the data as owned so that the next drop_data frees it, whether on a later set or
        // in reg_exit.
        v->owned |= REG_OWN_DATA;
    }
    return 0;
}

int RegEnumValue(int key, int index, char *name, int *name_size, unsigned long *, int *type,
                 void *data, int *size)
{
    RegNode *k = node_of(key);
    if (!k || index < 0)
        return -1;
    RegNode *v = k->child;
    for (;; v = v->next) {
        if (!v)
            return -1;
        // The index counts only children that hold a value. With children X (no value), Y and Z,
        // index 0 gives Y and index 1 gives Z. Since new nodes go in front, adding a value between
        // calls shifts the numbering.
        if (v->type != REG_NONE && index-- == 0)
            break;
    }
    if ((name && !name_size) || (data && !size))
        return -1;
    // The size includes the terminator, so "Port" needs 5 bytes.
    int name_needed = static_cast<int>(sysdep_strlen(v->name)) + 1;
    if (type)
        *type = v->type;
    // If either buffer is too small neither is filled, and both needed sizes are reported
    // together, so one retry is enough.
    if ((name && *name_size < name_needed) || (data && v->size > 0 && *size < v->size)) {
        if (name_size)
            *name_size = name_needed;
        if (size)
            *size = v->size;
        return REG_ERROR_MORE_DATA;
    }
    if (name)
        sysdep_memcpy(name, v->name, static_cast<unsigned long>(name_needed));
    if (name_size)
        *name_size = name_needed;
    if (data) {
        if (v->size > 0)
            sysdep_memcpy(data, v->data, static_cast<unsigned long>(v->size));
        *size = v->size;
    } else if (size) {
        *size = 0;
    }
    return 0;
}

} // extern "C"
