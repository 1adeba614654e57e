// Linked into every module: the module's record, which the loader finds in
// the module's symbol table and which holds its use count.
#include "linux24/kernel.h"

extern "C" {
struct module __this_module = {"", 0, 0};
}
