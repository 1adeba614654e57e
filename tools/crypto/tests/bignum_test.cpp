// The self-test's arithmetic against GMP: every operation over tables and
// seeded operands, the extended GCD, the reference exponentiation and its
// warnings, and allocation failures inside it.
#include "bignum.h"
#include "qex.h"

#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace qexbn;

namespace
{

// The destructor clears the GMP integer on every way out of a scope, so a failing ASSERT, which
// returns from the test at once, does not leak it. A new Mpz holds 0.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
};

// Owns a number for a test.
struct Num {
    BIGNUM *n;
    // Takes ownership of the number. The default argument is evaluated at each construction, so
    // every plain `r` or `zero` in a test gets its own fresh number.
    explicit Num(BIGNUM *number = BN_new()) : n(number) {}
    ~Num() { BN_clear_free(n); }
    // A copy would leave two owners, and both destructors would free the same number.
    Num(const Num &) = delete;
    Num &operator=(const Num &) = delete;
};

// Words come least significant first: {1, 1} is 2^32 + 1. An empty list gives a fresh number,
// which the tests use as zero. The caller owns the result, normally by handing it straight to a
// Num.
BIGNUM *Make(const std::vector<uint32_t> &words, bool negative = false)
{
    BIGNUM *n = words.empty() ? BN_new() : BN_FromWords(words.data(), int(words.size()));
    // The sign is set only on a nonzero number. A zero with neg set could not match GMP, which has
    // no negative zero.
    if (n && n->top)
        n->neg = negative;
    return n;
}

void ToMpz(mpz_t out, const BIGNUM *n)
{
    // Order -1 means least significant word first, with 4-byte words in native byte order and no
    // unused bits. So {1, 0, 0x80000000} becomes 2^95 + 1, and top == 0 imports no words and gives
    // 0.
    mpz_import(out, size_t(n->top), -1, 4, 0, 0, n->d);
    // mpz_import yields only nonnegative values, so the sign has to be applied afterwards.
    if (n->neg)
        mpz_neg(out, out);
}

// Goes through GMP so that both sides of a comparison are printed by the same code: lower-case
// hex, a minus sign if negative, no leading zeros. Zero words at the top of a BIGNUM therefore do
// not show in the text and need a check of their own.
std::string Text(const BIGNUM *n)
{
    Mpz m;
    ToMpz(m.v, n);
    char *text = mpz_get_str(nullptr, 16, m.v);
    std::string s = text;
    // Given a null buffer, mpz_get_str allocates the string with GMP's allocator, which is malloc
    // unless replaced, so the caller must free it.
    free(text);
    return s;
}

std::string Text(const mpz_t m)
{
    char *text = mpz_get_str(nullptr, 16, m);
    std::string s = text;
    free(text);
    return s;
}

// Numbers that matter for long division: top words 0x80000000 and
// 0xFFFFFFFF, lengths 1 to 64, and random words.
std::vector<std::vector<uint32_t>> Operands(unsigned seed)
{
    // A fixed seed makes mt19937 give the same operands on every run, so a failure can be
    // repeated.
    std::mt19937 random(seed);
    std::vector<std::vector<uint32_t>> numbers;
    for (int length : {1, 2, 3, 5, 16, 17, 32, 33, 64}) {
        for (uint32_t top : {0x80000000u, 0xFFFFFFFFu, 1u, 0u}) {
            std::vector<uint32_t> words(static_cast<size_t>(length));
            for (uint32_t &w : words)
                w = random();
            // A top of 0 in the list stands for a random word made odd. The top word is thus never
            // zero, and each number really has the length asked for. Nine lengths with four tops
            // give 36 numbers, and the four added below make 40.
            words.back() = top ? top : (random() | 1);
            numbers.push_back(words);
        }
    }
    // Algorithm D's correction and add-back (the second needs the
    // estimate to be one too large after the correction).
    numbers.push_back({0, 0, 0x80000000u, 0x7FFFFFFFu});
    numbers.push_back({1, 0, 0x80000000u});
    numbers.push_back({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu});
    numbers.push_back({0xFFFFFFFFu, 0x80000000u});
    return numbers;
}

