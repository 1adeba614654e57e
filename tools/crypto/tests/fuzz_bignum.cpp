// libFuzzer target: remainders and the reference exponentiation of any
// operands against GMP.  The first bytes give the operands' lengths in words.
#include "bignum.h"

#include <gmp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace qexbn;

namespace
{

// Takes up to 4 * words bytes off the input and moves data and size on, so successive calls share
// one buffer. Missing bytes count as zero: for 3 words with 5 bytes left, the other 7 are 0.
BIGNUM *Take(const uint8_t *&data, size_t &size, unsigned words)
{
    std::vector<uint32_t> w(words ? words : 1, 0);
    size_t bytes = 4 * size_t(words) < size ? 4 * size_t(words) : size;
    std::memcpy(w.data(), data, bytes);
    data += bytes;
    size -= bytes;
    BIGNUM *n = BN_FromWords(w.data(), int(words ? words : 1));
    // A length of 0 still builds one zero word and then drops it, which gives a zero with no
    // words.
    if (!words && n)
        n->top = 0;
    return n;
}

void ToMpz(mpz_t out, const BIGNUM *n)
{
    mpz_import(out, size_t(n->top), -1, 4, 0, 0, n->d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    unsigned lb = data[0] % 40, le = data[1] % 6, lm = data[2] % 40;
    data += 3;
    size -= 3;
    BIGNUM *base = Take(data, size, lb), *exponent = Take(data, size, le),
           *modulus = Take(data, size, lm), *r = BN_new();
    BN_CTX *ctx = BN_CTX_new();
    if (!base || !exponent || !modulus || !r || !ctx)
        std::abort();
    // Take may leave zero words on top. They must go first, since the checks below read top == 0
    // as zero.
    bn_fix_top(base);
    bn_fix_top(exponent);
    bn_fix_top(modulus);
    mpz_t mb, me, mm, want, got;
    mpz_inits(mb, me, mm, want, got, nullptr);
    ToMpz(mb, base);
    ToMpz(me, exponent);
    ToMpz(mm, modulus);

    if (modulus->top) {
        if (!BN_div(nullptr, r, base, modulus, ctx))
            std::abort();
        ToMpz(got, r);
        mpz_tdiv_r(want, mb, mm);
        if (mpz_cmp(got, want) != 0 || (r->top && r->d[r->top - 1] == 0))
            std::abort();
    }
    // modExp accepts only odd moduli. The exponent has at most 5 words, 160 bits, which keeps each
    // run short.
    if (modulus->top && (modulus->d[0] & 1) && mpz_sizeinbase(me, 2) < 200) {
        // modExp prints warnings for inputs such as a zero exponent, which would flood the
        // fuzzer's output.
        std::FILE *quiet = std::freopen("/dev/null", "w", stdout);
        (void)quiet;
        if (modExp(r, base, exponent, modulus) != 1)
            std::abort();
        ToMpz(got, r);
        // With modulus 1, mpz_powm would give 0 here.
        if (mpz_sgn(me) == 0)
            mpz_set_ui(want, 1); // the power of zero is 1, whatever the modulus
        else
            mpz_powm(want, mb, me, mm);
        if (mpz_cmp(got, want) != 0)
            std::abort();
    }
    mpz_clears(mb, me, mm, want, got, nullptr);
    for (BIGNUM *n : {base, exponent, modulus, r})
        BN_clear_free(n);
    BN_CTX_free(ctx);
    return 0;
}
