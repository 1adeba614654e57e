// Inside the registry emulation: the node record shared by registry.cpp, the
// generated built-in tree and the development dump tool.  Nothing else
// includes this header.
#ifndef MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_REGISTRY_INTERNAL_H
#define MEROVIA_MODEM_CORE_CONTROLLER_REGISTRY_REGISTRY_INTERNAL_H

#include "controller/registry/registry.h"

// What a node owns that was allocated at run time.  Built-in nodes and their
// data own nothing and are never freed.
#define REG_OWN_NODE 1 // the node itself; its name follows it
#define REG_OWN_DATA 2 // its value data

// Keys and values are the same kind of node.  The children of a key, keys
// and values alike, form one singly linked list; new nodes go to its head.
// The unnamed value of a key is the key node's own value.
struct RegNode {
    RegNode *next;
    RegNode *child;
    int open_count;
    int owned;
    int type;
    int size;
    const void *data;
    const char *name;
};

// The built-in tree: the live copy the registry works on, and the pristine
// copy reg_init starts it from (its links point into the live copy).  Node 0
// is the root, whose one child is HKEY_LOCAL_MACHINE.
extern RegNode reg_builtin_nodes[];
extern const RegNode reg_builtin_template[];
extern const int reg_builtin_node_count;

// The live root while the registry exists, else null.
const RegNode *reg_root(void);

#endif