TEST(Bignum, OperationsMatchGmp)
{
    auto numbers = Operands(7);
    // One context serves all the divisions of the test, so each call starts from whatever slot
    // count the calls before it left behind.
    BN_CTX *ctx = BN_CTX_new();
    ASSERT_NE(ctx, nullptr);
    for (size_t i = 0; i < numbers.size(); ++i) {
        // Steps of 3 keep the run short: 14 of the 40 numbers, at 0, 3, ... 39, serve as second
        // operand. All four hand-made numbers are dividends, but only those at 36 and 39 are also
        // divisors.
        for (size_t j = 0; j < numbers.size(); j += 3) {
            for (bool negative : {false, true}) {
                // Only a takes the sign. The same r receives every result in turn, so each
                // operation must also replace what a longer, shorter or negative earlier result
                // left in it.
                Num a(Make(numbers[i], negative)), b(Make(numbers[j])), r;
                Mpz ma, mb, want;
                ToMpz(ma.v, a.n);
                ToMpz(mb.v, b.n);
                SCOPED_TRACE(Text(a.n) + " " + Text(b.n));

                ASSERT_TRUE(BN_add(r.n, a.n, b.n));
                mpz_add(want.v, ma.v, mb.v);
                EXPECT_EQ(Text(r.n), Text(want.v));
                ASSERT_TRUE(BN_sub(r.n, a.n, b.n));
                mpz_sub(want.v, ma.v, mb.v);
                EXPECT_EQ(Text(r.n), Text(want.v));
                ASSERT_TRUE(mult(r.n, a.n, b.n));
                mpz_mul(want.v, ma.v, mb.v);
                // The expected product is the magnitude even when a is negative. Since r may still
                // hold a negative difference from BN_sub, mult has to leave the sign clear as
                // well.
                mpz_abs(want.v, want.v);
                EXPECT_EQ(Text(r.n), Text(want.v));
                // Only the sign of BN_ucmp's result is compared: these two checks together tell
                // greater, equal and less apart without fixing the value returned. Signs of the
                // operands are ignored on both sides.
                EXPECT_EQ(BN_ucmp(a.n, b.n) > 0, mpz_cmpabs(ma.v, mb.v) > 0);
                EXPECT_EQ(BN_ucmp(a.n, b.n) == 0, mpz_cmpabs(ma.v, mb.v) == 0);

                // No quotient is asked for. The remainder expected is that of |a|, so a negative a
                // gives the same result as its positive twin.
                ASSERT_TRUE(BN_div(nullptr, r.n, a.n, b.n, ctx));
                mpz_abs(want.v, ma.v);
                mpz_tdiv_r(want.v, want.v, mb.v);
                EXPECT_EQ(Text(r.n), Text(want.v));
                // Text would hide a zero top word, so the normalised length is checked directly.
                EXPECT_TRUE(r.n->top == 0 || r.n->d[r.n->top - 1] != 0);
                ASSERT_TRUE(BN_mod(r.n, a.n, b.n, ctx));
                // At this point want holds |a| mod b. For a = -7 and b = 5 the 2 becomes 5 - 2 =
                // 3. For a = -10 the 0 becomes 5, not 0, and callers of BN_mod must reckon with
                // that.
                if (negative) {
                    mpz_sub(want.v, mb.v, want.v); // n itself when n divides a
                }
                EXPECT_EQ(Text(r.n), Text(want.v));
            }
        }
        Num a(Make(numbers[i])), r;
        Mpz ma, want;
        ToMpz(ma.v, a.n);
        ASSERT_TRUE(square(r.n, a.n));
        mpz_mul(want.v, ma.v, ma.v);
        EXPECT_EQ(Text(r.n), Text(want.v));
        // The shifts cover none at all, one bit, the two neighbours of a whole word, the whole
        // word, and two words plus 31 bits. The last, 2100, exceeds the longest operand's 64 * 32
        // = 2048 bits, so every right shift by it must give zero.
        for (int bits : {0, 1, 31, 32, 33, 95, 2100}) {
            ASSERT_TRUE(BN_lshift(r.n, a.n, bits));
            mpz_mul_2exp(want.v, ma.v, unsigned(bits));
            EXPECT_EQ(Text(r.n), Text(want.v));
            ASSERT_TRUE(BN_rshift(r.n, a.n, bits));
            mpz_tdiv_q_2exp(want.v, ma.v, unsigned(bits));
            EXPECT_EQ(Text(r.n), Text(want.v));
        }
        // mpz_sizeinbase gives 1 for zero. The factor turns the expected count into 0 there.
        EXPECT_EQ(countExactNumberOfBits(a.n), int(mpz_sizeinbase(ma.v, 2)) * (a.n->top != 0));
    }
    BN_CTX_free(ctx);
}

