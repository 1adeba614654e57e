// Big numbers over the card library's allocator, and the reference
// exponentiation (Montgomery form, R's inverse by the binary extended GCD).
#include "bignum.h"

#include "qex.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace qexbn
{

namespace
{

constexpr char kMallocFailure[] = "\nMalloc Failure\n";

int Max(int a, int b)
{
    return a > b ? a : b;
}

} // namespace

// --- records and contexts ------------------------------------------------------

BIGNUM *BN_new()
{
    BIGNUM *n = static_cast<BIGNUM *>(QEX_malloc(sizeof(BIGNUM)));
    if (!n) {
        std::printf("\nQEX_malloc Failure\n");
        return nullptr;
    }
    std::memset(n, 0, sizeof *n);
    n->flags = kBnAllocated;
    return n;
}

void BN_init(BIGNUM *n)
{
    std::memset(n, 0, sizeof *n);
    n->flags = kBnAllocated;
}

BIGNUM *bn_expand2(BIGNUM *n, int words)
{
    if (n->dmax >= words)
        return n;
    uint32_t *d = static_cast<uint32_t *>(QEX_malloc(sizeof(uint32_t) * (words + 1)));
    if (!d) {
        std::printf(kMallocFailure);
        return nullptr;
    }
    std::memset(d, 0, sizeof(uint32_t) * (words + 1));
    if (n->top > 0)
        std::memcpy(d, n->d, sizeof(uint32_t) * n->top);
    if (n->d && !(n->flags & kBnStaticData)) {
        std::memset(n->d, 0, sizeof(uint32_t) * n->dmax);
        QEX_free(n->d);
    }
    n->flags &= ~kBnStaticData;
    n->d = d;
    n->dmax = words;
    return n;
}

int BN_set_word(BIGNUM *n, uint32_t w)
{
    if (!bn_expand2(n, 1))
        return 0;
    n->d[0] = w;
    n->top = w ? 1 : 0;
    n->neg = 0;
    return 1;
}

BIGNUM *BN_copy(BIGNUM *to, const BIGNUM *from)
{
    if (to == from)
        return to;
    if (!bn_expand2(to, Max(from->top, 1)))
        return nullptr;
    if (from->top)
        std::memcpy(to->d, from->d, sizeof(uint32_t) * from->top);
    to->top = from->top;
    to->neg = from->neg;
    return to;
}

void BN_clear_free(BIGNUM *n)
{
    if (!n)
        return;
    if (n->d) {
        std::memset(n->d, 0, sizeof(uint32_t) * n->dmax);
        if (!(n->flags & kBnStaticData))
            QEX_free(n->d);
    }
    int flags = n->flags;
    std::memset(n, 0, sizeof *n);
    if (flags & kBnAllocated)
        QEX_free(n);
}

BN_CTX *BN_CTX_new()
{
    BN_CTX *ctx = static_cast<BN_CTX *>(QEX_malloc(sizeof(BN_CTX)));
    if (!ctx) {
        std::printf(kMallocFailure);
        return nullptr;
    }
    BN_CTX_init(ctx);
    ctx->flags = kBnAllocated;
    return ctx;
}

void BN_CTX_init(BN_CTX *ctx)
{
    std::memset(ctx, 0, sizeof *ctx);
}

namespace
{

void ReleaseSlots(BN_CTX *ctx)
{
    for (BIGNUM &n : ctx->bn) {
        n.flags = 0; // slots live in the context
        BN_clear_free(&n);
    }
    ctx->tos = 0;
}

} // namespace

void BN_CTX_free(BN_CTX *ctx)
{
    if (!ctx)
        return;
    ReleaseSlots(ctx);
    if (ctx->flags & kBnAllocated)
        QEX_free(ctx);
}

BIGNUM *BN_CTX_take(BN_CTX *ctx, int count)
{
    // Start over when the slots do not fit (a routine may not take past the
    // end of the array).
    if (ctx->tos + count > kCtxSlots)
        ReleaseSlots(ctx);
    BIGNUM *first = &ctx->bn[ctx->tos];
    ctx->tos += count;
    return first;
}

void bn_fix_top(BIGNUM *n)
{
    while (n->top > 0 && n->d[n->top - 1] == 0)
        --n->top;
    if (n->top == 0)
        n->neg = 0;
}

BIGNUM *BN_FromWords(const uint32_t *words, int count)
{
    BIGNUM *n = BN_new();
    if (!n)
        return nullptr;
    if (!bn_expand2(n, count)) {
        BN_clear_free(n);
        return nullptr;
    }
    std::memcpy(n->d, words, sizeof(uint32_t) * count);
    n->top = count;
    bn_fix_top(n);
    return n;
}

// --- arithmetic -------------------------------------------------------------

int BN_ucmp(const BIGNUM *a, const BIGNUM *b)
{
    if (a->top != b->top)
        return a->top > b->top ? 1 : -1;
    for (int i = a->top - 1; i >= 0; --i) {
        if (a->d[i] != b->d[i])
            return a->d[i] > b->d[i] ? 1 : -1;
    }
    return 0;
}

int BN_uadd(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    if (a->top < b->top) {
        const BIGNUM *t = a;
        a = b;
        b = t;
    }
    int top = a->top;
    // r may be a or b: read before writing each word.
    if (!bn_expand2(r, top + 1))
        return 0;
    uint64_t carry = 0;
    for (int i = 0; i < top; ++i) {
        uint64_t sum = uint64_t(a->d[i]) + (i < b->top ? b->d[i] : 0) + carry;
        r->d[i] = uint32_t(sum);
        carry = sum >> 32;
    }
    r->d[top] = uint32_t(carry);
    r->top = top + 1;
    r->neg = 0;
    bn_fix_top(r);
    return 1;
}

int BN_usub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    if (a->top < b->top) {
        std::printf("\nError!  a should be larger than b\n");
        return 0;
    }
    int top = a->top;
    if (!bn_expand2(r, Max(top, 1)))
        return 0;
    int64_t borrow = 0;
    for (int i = 0; i < top; ++i) {
        int64_t diff = int64_t(a->d[i]) - (i < b->top ? b->d[i] : 0) - borrow;
        borrow = diff < 0;
        r->d[i] = uint32_t(diff);
    }
    r->top = top;
    r->neg = 0;
    bn_fix_top(r);
    return 1;
}

