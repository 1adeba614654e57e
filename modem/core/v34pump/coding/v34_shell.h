// V.34 shell mapping: the K shell bits of a mapping frame become eight
// ring indices (one per 2D symbol) by generating functions, so that the
// low-energy rings are used more often; the demapper turns eight received
// rings back into the shell index.  Beside it the inverse of the
// superconstellation, from a 2D point to its index and quadrant.
//
// Callers: the data-mode transmitter and receiver (v34_data.h), which
// embed a mapper or a demapper, and the trellis decoder (map_2D), on the
// sample path; the free-standing mapper is created and deleted in bottom
// half context.  Plain integer code.
#ifndef MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_SHELL_H
#define MEROVIA_MODEM_CORE_V34PUMP_CODING_V34_SHELL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define V34_MAX_RINGS 18
#define V34_G2_WORDS 36
#define V34_G4_WORDS 72
#define V34_G8_WORDS 144
#define V34_RINGS_PER_FRAME 8
// The value of the mapper's z8 beyond 8M - 8 (-1 as a 32-bit word).
#define V34_Z8_END 0xFFFFFFFFu

// g2, g4, g8: the numbers of ring pairs, 4-tuples and 8-tuples of each
// sum; z8(p) the number of 8-tuples whose sum is below p (saturated at
// 2^32 - 1, which no shell index of 31 bits reaches).
typedef struct shell_functions_t {
    uint32_t g2[V34_G2_WORDS];
    uint32_t g4[V34_G4_WORDS];
    uint32_t g8[V34_G8_WORDS];
    uint32_t z8[V34_G8_WORDS];
} shell_functions_t;

typedef struct shell_mapper_t {
    uint32_t M;
    shell_functions_t f;
    uint32_t rings[V34_RINGS_PER_FRAME];
} shell_mapper_t;

typedef struct shell_demapper_t {
    uint32_t R0; // the last shell index decoded
    uint32_t M;
    shell_functions_t f;
} shell_demapper_t;

// M is cut to 1 ... 18.
void init_shell_mapper(uint32_t M, shell_mapper_t *mapper);
void init_shell_demapper(uint32_t M, shell_demapper_t *demapper);
// The eight rings of shell index R0 into mapper->rings.
void shell_mapper(shell_mapper_t *mapper, uint32_t R0);
// R0 of eight rings (each outside 0 ... M - 1 taken as 0), also stored in
// demapper->R0.
uint32_t shell_demapper(shell_demapper_t *demapper, const uint32_t rings[V34_RINGS_PER_FRAME]);

// A free-standing mapper in kernel memory (null when none is free); the
// delete takes null.
shell_mapper_t *shell_mapper_create(uint32_t M);
void shell_mapper_delete(shell_mapper_t *mapper);

// The inverse of the superconstellation: cell ((x + 45)/2, (y + 45)/2)
// holds the index and quadrant of point (x, y); other cells (0, 0).
#define V34_MAP_2D_CELLS 46
#define V34_MAP_2D_LIMIT 45
typedef struct map_2D_cell_t {
    uint16_t index;
    uint8_t quadrant;
} map_2D_cell_t;
extern map_2D_cell_t map_2D[V34_MAP_2D_CELLS][V34_MAP_2D_CELLS];
void make_2D_map(void);

#ifdef __cplusplus
}
#endif

#endif
