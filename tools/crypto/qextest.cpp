// qextest: self-test of a QEX accelerator card through its client library:
// hardware and pseudo-random bytes, plain and CRT modular exponentiation
// against the program's own arithmetic, and the rate of 150 threads.
#include "qex.h"
#include "bignum.h"
#include "crypto.h"
#include "randtest.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/time.h>

using namespace qexbn;

namespace
{

// Puts a card through its tests in a fixed order: the random-byte and correctness tests run on one
// connection, which is closed before the rate test opens 150 more. A failed check stores a code in
// result and the run goes on, so one bad test does not hide the next, while a failure to start,
// open or close ends the program at once. Big numbers reach the library through three callbacks
// that translate BIGNUM words to bytes and back. In the rate test, detached threads share an
// atomic error count and report their end through a counter under count_lock, on which main waits.
constexpr int kThreads = 150;
constexpr int kOperations = 150;
// The limit applies to the sum over all threads, not to one thread.
constexpr int kMaxErrors = 50;
// Program codes for result, kept apart from the codes that the library returns. Those up to
// kMismatch mark an answer that arrived but failed a check; kRateFailed marks a rate test that
// reached kMaxErrors.
constexpr uint32_t kHardwareFailed = 0x11000000;
constexpr uint32_t kPseudoFailed = 0x12000000;
constexpr uint32_t kPlainWrong = 0x13000000;
constexpr uint32_t kCrtWrong = 0x14000000;
constexpr uint32_t kMismatch = 0x15000000;
constexpr uint32_t kRateFailed = 0x16000000;
// Library codes that main compares against to add a plainer hint to its message.
constexpr uint32_t kNotInitialized = 0x10000190;
constexpr uint32_t kGeneralError = 0x10000001;

int verboseMode = 0;
// main fills the slots before it starts the threads. Being global, they stay valid for as long as
// a thread holds a pointer to one.
QEX_CONNECTION hConnection[kThreads];
std::atomic<int> modExpErrorCount{0};
// finished and exitCount are guarded by count_lock while threads run; ThreadsFinished announces
// the change of finished.
int finished = 0;
int exitCount = 0;
pthread_mutex_t count_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t ThreadsFinished = PTHREAD_COND_INITIALIZER;
pthread_attr_t attr1;

const char kBuildStamp[] = "[" __DATE__ " " __TIME__ ", gcc " __VERSION__ "]";

void printErrorMessage(uint32_t code)
{
    // The text is printed before buffer goes out of scope, since the returned pointer may lead
    // into it.
    char buffer[32];
    std::printf("%s", crypto::ErrorText(code, buffer, sizeof buffer));
}

void Flush()
{
    std::fflush(stdout);
}

// --- the library's view of our big numbers --------------------------------------

int GetBigNumSize(void *number, uint32_t *size)
{
    *size = 4 * static_cast<uint32_t>(static_cast<BIGNUM *>(number)->top);
    // Zero means success in all three callbacks.
    return 0;
}

// Writes the words least significant first, each in little-endian byte order whatever the host's
// own order. The word 0x11223344 becomes 44 33 22 11.
int MakeQEXBigNum(void *number, uint32_t size, uint8_t *out)
{
    const BIGNUM *n = static_cast<const BIGNUM *>(number);
    // Stops at the shorter of the caller's room and the number's words in use, so neither array is
    // overrun.
    for (uint32_t i = 0; i < size / 4 && i < static_cast<uint32_t>(n->top); ++i) {
        uint32_t w = n->d[i];
        out[4 * i] = uint8_t(w);
        out[4 * i + 1] = uint8_t(w >> 8);
        out[4 * i + 2] = uint8_t(w >> 16);
        out[4 * i + 3] = uint8_t(w >> 24);
    }
    return 0;
}

// Replaces the value of an existing BIGNUM by size bytes in the order that MakeQEXBigNum writes.
// The new words are allocated and filled before the old ones are released, so a failed allocation
// returns 1 and leaves the number untouched.
int ConvertQEXBigNum(void *number, uint32_t size, const uint8_t *in)
{
    if (size % 4 != 0) {
        std::printf("Must be multiple of 4 bytes");
        Flush();
        std::exit(1);
    }
    BIGNUM *n = static_cast<BIGNUM *>(number);
    // A size of zero still asks for 4 bytes, so that a null pointer can only mean that memory ran
    // out.
    uint32_t *d = static_cast<uint32_t *>(QEX_malloc(size ? size : 4));
    if (!d)
        return 1;
    for (uint32_t i = 0; i < size / 4; ++i)
        d[i] = uint32_t(in[4 * i]) | uint32_t(in[4 * i + 1]) << 8 | uint32_t(in[4 * i + 2]) << 16 |
               uint32_t(in[4 * i + 3]) << 24;
    // Words marked static were not allocated and must not be freed. Others are wiped over their
    // full capacity dmax, not just top, because old key material may sit above the words in use.
    if (n->d && !(n->flags & kBnStaticData)) {
        std::memset(n->d, 0, sizeof(uint32_t) * n->dmax);
        QEX_free(n->d);
    }
    n->d = d;
    // The words now come from QEX_malloc. With the flag left set, the next conversion would skip
    // freeing them.
    n->flags &= ~kBnStaticData;
    n->top = n->dmax = static_cast<int>(size / 4);
    n->neg = 0;
    // A result delivered with leading zero words is the same number.
    bn_fix_top(n);
    return 0;
}

// --- the rate test -------------------------------------------------------------

void count_exits()
{
    // The test and the increment share one lock, so exactly one thread sees the old value 149 and
    // reports the end. The signal may follow the unlock, because main checks finished under the
    // same lock before it waits.
    pthread_mutex_lock(&count_lock);
    if (exitCount++ == kThreads - 1) {
        finished = 1;
        pthread_mutex_unlock(&count_lock);
        pthread_cond_signal(&ThreadsFinished);
        return;
    }
    pthread_mutex_unlock(&count_lock);
}

// Runs up to kOperations CRT exponentiations on one connection, with operands of its own so that
// threads share no BIGNUM. These operands only make load: the answers are discarded unchecked, as
// correctness was tested earlier.
void *ptrModExpThread(void *argument)
{
    QEX_CONNECTION handle = *static_cast<QEX_CONNECTION *>(argument);
    BIGNUM *base = BN_SetBase();
    BIGNUM *p = BN_SetPower();
    BIGNUM *q = BN_SetMod();
    BIGNUM *dmp1 = BN_SetMod();
    BIGNUM *dmq1 = BN_SetPower();
    BIGNUM *iqmp = BN_SetBase();
    // Cuts the value to 16 words of 32 bits, which is 512 bits or half of a 1024-bit modulus.
    // bn_fix_top then drops leading zero words that the cut may have exposed.
    if (iqmp && iqmp->top > 16) {
        iqmp->top = 16;
        bn_fix_top(iqmp);
    }
    for (int i = 0; i < kOperations && base && p && q && dmp1 && dmq1 && iqmp; ++i) {
        BIGNUM *result = BN_new();
        // A failed BN_new is counted like a card error, under the code that qexversion lists as a
        // host memory error, and the card is not called.
        uint32_t code =
            result ? QEX_ModExpCrt(handle, base, p, q, dmp1, dmq1, iqmp, result, 0) : 0x10000002;
        if (code != 0) {
            ++modExpErrorCount;
            if (verboseMode) {
                std::printf("\nError calculating QEX Mod Exp CRT: ");
                printErrorMessage(code);
            }
        }
        BN_clear_free(result);
        // Read after each operation, so the other threads stop soon after the limit is reached.
        // Each of the 149 others may still add one error, so the total can end as high as 199.
        if (modExpErrorCount >= kMaxErrors)
            break;
    }
    for (BIGNUM *n : {base, p, q, dmp1, dmq1, iqmp})
        BN_clear_free(n);
    // Must stay the last step: once all threads are counted, main closes the connections.
    count_exits();
    return nullptr;
}

// Prints nothing for errors in verbose mode, where each one has already been described.
void Verdict(int errors)
{
    if (errors == 0)
        std::printf("ok");
    else if (!verboseMode)
        std::printf("error!");
}

// Closes the first count slots. If opening slot 7 fails, CloseAll(7) closes 0 to 6 and leaves the
// unopened one alone.
void CloseAll(int count)
{
    for (int i = 0; i < count; ++i)
        QEX_CloseConnection(hConnection[i]);
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-v") != 0) {
            std::printf("Illegal option: %s \nCorrect usage: qextest [-v]\n", argv[i]);
            return 1;
        }
        verboseMode = 1;
    }
    if (verboseMode)
        std::printf("QEX Test (version %s %s)\n", "UNLABELLED", kBuildStamp);

    rlimit files;
    // Raises the soft limit on open files to the hard limit, which needs no privilege, ahead of
    // the 150 connections. A failure here is ignored; opening a connection reports its own error.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    uint32_t code = QEX_Initialize(0);
    if (code != 0) {
        std::printf("Error initializing the API: ");
        printErrorMessage(code);
        if (code == kGeneralError)
            std::printf("\n(Is the daemon running?)\n");
        return crypto::ExitStatus(code);
    }

    // Detached threads free their resources by themselves, so nothing joins them and count_exits
    // is the only word of their end.
    pthread_attr_init(&attr1);
    pthread_attr_setdetachstate(&attr1, PTHREAD_CREATE_DETACHED);
    pthread_attr_setscope(&attr1, PTHREAD_SCOPE_SYSTEM);
    // Must come before the first exponentiation, which hands BIGNUM pointers to the library.
    QEX_SetBNCallBacks(GetBigNumSize, MakeQEXBigNum, ConvertQEXBigNum);
    QEX_CONNECTION H;
    code = QEX_OpenConnection(&H);
    if (code != 0) {
        std::printf("Error! Could not open a connection to the daemon.\n");
        if (verboseMode) {
            printErrorMessage(code);
            std::printf("\n");
        }
        QEX_Finalize();
        return crypto::ExitStatus(code);
    }
    uint32_t result = 0;

    // Hardware random bytes.
    int errors = 0;
    std::printf("RNG test (hardware)...");
    Flush();
    uint8_t *buffer = static_cast<uint8_t *>(QEX_malloc(qextest::kRandomBytes));
    if (!buffer) {
        std::printf("\nError allocating host memory...exiting\n");
        QEX_CloseConnection(H);
        QEX_Finalize();
        return 1;
    }
    // Collects the sample in 50 requests of 50 bytes, 2500 in all; request 3 fills bytes 150 to
    // 199.
    for (int i = 0; i < 50; ++i) {
        uint32_t c = QEX_GenRandom(H, 50, QEX_RANDOM_HARDWARE, buffer + 50 * i, 0);
        if (c != 0) {
            ++errors;
            result = c;
            if (verboseMode) {
                std::printf("\nError generating random number: ");
                printErrorMessage(c);
            }
        }
    }
    // The statistics are run only on a complete sample, since a failed request would leave a gap
    // in the buffer.
    if (errors == 0 && qextest::randTest(buffer)) {
        ++errors;
        result = kHardwareFailed;
        if (verboseMode)
            std::printf("\nError! Failed randomness test");
    }
    Verdict(errors);
    if (verboseMode)
        std::printf("\n(%d %d-byte random number generated. %d error%s occurred)", 1,
                    qextest::kRandomBytes, errors, errors == 1 ? "" : "s");
    QEX_free(buffer);
    // The count starts afresh for each test, but result is not cleared, so an earlier failure
    // reaches the exit status unless a later one replaces it.
    errors = 0;

    // Pseudo-random bytes.
    buffer = static_cast<uint8_t *>(QEX_malloc(qextest::kRandomBytes));
    if (!buffer) {
        std::printf("\nError allocating host memory...exiting\n");
        QEX_CloseConnection(H);
        QEX_Finalize();
        return 1;
    }
    std::printf("\nRNG test (pseudo-random)...");
    Flush();
    // Each round refills the whole buffer and is judged alone, and adds at most one error, either
    // for the call or for the statistics.
    for (int round = 0; round < 10; ++round) {
        uint32_t c = QEX_GenRandom(H, qextest::kRandomBytes, QEX_RANDOM_PSEUDO, buffer, 0);
        if (c != 0) {
            ++errors;
            result = c;
            if (verboseMode) {
                std::printf("\nError generating pseudo random number: ");
                printErrorMessage(c);
            }
        } else if (qextest::randTest(buffer)) {
            ++errors;
            result = kPseudoFailed;
            if (verboseMode)
                std::printf("\nError! Failed randomness test");
        }
    }
    Verdict(errors);
    if (verboseMode)
        std::printf("\n(%d %d-byte pseudo-random numbers generated. %d error%s occurred) \n", 10,
                    qextest::kRandomBytes, errors, errors == 1 ? "" : "s");
    else
        std::printf("\n");
    QEX_free(buffer);
    int pseudoErrors = errors;

    // Correctness of the card's exponentiation.
    errors = 0;
    std::printf("Modular exponentiation correctness test...");
    Flush();
    BIGNUM *base = BN_SetCorrectnessBase(), *power = BN_SetCorrectnessPower(),
           *mod = BN_SetCorrectnessMod(), *expected = BN_SetCorrectnessResult(),
           *p = BN_SetCorrectnessP(), *q = BN_SetCorrectnessQ(), *dmp1 = BN_SetCorrectnessDmpi(),
           *dmq1 = BN_SetCorrectnessDmqi(), *iqmp = BN_SetCorrectnessIqmp();
    BIGNUM *r0 = BN_new(), *r1 = BN_new(), *r2 = BN_new();
    BIGNUM *numbers[] = {base, power, mod, expected, p, q, dmp1, dmq1, iqmp, r0, r1, r2};
    bool built = true;
    for (BIGNUM *n : numbers)
        built = built && n;
    // One missing number skips all the comparisons, but the cleanup below still runs for those
    // that were made.
    if (!built) {
        ++errors;
        result = 1;
    }
    if (built) {
        uint32_t c = QEX_ModExp(H, base, power, mod, r1, 0);
        if (c != 0) {
            ++errors;
            result = c;
            if (verboseMode) {
                std::printf("\nError calculating QEX Mod Exp: ");
                printErrorMessage(c);
            }
        } else if (BN_ucmp(r1, expected) != 0) {
            ++errors;
            result = kPlainWrong;
            if (verboseMode)
                std::printf("\nError! The result of the QEX modular exponentiation (without CRT) "
                            "was not correct.");
        }
        c = QEX_ModExpCrt(H, base, p, q, dmp1, dmq1, iqmp, r2, 0);
        if (c != 0) {
            ++errors;
            result = c;
            if (verboseMode) {
                std::printf("\nError calculating QEX Mod Exp CRT: ");
                printErrorMessage(c);
            }
        } else if (BN_ucmp(r2, expected) != 0) {
            ++errors;
            result = kCrtWrong;
            if (verboseMode)
                std::printf("\nError! The result of the QEX modular exponentiation (with CRT) was "
                            "not correct.");
        }
        // Reached only when both card answers equal the expected value, so comparing the software
        // result with that value also compares it with the card.
        if (errors == 0) {
            if (modExp(r0, base, power, mod) == 1) {
                if (BN_ucmp(r0, expected) != 0) {
                    ++errors;
                    result = kMismatch;
                    if (verboseMode)
                        std::printf("\nError! The hardware results do not match software "
                                    "calculations.");
                }
            } else {
                ++errors;
                result = 1;
                if (verboseMode)
                    std::printf("\nError calculating Mod Exp in software.");
            }
        }
    }
    Verdict(errors);
    int correctnessErrors = errors;

    // The code is examined only after the numbers are freed, so both outcomes release them.
    code = QEX_CloseConnection(H);
    for (BIGNUM *n : numbers)
        BN_clear_free(n);
    if (code != 0) {
        std::printf("Error closing connection to the daemon \n");
        printErrorMessage(code);
        std::printf("\n");
        QEX_Finalize();
        return crypto::ExitStatus(code);
    }

    // The rate of 150 threads.
    std::printf("\nModular exponentiation rate, please wait...");
    Flush();
    // All connections are opened before the clock starts, which keeps their cost out of the rate.
    for (int i = 0; i < kThreads; ++i) {
        code = QEX_OpenConnection(&hConnection[i]);
        if (code != 0) {
            std::printf("Error! Could not open a connection to the daemon. ");
            if (verboseMode) {
                printErrorMessage(code);
                std::printf("\n");
            }
            CloseAll(i);
            QEX_Finalize();
            return crypto::ExitStatus(code);
        }
    }
    timeval start{}, end{};
    bool timed = gettimeofday(&start, nullptr) == 0;
    for (int i = 0; i < kThreads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, &attr1, ptrModExpThread, &hConnection[i]) != 0) {
            std::fprintf(stderr, "Cannot create threads...exiting\n");
            // The threads started hold connections: leave them to the exit.
            return 1;
        }
    }
    pthread_mutex_lock(&count_lock);
    // The loop covers a spurious wake-up, and also threads that all ended before main got here,
    // when no signal would come any more.
    while (!finished)
        pthread_cond_wait(&ThreadsFinished, &count_lock);
    pthread_mutex_unlock(&count_lock);
    // The clock is read first, so end is filled even when the first reading failed.
    timed = gettimeofday(&end, nullptr) == 0 && timed;

    long seconds = end.tv_sec - start.tv_sec;
    long micros = end.tv_usec - start.tv_usec;
    // Borrows a second when the microseconds went backwards. From 10.9 s to 12.1 s gives 2 and
    // -800000, which becomes 1 and 200000, or 1.2 s.
    if (micros < 0) {
        micros += 1000000;
        --seconds;
    }
    double elapsed = double(seconds) + double(micros) / 1000000.0;
    // The wall clock can be set back during the run, and a zero time would be a division by zero
    // below.
    if (!timed || seconds < 0 || micros < 0 || !(elapsed > 0)) {
        std::printf("Error reading system time...exiting\n\n");
        CloseAll(kThreads);
        QEX_Finalize();
        return 1;
    }
    int rateErrors = modExpErrorCount.load();
    // The same limit at which the threads give up, so the full number of operations was not run
    // and no rate is printed.
    if (rateErrors > kMaxErrors - 1) {
        std::printf("\nExceeded the maximum no. of errors...exiting\n\n");
        result = kRateFailed;
    } else {
        // 150 threads of 150 operations make 22500; in 45 seconds that is 500 per second.
        std::printf("%.3f per second (1024-bit)\n", double(kThreads * kOperations) / elapsed);
        if (verboseMode)
            std::printf("(Executed %d modular exponentiations in %.3f seconds, with %d errors) \n",
                        kThreads * kOperations, elapsed, rateErrors);
    }
    if (rateErrors > 0 || pseudoErrors > 0 || correctnessErrors > 0)
        std::printf("\n********************* ERRORS HAVE OCCURRED *********************\n"
                    "For further information on errors please turn on tracing (see "
                    "documentation) and check the QEX log files\n\n");

    // The first failure ends the loop, and its code takes the place of result in the exit status.
    for (int i = 0; i < kThreads; ++i) {
        code = QEX_CloseConnection(hConnection[i]);
        if (code != 0) {
            std::printf("Could not disconnect for connection %d\n", i);
            if (verboseMode && code == kNotInitialized)
                std::printf("Error closing connection to the daemon: API not initialized\n");
            QEX_Finalize();
            return crypto::ExitStatus(code);
        }
    }
    code = QEX_Finalize();
    if (code != 0) {
        std::printf("Error finalizing ");
        if (code == kNotInitialized)
            std::printf(": API not initialized\n");
        return crypto::ExitStatus(code);
    }
    Flush();
    // Zero if no check stored a code, otherwise the last one stored.
    return crypto::ExitStatus(result);
}