namespace
{

// r = |x| - |y| with the sign of the larger magnitude; `negate` flips it.
int SignedDifference(BIGNUM *r, const BIGNUM *x, const BIGNUM *y, bool xNegative)
{
    if (BN_ucmp(x, y) >= 0) {
        if (!BN_usub(r, x, y))
            return 0;
        r->neg = xNegative && r->top ? 1 : 0;
    } else {
        if (!BN_usub(r, y, x))
            return 0;
        r->neg = !xNegative && r->top ? 1 : 0;
    }
    return 1;
}

} // namespace

int BN_add(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    int aNeg = a->neg, bNeg = b->neg;
    if (aNeg == bNeg) {
        if (!BN_uadd(r, a, b))
            return 0;
        r->neg = aNeg && r->top ? 1 : 0;
        return 1;
    }
    return SignedDifference(r, a, b, aNeg != 0);
}

int BN_sub(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    int aNeg = a->neg, bNeg = b->neg;
    if (aNeg != bNeg) {
        if (!BN_uadd(r, a, b))
            return 0;
        r->neg = aNeg && r->top ? 1 : 0;
        return 1;
    }
    return SignedDifference(r, a, b, aNeg != 0);
}

int BN_lshift(BIGNUM *r, const BIGNUM *a, int bits)
{
    int words = bits / 32, shift = bits % 32;
    int top = a->top, neg = a->neg;
    if (!bn_expand2(r, top + words + 1))
        return 0;
    // From the top down, so that r may be a.
    r->d[top + words] = 0;
    for (int i = top - 1; i >= 0; --i) {
        uint32_t w = a->d[i];
        if (shift) {
            r->d[i + words + 1] |= w >> (32 - shift);
            r->d[i + words] = w << shift;
        } else {
            r->d[i + words] = w;
        }
    }
    for (int i = 0; i < words; ++i)
        r->d[i] = 0;
    r->top = top + words + 1;
    r->neg = neg;
    bn_fix_top(r);
    return 1;
}

