// Stand-in only: what the stand-in library and daemon say to each other.
// Each message is a 32-bit length (host order) and a card message (header
// and data, as the card takes them); the daemon answers its own commands
// below itself and hands every other message to the connection's card.
#pragma once

#include <cstdint>

namespace qexstandin
{

enum ControlCommand : uint32_t {
    kCommandHello = 0x6003, // from QEX_Initialize
    kCommandOpen = 0x6001,
    kCommandClose = 0x6002,
};

constexpr uint32_t kMaxMessage = 1 << 20;

} // namespace qexstandin