TEST(Bignum, RefusalsPrintTheirTexts)
{
    // a is 5 and b is 2^32 + 1, so the unsigned subtraction a - b has no nonnegative result and
    // must be refused.
    Num a(Make({5})), b(Make({1, 1})), zero, r;
    BN_CTX *ctx = BN_CTX_new();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(BN_usub(r.n, a.n, b.n));
    EXPECT_FALSE(BN_div(nullptr, r.n, a.n, zero.n, ctx));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\nError!  a should be larger than b\n\nError! Cannot Divide by Zero\n");
    BN_CTX_free(ctx);
}

TEST(Bignum, AContextStartsOverWhenTheSlotsDoNotFit)
{
    // 18 slots handed out: a division's four do not fit, so the context
    // starts over instead of running past its twenty numbers.
    BN_CTX *ctx = BN_CTX_new();
    ASSERT_NE(ctx, nullptr);
    Num a(Make({7, 9, 11})), m(Make({5, 3})), r;
    // Each round tops the context up to 18 slots. A division needs four more, and 18 + 4 = 22 is
    // past twenty, so it starts again from the first slot and leaves tos at 4. The next round then
    // takes 14, which shows that starting over works repeatedly.
    for (int round = 0; round < 3; ++round) {
        BN_CTX_take(ctx, 18 - ctx->tos);
        ASSERT_TRUE(BN_div(nullptr, r.n, a.n, m.n, ctx));
        EXPECT_EQ(ctx->tos, 4);
    }
    Mpz ma, mm, want;
    ToMpz(ma.v, a.n);
    ToMpz(mm.v, m.n);
    mpz_tdiv_r(want.v, ma.v, mm.v);
    EXPECT_EQ(Text(r.n), Text(want.v));
    BN_CTX_free(ctx);
}

TEST(Bignum, ExtendedGcdGivesBezoutCoefficients)
{
    auto numbers = Operands(11);
    for (size_t i = 0; i < numbers.size(); i += 2) {
        for (size_t j = 1; j < numbers.size(); j += 5) {
            Num a(Make(numbers[i])), b(Make(numbers[j])), g, x, y;
            if (a.n->top == 0 || b.n->top == 0)
                continue;
            BN_CTX *ctx = BN_CTX_new();
            ASSERT_TRUE(extendedGCD(g.n, x.n, y.n, a.n, b.n, ctx));
            // The results are read after the context is gone, so g, x and y must not depend on its
            // numbers.
            BN_CTX_free(ctx);
            Mpz ma, mb, mx, my, mg, sum, t;
            ToMpz(ma.v, a.n);
            ToMpz(mb.v, b.n);
            // Either coefficient may be negative, so the sign that ToMpz carries over matters
            // here.
            ToMpz(mx.v, x.n);
            ToMpz(my.v, y.n);
            mpz_gcd(mg.v, ma.v, mb.v);
            EXPECT_EQ(Text(g.n), Text(mg.v));
            // C*a + D*b = gcd, with y = C and x = D.
            mpz_mul(sum.v, my.v, ma.v);
            mpz_mul(t.v, mx.v, mb.v);
            mpz_add(sum.v, sum.v, t.v);
            // Bezout coefficients are not unique: adding b/gcd to C and taking a/gcd from D gives
            // another valid pair. The test therefore checks the identity and not particular
            // values.
            EXPECT_EQ(Text(sum.v), Text(mg.v)) << Text(a.n) << " " << Text(b.n);
        }
    }
}