int BN_rshift(BIGNUM *r, const BIGNUM *a, int bits)
{
    int words = bits / 32, shift = bits % 32;
    int neg = a->neg;
    if (words >= a->top) {
        return BN_set_word(r, 0);
    }
    int top = a->top - words;
    if (!bn_expand2(r, Max(top, 1)))
        return 0;
    for (int i = 0; i < top; ++i) {
        uint32_t low = a->d[i + words];
        uint32_t high = i + words + 1 < a->top ? a->d[i + words + 1] : 0;
        r->d[i] = shift ? (low >> shift) | (high << (32 - shift)) : low;
    }
    r->top = top;
    r->neg = neg;
    bn_fix_top(r);
    return 1;
}

int mult(BIGNUM *r, const BIGNUM *a, const BIGNUM *b)
{
    if (a == b)
        return square(r, a);
    int top = a->top + b->top;
    BIGNUM t;
    BN_init(&t);
    t.flags = 0;
    if (!bn_expand2(&t, Max(top, 1)))
        return 0;
    for (int i = 0; i < a->top; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < b->top; ++j) {
            uint64_t p = uint64_t(a->d[i]) * b->d[j] + t.d[i + j] + carry;
            t.d[i + j] = uint32_t(p);
            carry = p >> 32;
        }
        t.d[i + b->top] = uint32_t(carry);
    }
    t.top = top;
    bn_fix_top(&t);
    int ok = BN_copy(r, &t) != nullptr;
    BN_clear_free(&t);
    return ok;
}

int square(BIGNUM *r, const BIGNUM *a)
{
    int n = a->top;
    BIGNUM t;
    BN_init(&t);
    t.flags = 0;
    if (!bn_expand2(&t, Max(2 * n, 1)))
        return 0;
    // The cross products once, doubled, then the squares of the words.
    for (int i = 0; i < n; ++i) {
        uint64_t carry = 0;
        for (int j = i + 1; j < n; ++j) {
            uint64_t p = uint64_t(a->d[i]) * a->d[j] + t.d[i + j] + carry;
            t.d[i + j] = uint32_t(p);
            carry = p >> 32;
        }
        t.d[i + n] = uint32_t(carry);
    }
    uint32_t top = 0;
    for (int i = 0; i < 2 * n; ++i) {
        uint32_t w = t.d[i];
        t.d[i] = (w << 1) | top;
        top = w >> 31;
    }
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        uint64_t sq = uint64_t(a->d[i]) * a->d[i];
        uint64_t low = uint64_t(t.d[2 * i]) + uint32_t(sq) + carry;
        t.d[2 * i] = uint32_t(low);
        uint64_t high = uint64_t(t.d[2 * i + 1]) + (sq >> 32) + (low >> 32);
        t.d[2 * i + 1] = uint32_t(high);
        carry = high >> 32;
    }
    t.top = 2 * n;
    bn_fix_top(&t);
    int ok = BN_copy(r, &t) != nullptr;
    BN_clear_free(&t);
    return ok;
}

