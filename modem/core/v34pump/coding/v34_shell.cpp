// Shell mapping by generating functions and the 2D point map.
#include "v34pump/coding/v34_shell.h"

#include "controller/os/sysdep.h"
#include "v34pump/coding/v34_coding_tables.h"

extern "C" {

map_2D_cell_t map_2D[V34_MAP_2D_CELLS][V34_MAP_2D_CELLS];

} // extern "C"

namespace
{

uint32_t clamp_rings(uint32_t M)
{
    return M < 1 ? 1 : M > V34_MAX_RINGS ? V34_MAX_RINGS : M;
}

// Entry p of a function of `count` values; 0 outside.
uint32_t at(const uint32_t *f, uint32_t count, int32_t p)
{
    return p >= 0 && static_cast<uint32_t>(p) < count ? f[p] : 0;
}

struct Functions {
    const shell_functions_t &f;
    uint32_t M;
    uint32_t g2(int32_t p) const { return at(f.g2, 2 * M - 1, p); }
    uint32_t g4(int32_t p) const { return at(f.g4, 4 * M - 3, p); }
    uint32_t g8(int32_t p) const { return at(f.g8, 8 * M - 7, p); }
    uint32_t z8(int32_t p) const { return at(f.z8, 8 * M - 7, p); }
    // The number of 2D pairs (or 4D halves) whose first part sums below
    // `first` in a total of `sum`.
    uint64_t pairs_below(int32_t first, int32_t sum) const
    {
        uint64_t n = 0;
        for (int32_t k = 0; k < first; ++k)
            n += static_cast<uint64_t>(g2(k)) * g2(sum - k);
        return n;
    }
    uint64_t halves_below(int32_t first, int32_t sum) const
    {
        uint64_t n = 0;
        for (int32_t k = 0; k < first; ++k)
            n += static_cast<uint64_t>(g4(k)) * g4(sum - k);
        return n;
    }
};

void compute(uint32_t M, shell_functions_t *f)
{
    sysdep_memset(f, 0, sizeof(*f));
    for (uint32_t p = 0; p <= 2 * M - 2; ++p)
        f->g2[p] = p < M ? p + 1 : 2 * M - 1 - p;
    for (uint32_t p = 0; p <= 4 * M - 4; ++p)
        for (uint32_t k = 0; k <= p; ++k)
            f->g4[p] += at(f->g2, 2 * M - 1, k) * at(f->g2, 2 * M - 1, p - k);
    uint64_t below = 0;
    for (uint32_t p = 0; p <= 8 * M - 8; ++p) {
        uint64_t g8 = 0;
        for (uint32_t k = 0; k <= p; ++k)
            g8 += static_cast<uint64_t>(at(f->g4, 4 * M - 3, k)) * at(f->g4, 4 * M - 3, p - k);
        f->g8[p] = static_cast<uint32_t>(g8);
        f->z8[p] = below > V34_Z8_END ? V34_Z8_END : static_cast<uint32_t>(below);
        below += g8;
    }
}

// The smallest first-part sum whose count of tuples exceeds `rest`, with
// `rest` reduced by the tuples before it.  `g` is g2 or g4 through the
// member; `last` the largest possible first part.
template <uint32_t (Functions::*g)(int32_t) const>
int32_t first_sum(const Functions &fn, int32_t sum, int32_t last, uint32_t *rest)
{
    int32_t p = 0;
    for (;; ++p) {
        const uint64_t n = static_cast<uint64_t>((fn.*g)(p)) * (fn.*g)(sum - p);
        if (*rest < n || p >= last)
            return p;
        *rest -= static_cast<uint32_t>(n);
    }
}

// The pair of sum s with index x.
void pair(uint32_t M, uint32_t s, uint32_t x, uint32_t *a, uint32_t *b)
{
    if (s < M) {
        *a = x;
        *b = s - x;
    } else {
        *a = s - M + 1 + x;
        *b = M - 1 - x;
    }
}

uint32_t pair_index(uint32_t M, uint32_t a, uint32_t b)
{
    return a + b < M ? a : M - 1 - b;
}

} // namespace