TEST(Bignum, ModExpMatchesPowm)
{
    std::mt19937 random(3);
    for (int words : {1, 2, 3, 8, 16, 32, 33, 64}) {
        for (int round = 0; round < 3; ++round) {
            std::vector<uint32_t> m(static_cast<size_t>(words)),
                b(static_cast<size_t>(words + round)),
                e(static_cast<size_t>(1 + round * words / 2));
            for (auto *v : {&m, &b, &e})
                for (uint32_t &w : *v)
                    w = random();
            // modExp refuses an even modulus, so the lowest bit is forced on.
            m[0] |= 1;
            // Keeps the modulus's top word nonzero. Round 1 sets its highest bit, so that the
            // modulus fills all its words; the other rounds leave the bit to chance.
            m.back() |= round == 1 ? 0x80000000u : 1;
            Num mod(Make(m)), base(Make(b)), exponent(Make(e)), r;
            Mpz mm, mb, me, want;
            // The operands must be copied before the call, because modExp replaces the caller's
            // base.
            ToMpz(mm.v, mod.n);
            ToMpz(mb.v, base.n);
            ToMpz(me.v, exponent.n);
            mpz_powm(want.v, mb.v, me.v, mm.v);
            testing::internal::CaptureStdout();
            ASSERT_EQ(modExp(r.n, base.n, exponent.n, mod.n), 1);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(Text(r.n), Text(want.v)) << words << " " << round;
            // The caller's base is the reduced value afterwards.
            mpz_mod(mb.v, mb.v, mm.v);
            // Exponents 0, 1 and 2 are left out, so nothing is promised here about the base after
            // those. mpz_sizeinbase is 1 for both 0 and 1, while 2 needs its own test.
            if (mpz_sizeinbase(me.v, 2) > 1 && !(exponent.n->top == 1 && exponent.n->d[0] == 2)) {
                EXPECT_EQ(Text(base.n), Text(mb.v));
            }
        }
    }
}

TEST(Bignum, ModExpEdgeCases)
{
    struct Case {
        const char *what;
        std::vector<uint32_t> base, exponent, modulus;
        // A warning still gives 1 and a result. Only the even modulus gives 0.
        int result;
        // The value is lower-case hex as Text prints it; "untouched" means that r keeps what it
        // held before the call.
        std::string value, output;
    } cases[] = {
        {"power of zero",
         {5},
         {},
         {7},
         1,
         "1",
         "\nWarning!  Attempt to raise something to the power of zero!\n"},
        {"zero base", {}, {3}, {7}, 1, "0", "\nWarning!  Zero Entry!\n"},
        {"even modulus",
         {5},
         {3},
         {8},
         0,
         "untouched",
         "\nError!  An Even Modulus has been Detected!  This compromises the security of the "
         "system!\nYou must use an odd modulus!\n"},
        {"exponent one", {12}, {1}, {7}, 1, "5", "\nWarning!  Exponent = 1\n"},
        {"exponent two", {12}, {2}, {7}, 1, "4", ""},
        {"base a multiple of the modulus", {14}, {5}, {7}, 1, "0", ""},
        {"leading zero words dropped", {3, 0, 0}, {3, 0}, {7, 0}, 1, "6", ""},
        {"modulus one", {3}, {3}, {1}, 1, "0", ""},
    };
    // The values can be worked by hand: 12 mod 7 = 5, 12^2 = 144 = 20 * 7 + 4, and 3^3 = 27 = 3 *
    // 7 + 6. The last holds although base, exponent and modulus come with zero top words.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // r starts as 77, which is 4d in hex, so a refused call that wrote to r would be noticed.
        Num base(Make(c.base)), exponent(Make(c.exponent)), modulus(Make(c.modulus)), r(Make({77}));
        testing::internal::CaptureStdout();
        EXPECT_EQ(modExp(r.n, base.n, exponent.n, modulus.n), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_EQ(Text(r.n), c.value == "untouched" ? "4d" : c.value);
    }
}