int BN_div(BIGNUM *, BIGNUM *rem, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx)
{
    if (m->top == 0) {
        std::printf("\nError! Cannot Divide by Zero\n");
        return 0;
    }
    if (BN_ucmp(a, m) < 0) {
        if (!BN_copy(rem, a))
            return 0;
        rem->neg = 0;
        return 1;
    }
    BIGNUM *slots = BN_CTX_take(ctx, 4);
    BIGNUM *u = &slots[0], *v = &slots[1];
    int n = m->top;
    int mWords = a->top - n;
    // Normalise: the divisor's top bit set.
    int s = __builtin_clz(m->d[n - 1]);
    if (!bn_expand2(u, a->top + 1) || !bn_expand2(v, n) || !BN_lshift(v, m, s))
        return 0;
    if (!BN_lshift(u, a, s))
        return 0;
    for (int i = u->top; i <= a->top; ++i)
        u->d[i] = 0;
    u->neg = v->neg = 0;
    uint32_t *ud = u->d, *vd = v->d;

    if (n == 1) {
        uint64_t r = 0;
        for (int i = a->top; i >= 0; --i)
            r = ((r << 32) | ud[i]) % vd[0];
        std::memset(ud, 0, sizeof(uint32_t) * (a->top + 1));
        ud[0] = uint32_t(r);
    } else {
        const uint64_t base = uint64_t(1) << 32;
        for (int j = mWords; j >= 0; --j) {
            // Estimate the quotient word from the top two words, correct it
            // with the divisor's second word.
            uint64_t num = (uint64_t(ud[j + n]) << 32) | ud[j + n - 1];
            uint64_t qhat = num / vd[n - 1];
            uint64_t rhat = num % vd[n - 1];
            while (qhat >= base || qhat * vd[n - 2] > ((rhat << 32) | ud[j + n - 2])) {
                --qhat;
                rhat += vd[n - 1];
                if (rhat >= base)
                    break;
            }
            // Multiply and subtract.
            int64_t borrow = 0;
            uint64_t carry = 0;
            for (int i = 0; i < n; ++i) {
                uint64_t p = qhat * vd[i] + carry;
                carry = p >> 32;
                int64_t t = int64_t(ud[i + j]) - int64_t(uint32_t(p)) - borrow;
                ud[i + j] = uint32_t(t);
                borrow = t < 0;
            }
            int64_t t = int64_t(ud[j + n]) - int64_t(carry) - borrow;
            ud[j + n] = uint32_t(t);
            if (t < 0) {
                // Add back.
                uint64_t c = 0;
                for (int i = 0; i < n; ++i) {
                    uint64_t sum = uint64_t(ud[i + j]) + vd[i] + c;
                    ud[i + j] = uint32_t(sum);
                    c = sum >> 32;
                }
                ud[j + n] = uint32_t(ud[j + n] + c);
            }
        }
    }
    u->top = n;
    bn_fix_top(u);
    if (!BN_rshift(rem, u, s))
        return 0;
    rem->neg = 0;
    return 1;
}

int BN_mod(BIGNUM *rem, const BIGNUM *a, const BIGNUM *m, BN_CTX *ctx)
{
    int negative = a->neg;
    if (!BN_div(nullptr, rem, a, m, ctx))
        return 0;
    if (negative) {
        // m - (|a| mod m): m itself when m divides a.
        BIGNUM *t = BN_CTX_take(ctx, 1);
        if (!BN_copy(t, rem) || !BN_usub(rem, m, t))
            return 0;
    }
    return 1;
}

int countExactNumberOfBits(const BIGNUM *n)
{
    if (n->top == 0)
        return 0;
    return 32 * n->top - __builtin_clz(n->d[n->top - 1]);
}

