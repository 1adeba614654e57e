#include "controller/registry/tools/registry_dump.h"

#include <cstdio>

#include "controller/registry/registry_internal.h"

namespace
{

bool is_key(const RegNode *n)
{
    return n->child || n->type == REG_NONE;
}

std::string hex_bytes(const RegNode *n)
{
    std::string out;
    const unsigned char *p = static_cast<const unsigned char *>(n->data);
    for (int i = 0; i < n->size; i++) {
        char byte[4];
        std::snprintf(byte, sizeof(byte), " %02x", p[i]);
        out += byte;
    }
    return out;
}

// A text is shown as text when it is printable and ends at its terminator.
bool plain_text(const RegNode *n)
{
    const unsigned char *p = static_cast<const unsigned char *>(n->data);
    if (n->size < 1 || p[n->size - 1] != 0)
        return false;
    for (int i = 0; i < n->size - 1; i++)
        if (p[i] < 0x20 || p[i] > 0x7e || p[i] == '"')
            return false;
    return true;
}

std::string value_text(const RegNode *n)
{
    const unsigned char *p = static_cast<const unsigned char *>(n->data);
    switch (n->type) {
    case REG_SZ:
        if (plain_text(n))
            return "text \"" + std::string(reinterpret_cast<const char *>(p)) + "\"";
        return "text-bytes" + hex_bytes(n);
    case REG_BINARY:
        return "binary" + hex_bytes(n);
    case REG_DWORD:
        if (n->size == 4)
            return "number " +
                   std::to_string(static_cast<unsigned long>(
                       p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned long>(p[3]) << 24));
        return "number-bytes" + hex_bytes(n);
    default:
        return "type " + std::to_string(n->type) + hex_bytes(n);
    }
}

void dump_key(const RegNode *key, const std::string &path, std::string &out)
{
    out += "[" + path + "]\n";
    if (key->type != REG_NONE)
        out += "@ = " + value_text(key) + "\n";
    for (const RegNode *c = key->child; c; c = c->next)
        if (!is_key(c))
            out += "\"" + std::string(c->name) + "\" = " + value_text(c) + "\n";
    for (const RegNode *c = key->child; c; c = c->next)
        if (is_key(c))
            dump_key(c, path + "\\" + c->name, out);
}

} // namespace

std::string registry_dump_text()
{
    std::string out;
    const RegNode *root = reg_root();
    if (!root)
        return out;
    for (const RegNode *c = root->child; c; c = c->next)
        dump_key(c, c->name, out);
    return out;
}