TEST(Bignum, CorrectnessOperandsFormAKey)
{
    Mpz base, power, mod, result, p, q, dp, dq, iqmp, t, one;
    BIGNUM *(*makers[])() = {
        BN_SetCorrectnessBase,   BN_SetCorrectnessPower, BN_SetCorrectnessMod,
        BN_SetCorrectnessResult, BN_SetCorrectnessP,     BN_SetCorrectnessQ,
        BN_SetCorrectnessDmpi,   BN_SetCorrectnessDmqi,  BN_SetCorrectnessIqmp};
    // Runs parallel to makers: entry i receives the number that maker i returns. A change to the
    // order of one list must be made in the other too.
    mpz_t *into[] = {&base.v, &power.v, &mod.v, &result.v, &p.v, &q.v, &dp.v, &dq.v, &iqmp.v};
    for (int i = 0; i < 9; ++i) {
        Num n(makers[i]());
        ToMpz(*into[i], n.n);
    }
    EXPECT_EQ(mpz_sizeinbase(mod.v, 2), 1024u);
    // mpz_probab_prime_p gives 0 for a composite and 1 or 2 for a probable or certain prime.
    EXPECT_GT(mpz_probab_prime_p(p.v, 30), 0);
    EXPECT_GT(mpz_probab_prime_p(q.v, 30), 0);
    mpz_mul(t.v, p.v, q.v);
    EXPECT_EQ(mpz_cmp(t.v, mod.v), 0);
    mpz_powm(t.v, base.v, power.v, mod.v);
    EXPECT_EQ(mpz_cmp(t.v, result.v), 0);
    // dp must be the exponent reduced modulo p - 1, and dq the same modulo q - 1. The remainder
    // code relies on this to work modulo each prime separately.
    mpz_sub_ui(t.v, p.v, 1);
    mpz_mod(t.v, power.v, t.v);
    EXPECT_EQ(mpz_cmp(t.v, dp.v), 0);
    mpz_sub_ui(t.v, q.v, 1);
    mpz_mod(t.v, power.v, t.v);
    EXPECT_EQ(mpz_cmp(t.v, dq.v), 0);
    // iqmp is the inverse of q modulo p, so their product must leave 1.
    mpz_mul(t.v, iqmp.v, q.v);
    mpz_mod(t.v, t.v, p.v);
    EXPECT_EQ(mpz_cmp_ui(t.v, 1), 0);
}

TEST(Bignum, EveryFailedAllocationGivesZeroOrTheRightResult)
{
    // Small operands, so that every allocation of a whole run is failed in
    // turn within a second.
    const std::vector<uint32_t> b = {0x12345678, 0x9ABCDEF0, 0x0FEDCBA9}, e = {0x0001ABCD},
                                m = {0xFFFFFFFB, 0x00000003};
    Num want(Make({}));
    {
        Mpz mb, me, mm, w;
        Num nb(Make(b)), ne(Make(e)), nm(Make(m));
        ToMpz(mb.v, nb.n);
        ToMpz(me.v, ne.n);
        ToMpz(mm.v, nm.n);
        mpz_powm(w.v, mb.v, me.v, mm.v);
        size_t count = 0;
        // The result is below the two-word modulus, so four words are ample for the export.
        // mpz_export reports in count how many it used.
        uint32_t words[4] = {};
        mpz_export(words, &count, -1, 4, 0, 0, w.v);
        // The Num frees only the number it points to at the end, so the first one has to go before
        // it is replaced.
        BN_clear_free(want.n);
        want.n = BN_FromWords(words, int(count));
    }
    int failures = 0;
    // n is the place of the allocation to fail. The loop moves it on by one until a run ends with
    // the right result and no output, which means that the run never reached its nth allocation.
    for (unsigned long n = 1;; ++n) {
        // The operands are made before the failure is armed, so that they neither fail nor use up
        // the count.
        Num base(Make(b)), power(Make(e)), mod(Make(m)), r;
        QEX_StandinFailMalloc(n);
        testing::internal::CaptureStdout();
        int ok = modExp(r.n, base.n, power.n, mod.n);
        std::string output = testing::internal::GetCapturedStdout();
        // Zero switches the failures off again before the checks and before the next round's
        // operands are made.
        QEX_StandinFailMalloc(0);
        // A failed allocation does not have to fail the call, but a call that reports success must
        // have the right value.
        if (ok == 1) {
            EXPECT_EQ(BN_ucmp(r.n, want.n), 0) << "allocation " << n;
        } else {
            ++failures;
            EXPECT_NE(output.find("Failure"), std::string::npos) << n;
        }
        if (output.empty() && ok == 1)
            break; // this run needed fewer allocations: all were tried
        ASSERT_LT(n, 100000u);
    }
    // Guards the test itself: if the injected failures never took effect, the first run would end
    // the loop and nothing would have been tried.
    EXPECT_GT(failures, 10);
}

} // namespace