int extendedGCD(BIGNUM *g, BIGNUM *x, BIGNUM *y, const BIGNUM *a, const BIGNUM *b, BN_CTX *ctx)
{
    BIGNUM *t = BN_CTX_take(ctx, 10);
    BIGNUM *aa = &t[0], *bb = &t[1], *u = &t[2], *v = &t[3], *A = &t[4], *B = &t[5], *C = &t[6],
           *D = &t[7], *tmp = &t[8];
    auto even = [](const BIGNUM *n) { return n->top == 0 || (n->d[0] & 1) == 0; };
    if (!BN_copy(aa, a) || !BN_copy(bb, b))
        return 0;
    aa->neg = bb->neg = 0;
    if (aa->top == 0 && bb->top == 0)
        return 0;
    if (aa->top == 0 || bb->top == 0) {
        // gcd(a, 0) = a: C = 1, D = 0 (and the other way round).
        bool aZero = aa->top == 0;
        return BN_set_word(x, aZero ? 1 : 0) && BN_set_word(y, aZero ? 0 : 1) &&
               (!g || BN_copy(g, aZero ? bb : aa));
    }
    int f = 0;
    while (even(aa) && even(bb) && aa->top && bb->top) {
        if (!BN_rshift(aa, aa, 1) || !BN_rshift(bb, bb, 1))
            return 0;
        ++f;
    }
    if (!BN_copy(u, aa) || !BN_copy(v, bb) || !BN_set_word(A, 1) || !BN_set_word(B, 0) ||
        !BN_set_word(C, 0) || !BN_set_word(D, 1))
        return 0;
    for (;;) {
        while (u->top && even(u)) {
            if (!BN_rshift(u, u, 1))
                return 0;
            if (even(A) && even(B)) {
                if (!BN_rshift(A, A, 1) || !BN_rshift(B, B, 1))
                    return 0;
            } else if (!BN_add(tmp, A, bb) || !BN_rshift(A, tmp, 1) || !BN_sub(tmp, B, aa) ||
                       !BN_rshift(B, tmp, 1)) {
                return 0;
            }
        }
        while (v->top && even(v)) {
            if (!BN_rshift(v, v, 1))
                return 0;
            if (even(C) && even(D)) {
                if (!BN_rshift(C, C, 1) || !BN_rshift(D, D, 1))
                    return 0;
            } else if (!BN_add(tmp, C, bb) || !BN_rshift(C, tmp, 1) || !BN_sub(tmp, D, aa) ||
                       !BN_rshift(D, tmp, 1)) {
                return 0;
            }
        }
        if (BN_ucmp(u, v) >= 0) {
            if (!BN_usub(u, u, v) || !BN_sub(A, A, C) || !BN_sub(B, B, D))
                return 0;
        } else {
            if (!BN_usub(v, v, u) || !BN_sub(C, C, A) || !BN_sub(D, D, B))
                return 0;
        }
        if (u->top == 0)
            break;
    }
    if (!BN_copy(x, D) || !BN_copy(y, C))
        return 0;
    if (g && (!BN_lshift(g, v, f)))
        return 0;
    return 1;
}

int calcR(BIGNUM *r, int k)
{
    if (!BN_set_word(r, 1))
        return 0;
    return BN_lshift(r, r, k);
}

int calcRModN(BIGNUM *r, const BIGNUM *R, const BIGNUM *n, BN_CTX *ctx)
{
    if (BN_ucmp(R, n) <= 0)
        return BN_copy(r, R) != nullptr;
    return BN_mod(r, R, n, ctx);
}

int calcResidue(BIGNUM *r, const BIGNUM *a, const BIGNUM *Rn, const BIGNUM *n, BN_CTX *ctx)
{
    BIGNUM *t = BN_CTX_take(ctx, 1);
    return mult(t, a, Rn) && BN_mod(r, t, n, ctx);
}

int rSquaredModN(BIGNUM *r, const BIGNUM *a, const BIGNUM *n, BN_CTX *ctx)
{
    BIGNUM *t = BN_CTX_take(ctx, 1);
    return square(t, a) && BN_mod(r, t, n, ctx);
}

