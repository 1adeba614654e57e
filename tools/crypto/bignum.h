// qextest's own multi-precision arithmetic and the reference modular
// exponentiation that checks the card.  Every record, word array and
// context comes from the card library's QEX_malloc and goes back through
// QEX_free.  The BN_ names are this program's C++ functions, not the C
// library ones of the same names.  Single-threaded per number; the rate
// test's workers each build their own.
#pragma once

#include <cstdint>

namespace qexbn
{

enum BignumFlags : int {
    kBnAllocated = 1,  // the record itself is released with the number
    kBnStaticData = 2, // the word array is not owned
};

struct BIGNUM {
    uint32_t *d; // least significant word first
    int top;     // words in use; 0 is the value 0
    int dmax;    // words allocated
    int neg;     // 1 when negative
    int flags;   // BignumFlags
};

constexpr int kCtxSlots = 20;

struct BN_CTX {
    BIGNUM bn[kCtxSlots];
    int tos;   // slots handed out
    int flags; // kBnAllocated
};

BIGNUM *BN_new();
void BN_init(BIGNUM *n);
BIGNUM *bn_expand2(BIGNUM *n, int words);
int BN_set_word(BIGNUM *n, uint32_t w);
BIGNUM *BN_copy(BIGNUM *to, const BIGNUM *from);
void BN_clear_free(BIGNUM *n);
BN_CTX *BN_CTX_new();
void BN_CTX_init(BN_CTX *ctx);
void BN_CTX_free(BN_CTX *ctx);
// The next `count` slots; the context starts over when they do not fit.
BIGNUM *BN_CTX_take(BN_CTX *ctx, int count);

// Drops leading zero words.
void bn_fix_top(BIGNUM *n);

int BN_ucmp(const BIGNUM *a, const BIGNUM *b);
int BN_uadd(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
int BN_usub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
int BN_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
int BN_sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
int BN_lshift(BIGNUM *r, const BIGNUM *a, int bits);
int BN_rshift(BIGNUM *r, const BIGNUM *a, int bits);
int mult(BIGNUM *r, const BIGNUM *a, const BIGNUM *b);
int square(BIGNUM *r, const BIGNUM *a);
// Remainder of |a| by |m| (q is not computed and may be null).
int BN_div(BIGNUM *q, BIGNUM *rem, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx);
int BN_mod(BIGNUM *rem, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx);
int countExactNumberOfBits(const BIGNUM *n);
// x = D, y = C with C*a + D*b = gcd; g = gcd when given.
int extendedGCD(BIGNUM *g, BIGNUM *x, BIGNUM *y, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx);
int calcR(BIGNUM *r, int k);
int calcRModN(BIGNUM *r, const BIGNUM *R, const BIGNUM *n, BN_CTX *ctx);
int calcResidue(BIGNUM *r, const BIGNUM *a, const BIGNUM *Rn, const BIGNUM *n, BN_CTX *ctx);
int rSquaredModN(BIGNUM *r, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx);
int MonPro(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *n, const BIGNUM *Rinv,
           BN_CTX *ctx, BN_CTX *ctx2);
// r = base^exponent mod modulus; 1 on success, 0 on an even modulus or when
// an inner operation failed.  The base is reduced in place.
int modExp(BIGNUM *r, BIGNUM *base, BIGNUM *exponent, BIGNUM *modulus);

// A new number of the given words (least significant first).
BIGNUM *BN_FromWords(const uint32_t *words, int count);

// Test operands.
BIGNUM *BN_SetBase();
BIGNUM *BN_SetPower();
BIGNUM *BN_SetMod();
BIGNUM *BN_SetCorrectnessBase();
BIGNUM *BN_SetCorrectnessPower();
BIGNUM *BN_SetCorrectnessMod();
BIGNUM *BN_SetCorrectnessResult();
BIGNUM *BN_SetCorrectnessP();
BIGNUM *BN_SetCorrectnessQ();
BIGNUM *BN_SetCorrectnessDmpi();
BIGNUM *BN_SetCorrectnessDmqi();
BIGNUM *BN_SetCorrectnessIqmp();

} // namespace qexbn