extern "C" {

void init_shell_mapper(uint32_t M, shell_mapper_t *mapper)
{
    mapper->M = clamp_rings(M);
    compute(mapper->M, &mapper->f);
    sysdep_memset(mapper->rings, 0, sizeof(mapper->rings));
}

void init_shell_demapper(uint32_t M, shell_demapper_t *demapper)
{
    demapper->R0 = 0;
    demapper->M = clamp_rings(M);
    compute(demapper->M, &demapper->f);
}

void shell_mapper(shell_mapper_t *mapper, uint32_t R0)
{
    const uint32_t M = mapper->M;
    const Functions fn{mapper->f, M};
    // The mapper's z8 ends the search with -1 beyond 8M - 8.
    int32_t A = 0;
    while (static_cast<uint32_t>(A + 1) <= 8 * M - 8 && fn.z8(A + 1) <= R0)
        ++A;
    // An index beyond the last tuple (none in a frame's K bits) stays
    // within the tuples of sum A.
    // (All in 32 bits: the module has no 64-bit division.)
    uint32_t rest = R0 - fn.z8(A);
    if (fn.g8(A) && rest >= fn.g8(A))
        rest %= fn.g8(A);
    const int32_t B = first_sum<&Functions::g4>(fn, A, 4 * M - 4, &rest);
    const uint32_t g4B = fn.g4(B) ? fn.g4(B) : 1;
    uint32_t R3 = rest % g4B, R4 = rest / g4B;
    const int32_t C = first_sum<&Functions::g2>(fn, B, 2 * M - 2, &R3);
    const uint32_t g2C = fn.g2(C) ? fn.g2(C) : 1;
    const int32_t F = first_sum<&Functions::g2>(fn, A - B, 2 * M - 2, &R4);
    const uint32_t g2F = fn.g2(F) ? fn.g2(F) : 1;
    uint32_t *r = mapper->rings;
    pair(M, C, R3 % g2C, &r[0], &r[1]);
    pair(M, B - C, R3 / g2C, &r[2], &r[3]);
    pair(M, F, R4 % g2F, &r[4], &r[5]);
    pair(M, A - B - F, R4 / g2F, &r[6], &r[7]);
}

uint32_t shell_demapper(shell_demapper_t *demapper, const uint32_t rings[V34_RINGS_PER_FRAME])
{
    const uint32_t M = demapper->M;
    const Functions fn{demapper->f, M};
    uint32_t r[V34_RINGS_PER_FRAME];
    for (int i = 0; i < V34_RINGS_PER_FRAME; ++i)
        r[i] = rings[i] < M ? rings[i] : 0;
    const int32_t C = r[0] + r[1], B = C + r[2] + r[3], F = r[4] + r[5];
    const int32_t A = B + F + r[6] + r[7];
    const uint64_t R3 = pair_index(M, r[0], r[1]) +
                        static_cast<uint64_t>(pair_index(M, r[2], r[3])) * fn.g2(C) +
                        fn.pairs_below(C, B);
    const uint64_t R4 = pair_index(M, r[4], r[5]) +
                        static_cast<uint64_t>(pair_index(M, r[6], r[7])) * fn.g2(F) +
                        fn.pairs_below(F, A - B);
    demapper->R0 = static_cast<uint32_t>(R3 + R4 * fn.g4(B) + fn.z8(A) + fn.halves_below(B, A));
    return demapper->R0;
}

shell_mapper_t *shell_mapper_create(uint32_t M)
{
    shell_mapper_t *mapper = static_cast<shell_mapper_t *>(sysdep_malloc(sizeof(shell_mapper_t)));
    if (mapper)
        init_shell_mapper(M, mapper);
    return mapper;
}

void shell_mapper_delete(shell_mapper_t *mapper)
{
    if (mapper)
        sysdep_free(mapper);
}

void make_2D_map(void)
{
    sysdep_memset(map_2D, 0, sizeof(map_2D));
    for (uint32_t k = 0; k < V34_QUADRANTS; ++k)
        for (uint32_t j = 0; j < V34_QUADRANT_POINTS; ++j) {
            map_2D_cell_t &cell = map_2D[(v34_Constelat[k][j][0] + V34_MAP_2D_LIMIT) / 2]
                                        [(v34_Constelat[k][j][1] + V34_MAP_2D_LIMIT) / 2];
            cell.index = static_cast<uint16_t>(j);
            cell.quadrant = static_cast<uint8_t>(k);
        }
}
}