int MonPro(BIGNUM *r, const BIGNUM *a, const BIGNUM *b, const BIGNUM *n, const BIGNUM *Rinv,
           BN_CTX *ctx, BN_CTX *ctx2)
{
    if (n->top < a->top || n->top < b->top)
        std::printf("\nError!\n");
    BIGNUM *t = BN_CTX_take(ctx, 2);
    BIGNUM *product = &t[0], *reduced = &t[1];
    if (!mult(product, a, b) || !BN_mod(reduced, product, n, ctx2) ||
        !mult(product, reduced, Rinv) || !BN_mod(reduced, product, n, ctx2))
        return 0;
    if (BN_ucmp(reduced, n) < 0)
        return BN_copy(r, reduced) != nullptr;
    return BN_usub(r, reduced, n);
}

int modExp(BIGNUM *r, BIGNUM *base, BIGNUM *exponent, BIGNUM *modulus)
{
    bn_fix_top(base);
    bn_fix_top(exponent);
    bn_fix_top(modulus);
    int e = countExactNumberOfBits(exponent);
    if (e == 0) {
        std::printf("\nWarning!  Attempt to raise something to the power of zero!\n");
        return BN_set_word(r, 1);
    }
    if (countExactNumberOfBits(base) == 0) {
        std::printf("\nWarning!  Zero Entry!\n");
        return BN_set_word(r, 0);
    }
    if (modulus->top == 0 || (modulus->d[0] & 1) == 0) {
        std::printf("\nError!  An Even Modulus has been Detected!  This compromises the security "
                    "of the system!\nYou must use an odd modulus!\n");
        return 0;
    }

    // Four contexts (division, Montgomery product and its division, extended
    // GCD) and the temporaries, all released on every way out.
    BN_CTX *divCtx = BN_CTX_new();
    BN_CTX *monCtx = BN_CTX_new();
    BN_CTX *monDivCtx = BN_CTX_new();
    BN_CTX *gcdCtx = BN_CTX_new();
    BIGNUM *R = BN_new(), *Rn = BN_new(), *Rinv = BN_new(), *C = BN_new(), *D = BN_new();
    BIGNUM *baseM = BN_new(), *acc = BN_new(), *one = BN_new(), *g = BN_new(), *t = BN_new();
    int ok = divCtx && monCtx && monDivCtx && gcdCtx && R && Rn && Rinv && C && D && baseM && acc &&
             one && g && t;
    if (ok && e == 1) {
        std::printf("\nWarning!  Exponent = 1\n");
        ok = BN_mod(r, base, modulus, divCtx);
    } else if (ok && exponent->top == 1 && exponent->d[0] == 2) {
        ok = rSquaredModN(r, base, modulus, divCtx);
    } else if (ok) {
        ok = BN_mod(t, base, modulus, divCtx) && BN_copy(base, t);
        if (ok && base->top == 0) {
            ok = BN_set_word(r, 0);
        } else if (ok) {
            int k = countExactNumberOfBits(modulus);
            ok = calcR(R, k) && calcRModN(Rn, R, modulus, divCtx) &&
                 extendedGCD(g, D, C, modulus, Rn, gcdCtx) && BN_mod(Rinv, D, modulus, divCtx) &&
                 calcResidue(baseM, base, Rn, modulus, divCtx) && BN_copy(acc, Rn);
            for (int bit = e - 1; ok && bit >= 0; --bit) {
                ok = MonPro(acc, acc, acc, modulus, Rinv, monCtx, monDivCtx);
                if (ok && (exponent->d[bit / 32] >> (bit % 32) & 1))
                    ok = MonPro(acc, acc, baseM, modulus, Rinv, monCtx, monDivCtx);
            }
            ok = ok && BN_set_word(one, 1) && MonPro(r, acc, one, modulus, Rinv, monCtx, monDivCtx);
        }
    }
    for (BIGNUM *n : {R, Rn, Rinv, C, D, baseM, acc, one, g, t})
        BN_clear_free(n);
    for (BN_CTX *ctx : {divCtx, monCtx, monDivCtx, gcdCtx})
        BN_CTX_free(ctx);
    return ok ? 1 : 0;
}

} // namespace qexbn
