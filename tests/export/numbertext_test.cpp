/*
 * Checks two number writers of the export: formatCoordinate, which fills a fixed 23-character
 * field from a long double, and putShortest, which writes a double in its shortest form. For the
 * first, referenceText expands the value to exact decimal digits and rounds them by hand, textOf
 * lays the result out, and Checker compares both texts over large seeded batches. The reference is
 * itself held against hand-made values, constructed ties and the digits of the C library. For the
 * second, ShortestChecker compares with std::to_chars. Random tests draw from seededRng, so a run
 * repeats as long as the environment settings stay the same.
 */
#include "export/numbertext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Every coordinate text is checked against an exact conversion written here
// on its own: decimal big integers in base 10^9 holding the full expansion of
// the value, rounded on its digit string.

namespace {

using exporting::formatCoordinate;
using exporting::kCoordinateTextLength;

// The buffer is filled with '#' and is eight bytes longer than the field, so a stray write just
// behind the field, even a terminating zero, shows up as a changed byte. The string is built from
// the fixed length and so does not depend on a terminator.
std::string format(long double v)
{
    char buf[kCoordinateTextLength + 8];
    std::memset(buf, '#', sizeof buf);
    formatCoordinate(v, buf);
    EXPECT_EQ(buf[kCoordinateTextLength], '#') << "wrote past 23 characters";
    return std::string(buf, kCoordinateTextLength);
}

// Builds the 23-character text from a rounded 15-digit integer q (10^14 <= q
// <= 10^15) and its decimal exponent.
std::string textOf(bool negative, std::uint64_t q, int exponent)
{
    // Rounding up fifteen nines gives 10^15, which has sixteen digits. Dropping the last zero and
    // raising the exponent keeps one digit before the point: 999999999999999.5 arrives as q =
    // 10^15 with exponent 14 and leaves as 1.00000000000000E+0015.
    if (q == 1000000000000000ULL) {
        q /= 10;
        ++exponent;
    }
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(q));
    char buf[64];
    // Sign, digit, point, 14 digits, E, exponent sign and four exponent digits make 23 characters.
    // The exponent's sign is written on its own and its magnitude is padded, because %04d would
    // count a minus sign as one of the four places.
    std::snprintf(buf, sizeof buf, "%c%c.%sE%c%04d", negative ? '-' : ' ', digits[0], digits + 1,
                  exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    return buf;
}

// ---------------------------------------------------------------------------
// The reference conversion.

using Decimal = std::vector<std::uint32_t>; // base 10^9, least significant first
// With limbs below 10^9, one step of multiply is at most (10^9 - 1)^2 + 2 * (10^9 - 1) = 10^18 -
// 1, so sums with carry fit in 64 bits.
constexpr std::uint32_t kBase = 1000000000;

// Multiplies in place, from the lowest limb up. The factor may be larger than the base, as 5^13 =
// 1220703125 is, so the last carry can itself exceed one limb; that is why it is split in a loop
// and not pushed once.
void multiplySmall(Decimal &a, std::uint32_t f)
{
    std::uint64_t carry = 0;
    for (std::uint32_t &limb : a) {
        const std::uint64_t p = static_cast<std::uint64_t>(limb) * f + carry;
        limb = static_cast<std::uint32_t>(p % kBase);
        carry = p / kBase;
    }
    while (carry) {
        a.push_back(static_cast<std::uint32_t>(carry % kBase));
        carry /= kBase;
    }
}

// Peels off limbs from the low end, so the last limb is nonzero. Zero gives an empty vector, whose
// back() must not be read.
Decimal toDecimal(unsigned __int128 v)
{
    Decimal d;
    while (v) {
        d.push_back(static_cast<std::uint32_t>(v % kBase));
        v /= kBase;
    }
    return d;
}

// Schoolbook multiplication: each limb of b adds one shifted row of products to r, and the row's
// carry runs on above it. The extra limb in r leaves room for that carry.
Decimal multiply(const Decimal &a, const Decimal &b)
{
    Decimal r(a.size() + b.size() + 1, 0);
    for (std::size_t j = 0; j < b.size(); ++j) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            const std::uint64_t t = r[i + j] + static_cast<std::uint64_t>(a[i]) * b[j] + carry;
            r[i + j] = static_cast<std::uint32_t>(t % kBase);
            carry = t / kBase;
        }
        for (std::size_t i = a.size() + j; carry; ++i) {
            const std::uint64_t t = r[i] + carry;
            r[i] = static_cast<std::uint32_t>(t % kBase);
            carry = t / kBase;
        }
    }
    // referenceText takes back() as the leading digits and counts the length from it, so zero
    // limbs at the top have to go.
    while (!r.empty() && r.back() == 0)
        r.pop_back();
    return r;
}

// 2^(29 j) and 5^(13 j) in decimal, for every exponent a long double can need.
struct PowerTables {
    // The steps are chosen so that one factor fits in 32 bits: 2^29 is below 10^9, and 5^13 is the
    // largest power of five under 2^32. The remainder left to the caller is at most 2^28 or 5^12,
    // and either times a 64-bit mantissa stays well within 128 bits.
    static constexpr int kTwoStep = 29;
    static constexpr int kFiveStep = 13;
    std::vector<Decimal> twos, fives;
    PowerTables()
    {
        Decimal p{1};
        // The largest finite long double is below 2^16384 and the smallest subnormal is 2^-16445,
        // so these bounds cover both ends with 64 to spare. Entry j is stored before p is
        // multiplied, which makes entry 0 the number one.
        for (int j = 0; j * kTwoStep <= 16384 + 64; ++j) {
            twos.push_back(p);
            multiplySmall(p, 1u << kTwoStep);
        }
        p = Decimal{1};
        for (int j = 0; j * kFiveStep <= 16445 + 64; ++j) {
            fives.push_back(p);
            multiplySmall(p, 1220703125u); // 5^13
        }
    }
};

// Built on the first call and then shared, since the large powers take thousands of digits and the
// reference runs millions of times.
const PowerTables &powerTables()
{
    static const PowerTables tables;
    return tables;
}

// Writes v as m * 2^e with m odd. For e >= 0 that is an integer; for e < 0 it equals m * 5^n /
// 10^n with n = -e, so the digits of m * 5^n are the exact digits of v with the point moved n
// places. The value must be finite.
std::string referenceText(long double v)
{
    // Zero has no set bit, so the loop that strips trailing zero bits would never end. The
    // comparison holds for -0.0 as well, which therefore gets a space and no minus sign.
    if (v == 0)
        return " 0.00000000000000E+0000";
    const bool negative = v < 0;
    int binaryExponent;
    const long double fraction = std::frexp(std::fabs(v), &binaryExponent);
    // frexp returns a fraction in [0.5, 1), for subnormals too, so scaling by 2^64 gives an
    // integer with its top bit set and loses nothing of a 64-bit mantissa.
    std::uint64_t m = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    int e = binaryExponent - 64;
    // Example: 150 starts as 150 * 2^56 with e = -56. Removing 57 zero bits leaves m = 75 and e =
    // 1, so the value is handled as the integer 75 * 2.
    while ((m & 1) == 0) {
        m >>= 1;
        ++e;
    }
    // |v| = digits * 10^-fractionDigits exactly.
    const PowerTables &t = powerTables();
    Decimal digits;
    int fractionDigits = 0;
    if (e >= 0) {
        const Decimal small = toDecimal(static_cast<unsigned __int128>(m) << (e % PowerTables::kTwoStep));
        digits = multiply(t.twos[e / PowerTables::kTwoStep], small);
    } else {
        const int n = -e;
        // Example: 0.5 has m = 1 and n = 1, so small becomes 5, digits holds 5 and fractionDigits
        // is 1. The exponent passed on at the end is 1 - 1 - 1 = -1, which gives
        // 5.00000000000000E-0001.
        unsigned __int128 small = m;
        for (int i = 0; i < n % PowerTables::kFiveStep; ++i)
            small *= 5;
        digits = multiply(t.fives[n / PowerTables::kFiveStep], toDecimal(small));
        fractionDigits = n;
    }
    // The leading digits as text; the rest do not matter for rounding half
    // away from zero at the sixteenth digit.
    std::string lead = std::to_string(digits.back());
    // Only the top limb can have fewer than nine digits; each limb below it stands for nine,
    // leading zeros included.
    const int totalDigits = static_cast<int>(lead.size()) + 9 * static_cast<int>(digits.size() - 1);
    // Starts at the second limb from the top. The zero padding in %09u matters: a limb of 42 in
    // the middle of a number is 000000042, and without it all later digits would move up.
    for (std::size_t i = digits.size() - 1; i-- > 0 && lead.size() < 16;) {
        char part[16];
        std::snprintf(part, sizeof part, "%09u", digits[i]);
        lead += part;
    }
    // Pads short values with zeros and cuts long ones. The cut does not round, so the sixteenth
    // digit stays the true one.
    lead.resize(16, '0');
    std::uint64_t q = std::stoull(lead.substr(0, 15));
    // The sixteenth digit alone decides: 5 or more means that the dropped part is at least half a
    // unit, whatever follows, and an exact half goes up as well. If q reaches 10^15 here, textOf
    // corrects it.
    if (lead[15] >= '5')
        ++q;
    return textOf(negative, q, totalDigits - 1 - fractionDigits);
}

// The same rounding from the C library's correctly rounded 31 digits, when
// those show the first sixteen exact digits unambiguously.
bool libraryText(long double v, std::string &out)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.30Le", std::fabs(v));
    std::string s(buf);
    const std::size_t ePos = s.find('e');
    // Takes the digit before the point and those after it, leaving out the point. Since the
    // absolute value was printed, there is no sign to shift these positions.
    std::string digits = s.substr(0, 1) + s.substr(2, ePos - 2);
    // Values whose expansion really ends within sixteen digits are turned away here too, so
    // callers must expect some values to go uncompared.
    if (digits.substr(16).find_first_not_of('0') == std::string::npos)
        return false; // could be a carry from a run of nines
    std::uint64_t q = std::stoull(digits.substr(0, 15));
    if (digits[15] >= '5')
        ++q;
    out = textOf(std::signbit(v), q, std::atoi(s.c_str() + ePos + 1));
    return true;
}

// An unset or empty variable gives the fallback. Text that does not start with a number reads as
// 0, and a count of 0 leaves the batches without values.
std::uint64_t envCount(const char *name, std::uint64_t fallback)
{
    const char *s = std::getenv(name);
    return s && *s ? std::strtoull(s, nullptr, 10) : fallback;
}

// Scale for the random batches: TRAMIVO_NUMBERTEXT_COUNT values in the
// whole-range batch (the other batches follow), TRAMIVO_NUMBERTEXT_SEED.
std::uint64_t wholeRangeCount()
{
    return envCount("TRAMIVO_NUMBERTEXT_COUNT", 2000000);
}

// Each test passes its own salt and so gets its own stream, unaffected by which other tests run.
// The multiplier keeps neighbouring seeds from meeting: seed s with salt 2 differs from seed s + 1
// with salt 1.
std::mt19937_64 seededRng(std::uint64_t salt)
{
    return std::mt19937_64(envCount("TRAMIVO_NUMBERTEXT_SEED", 20240611) * 1000003 + salt);
}

// Compares with the reference, stops the batch after a few failures.
class Checker {
public:
    explicit Checker(const char *batch) : batch_(batch) { }
    // Reports when the test's scope ends, so the summary also appears after an early break or a
    // failed ASSERT.
    ~Checker()
    {
        EXPECT_EQ(failures_, 0u) << batch_ << ": " << failures_ << " of " << count_ << " values wrong";
        std::printf("[   info   ] %s: %llu values checked\n", batch_,
                    static_cast<unsigned long long>(count_));
    }
    // The result says whether to go on, not whether v was right: a wrong value still returns true
    // until the tenth failure.
    bool check(long double v)
    {
        ++count_;
        const std::string got = format(v);
        const std::string want = referenceText(v);
        if (got != want) {
            ++failures_;
            char hex[64];
            // Hexadecimal shows each bit of the value, so a failing case can be entered again
            // exactly.
            std::snprintf(hex, sizeof hex, "%La", v);
            ADD_FAILURE() << batch_ << ": value " << hex << " gives \"" << got << "\", exact \"" << want
                          << "\"";
        }
        return failures_ < 10;
    }

private:
    // Only the pointer is kept, so the name must outlive the checker; the tests pass string
    // literals.
    const char *batch_;
    std::uint64_t count_ = 0;
    std::uint64_t failures_ = 0;
};

// ---------------------------------------------------------------------------

TEST(CoordinateText, WritesTheKnownValues)
{
    struct Case {
        long double value;
        const char *text;
    };
    const Case cases[] = {
        {150.0L, " 1.50000000000000E+0002"},
        {-32.5L, "-3.25000000000000E+0001"},
        {0.0L, " 0.00000000000000E+0000"},
        {-0.0L, " 0.00000000000000E+0000"},
        {0.5L, " 5.00000000000000E-0001"},
        {-0.001L, "-1.00000000000000E-0003"},
        {1.0L, " 1.00000000000000E+0000"},
        {-1.0L, "-1.00000000000000E+0000"},
        {9.0L, " 9.00000000000000E+0000"},
        {10.0L, " 1.00000000000000E+0001"},
        {1e5L, " 1.00000000000000E+0005"},
        // Ties at the sixteenth digit go away from zero, not to even.
        {999999999999999.5L, " 1.00000000000000E+0015"},
        {-999999999999999.5L, "-1.00000000000000E+0015"},
        {999999999999999.4375L, " 9.99999999999999E+0014"},
        {1000000000000005.0L, " 1.00000000000001E+0015"},
        {1000000000000025.0L, " 1.00000000000003E+0015"},
        {-1000000000000025.0L, "-1.00000000000003E+0015"},
        {1000000000000024.0L, " 1.00000000000002E+0015"},
        {9999999999999995.0L, " 1.00000000000000E+0016"},
        {0x1p-22L, " 2.38418579101563E-0007"}, // 2.384185791015625e-7
        {0x1p-23L, " 1.19209289550781E-0007"}, // 1.1920928955078125e-7
        {0.25L, " 2.50000000000000E-0001"},
        {1.25L, " 1.25000000000000E+0000"},
        // The worked export's numbers.
        {94.2264973081036958L, " 9.42264973081037E+0001"},
        {50.5L, " 5.05000000000000E+0001"},
        // The ends of the format.
        {LDBL_MAX, " 1.18973149535723E+4932"},
        {-LDBL_MAX, "-1.18973149535723E+4932"},
        {LDBL_MIN, " 3.36210314311209E-4932"},
        {LDBL_MIN - LDBL_TRUE_MIN, " 3.36210314311209E-4932"},
        {LDBL_TRUE_MIN, " 3.64519953188247E-4951"},
        {-LDBL_TRUE_MIN, "-3.64519953188247E-4951"},
        {0x1p16383L, " 5.94865747678616E+4931"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(format(c.value), c.text) << static_cast<double>(c.value);
        // The reference must agree with the hand-made table too.
        EXPECT_EQ(referenceText(c.value), c.text) << static_cast<double>(c.value);
    }
}

TEST(CoordinateText, KeepsTwentyThreeCharactersForNonFiniteValues)
{
    // These are compared with literals only, because referenceText needs a finite value. The words
    // stand at the right of the field, an infinity keeps its sign and a NaN does not.
    const long double inf = std::numeric_limits<long double>::infinity();
    EXPECT_EQ(format(inf), "                    INF");
    EXPECT_EQ(format(-inf), "                   -INF");
    EXPECT_EQ(format(std::numeric_limits<long double>::quiet_NaN()), "                    NAN");
    EXPECT_EQ(format(-std::numeric_limits<long double>::quiet_NaN()), "                    NAN");
}

// Builds values that lie exactly halfway between two 15-digit results, so the expected text
// follows from integer arithmetic alone and checks the reference as well as the formatter.
TEST(CoordinateText, RoundsExactTiesAwayFromZero)
{
    std::mt19937_64 rng = seededRng(1);
    int ties = 0;
    // Integer ties: a 16-digit integer ending in 5, times 10^k while exact.
    for (int n = 0; n < 20000; ++n) {
        std::uint64_t d =
            std::uniform_int_distribution<std::uint64_t>(100000000000000ULL, 999999999999999ULL)(rng) * 10
            + 5;
        // The first ten rounds alternate between the two ends of the range. 9999999999999995
        // carries through all its digits into a new one, and 1000000000000005 is the smallest tie.
        if (n < 10)
            d = n % 2 ? 9999999999999995ULL : 1000000000000005ULL;
        std::uint64_t odd = d; // d * 5^k, the odd part of d * 10^k
        for (int k = 0; k <= 6; ++k) {
            if (k > 0) {
                // d * 10^k equals (d * 5^k) * 2^k, and ldexp supplies the power of two. The odd
                // part must fit in 64 bits or its conversion to long double would round and the
                // tie would be lost. Near 10^16 this ends the loop after k = 4, near 10^15 all of
                // k up to 6 fit.
                if (odd > UINT64_MAX / 5)
                    break;
                odd *= 5;
            }
            const long double v = std::ldexp(static_cast<long double>(odd), k);
            // Dividing by ten drops the final 5 and the added one rounds away from zero. For d =
            // 1000000000000025 and k = 0, q is 100000000000003 and the text is
            // 1.00000000000003E+0015.
            const std::string want = textOf(false, d / 10 + 1, 15 + k);
            ASSERT_EQ(format(v), want) << d << "e" << k;
            ASSERT_EQ(format(-v), "-" + want.substr(1)) << d << "e" << k;
            ASSERT_EQ(referenceText(v), want) << d << "e" << k;
            ++ties;
        }
    }
    // Dyadic ties: w * 2^-p = (w * 5^p) * 10^-p, with w * 5^p a 16-digit
    // integer; it ends in 5 since w is odd.
    std::uint64_t pow5 = 1;
    // 5^22 is about 2.38 * 10^15 and still has sixteen digits; 5^23 has seventeen, so p ends at
    // 22.
    for (int p = 1; p <= 22; ++p) {
        pow5 *= 5;
        // lo is rounded up and hi down, so w * 5^p lies from 10^15 to just below 10^16 for each w
        // between them. For p = 22 they are 1 and 4.
        const std::uint64_t lo = (1000000000000000ULL + pow5 - 1) / pow5;
        const std::uint64_t hi = (10000000000000000ULL - 1) / pow5;
        for (int n = 0; n < 2000; ++n) {
            // Setting the low bit makes w odd but can push it past hi: with p = 22, a draw of 4
            // becomes 5 and is then taken back to 3. If that step falls below lo, the draw is
            // skipped.
            std::uint64_t w = std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng) | 1;
            if (w > hi)
                w -= 2;
            if (w < lo)
                continue;
            const std::uint64_t d = w * pow5;
            const long double v = std::ldexp(static_cast<long double>(w), -p);
            // For w = 1 and p = 22, d is 2384185791015625, so q is 238418579101563 and the
            // exponent is -7: the 2^-22 entry of the table of known values.
            const std::string want = textOf(false, d / 10 + 1, 15 - p);
            ASSERT_EQ(format(v), want) << w << "*2^-" << p;
            ASSERT_EQ(format(-v), "-" + want.substr(1)) << w << "*2^-" << p;
            ASSERT_EQ(referenceText(v), want) << w << "*2^-" << p;
            ++ties;
        }
    }
    // Both loops can leave out values, so this makes sure that plenty of ties were really
    // compared.
    EXPECT_GT(ties, 50000);
}

TEST(CoordinateText, WritesPowersOfTenAndTheirNeighbours)
{
    Checker checker("powers of ten");
    for (int k = -4951; k <= 4932; ++k) {
        const std::string literal = "1e" + std::to_string(k);
        const long double p = std::strtold(literal.c_str(), nullptr);
        const long double around[] = {p, std::nextafter(p, 0.0L), std::nextafter(p, LDBL_MAX)};
        for (long double v : around) {
            // 1e-4951 is less than half of the smallest subnormal, about 3.6e-4951, and reads as
            // zero. Its upper neighbour is that subnormal and is still checked.
            if (v == 0)
                continue;
            // Within the normal range the neighbours are closer than half a
            // unit of the fifteenth digit, so all three read as 10^k.
            if (k >= -4931) {
                ASSERT_EQ(format(v), textOf(false, 100000000000000ULL, k)) << literal;
            }
            // Powers below 1e-4931 are subnormal and hold fewer bits, so their neighbours may read
            // differently; there only the exact reference decides.
            checker.check(v);
            checker.check(-v);
        }
    }
}

TEST(CoordinateText, MatchesTheExactConversionOverTheWholeRange)
{
    std::mt19937_64 rng = seededRng(2);
    std::uniform_int_distribution<int> exponent(-16445, 16320);
    Checker checker("whole range");
    const std::uint64_t count = wholeRangeCount();
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint64_t m = rng();
        long double v;
        if (n % 64 == 0) {
            // Subnormal: fewer significant bits, smallest exponent.
            m >>= 1 + rng() % 63;
            if (m == 0)
                m = 1;
            // 2^-16445 is the step between subnormals. The shift left m with at most 63 bits, so v
            // is exactly m steps and stays below 2^-16382, the smallest normal value.
            v = std::ldexp(static_cast<long double>(m), -16445);
        } else {
            // With the top bit set, the mantissa lies in [2^63, 2^64), so v falls between 2^x and
            // 2^(x + 1) for the drawn exponent x. The upper limit of 16320 keeps it clear of
            // overflow.
            v = std::ldexp(static_cast<long double>(m | (1ULL << 63)), exponent(rng) - 63);
        }
        if (rng() & 1)
            v = -v;
        if (!checker.check(v))
            break;
    }
}

TEST(CoordinateText, MatchesTheExactConversionOnEverydayMagnitudes)
{
    std::mt19937_64 rng = seededRng(3);
    // 2^-10 .. 2^17 covers 1e-3 .. 1e5 with a margin; also the shorter
    // mantissas that sums of pixel values leave.
    std::uniform_int_distribution<int> exponent(-10, 17);
    Checker checker("everyday magnitudes");
    const std::uint64_t count = wholeRangeCount() / 2;
    for (std::uint64_t n = 0; n < count; ++n) {
        std::uint64_t m = rng() | (1ULL << 63);
        // Clears up to 59 low bits in one value out of four. The top bit always survives, so v
        // cannot become zero.
        if (n % 4 == 1)
            m &= ~0ULL << (rng() % 60);
        long double v = std::ldexp(static_cast<long double>(m), exponent(rng) - 63);
        if (rng() & 1)
            v = -v;
        if (!checker.check(v))
            break;
    }
}

TEST(CoordinateText, MatchesTheExactConversionOnExportArithmetic)
{
    std::mt19937_64 rng = seededRng(4);
    const long double pi = 3.141592653589793238462643383279502884L;
    Checker checker("export arithmetic");
    const std::uint64_t count = wholeRangeCount() / 2;
    // Each round checks three values, hence the step of three.
    for (std::uint64_t n = 0; n < count; n += 3) {
        const int theta = std::uniform_int_distribution<int>(1, 90)(rng);
        const int distance = std::uniform_int_distribution<int>(-200, 2000)(rng);
        // The narrowing to double is part of what is tested: a and e are rounded to 53 bits first
        // and only then enter long double sums, which gives mantissas that uniform random bits
        // would rarely produce.
        const double a = static_cast<double>((90 - theta) * pi / 180);
        const double e = static_cast<double>(std::sin(static_cast<long double>(a))
                                             / std::cos(static_cast<long double>(a)) * distance);
        const int x = std::uniform_int_distribution<int>(0, 6000)(rng);
        const int line = std::uniform_int_distribution<int>(1, 500)(rng);
        const int height = std::uniform_int_distribution<int>(1, 6000)(rng);
        const int row = std::uniform_int_distribution<int>(1, 2049)(rng);
        const long double X = x - line * static_cast<long double>(e);
        const long double Y = height / 2.0L - row;
        const long double Z = x * std::sin(static_cast<long double>(a));
        if (!checker.check(X) || !checker.check(Y) || !checker.check(Z))
            break;
    }
}

TEST(CoordinateText, ReadsBackDecimalsAtEveryDigitBoundary)
{
    // Decimals of 5 to 15 significant digits come back digit for digit; at
    // 16 digits ending in 5, the nearest long double lies just off the tie
    // and the exact value decides; neighbours cross each boundary.
    std::mt19937_64 rng = seededRng(5);
    Checker checker("digit boundaries");
    const std::uint64_t count = wholeRangeCount() / 8;
    for (std::uint64_t n = 0; n < count; ++n) {
        const int significant = 5 + static_cast<int>(n % 12); // 5 .. 16
        // The first digit is never zero, so the literal really has the intended number of
        // significant digits.
        std::string digits = std::to_string(std::uniform_int_distribution<int>(1, 9)(rng));
        for (int i = 1; i < significant; ++i)
            digits += static_cast<char>('0' + rng() % 10);
        if (rng() % 3 == 0)
            digits.back() = '5';
        const int exponent = std::uniform_int_distribution<int>(-3, 5)(rng);
        const std::string literal =
            digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(exponent);
        const long double v = std::strtold(literal.c_str(), nullptr);
        if (significant <= 15) {
            // Zeros fill the digits up to the fifteen that textOf expects: 12345 with exponent 2
            // becomes 123450000000000 and reads 1.23450000000000E+0002.
            std::string padded = digits;
            padded.resize(15, '0');
            ASSERT_EQ(format(v), textOf(false, std::stoull(padded), exponent)) << literal;
        }
        if (!checker.check(v) || !checker.check(std::nextafter(v, 0.0L))
            || !checker.check(std::nextafter(v, LDBL_MAX)))
            break;
    }
}

TEST(CoordinateText, ReferenceAgreesWithTheLibraryDigits)
{
    // Guards the reference itself with the C library's exact digits.
    std::mt19937_64 rng = seededRng(6);
    std::uniform_int_distribution<int> exponent(-16445, 16320);
    int compared = 0;
    for (int n = 0; n < 50000; ++n) {
        long double v = std::ldexp(static_cast<long double>(rng() | (1ULL << 63)), exponent(rng) - 63);
        // Every second value is drawn again between 2^-17 and 2^63, since the wide range above
        // seldom lands near ordinary magnitudes.
        if (n % 2)
            v = std::ldexp(static_cast<long double>(rng() | (1ULL << 63)), static_cast<int>(rng() % 80) - 80);
        std::string library;
        if (!libraryText(v, library))
            continue;
        ++compared;
        ASSERT_EQ(referenceText(v), library) << static_cast<double>(v);
    }
    // libraryText may decline a value; this bound keeps such skips from emptying the comparison.
    EXPECT_GT(compared, 49000);
}

// ---------------------------------------------------------------------------
// OBJ's shortest texts: byte for byte the library's, which the export wrote
// before it had a quicker road of its own.

std::string libraryShortest(double v)
{
    char buf[exporting::kShortestTextMax];
    // Without a format argument, to_chars gives the shortest text that reads back as the same
    // double. It writes no terminator, so the string is cut at the returned pointer.
    const auto result = std::to_chars(buf, buf + sizeof buf, v);
    EXPECT_EQ(result.ec, std::errc());
    return std::string(buf, result.ptr);
}

// Checks the text of v against the library's, and that nothing is written
// past the room the text may use.
struct ShortestChecker {
    int failures = 0;
    bool check(double v)
    {
        // putShortest may touch bytes behind the text it returns, as long as they lie within
        // kShortestTextRoom. Therefore only the eight bytes after that room must still be '#', and
        // the text ends at the returned pointer.
        char buf[exporting::kShortestTextRoom + 8];
        std::memset(buf, '#', sizeof buf);
        const char *const end = exporting::putShortest(buf, v);
        const std::string ours(static_cast<const char *>(buf), end);
        const std::string library = libraryShortest(v);
        const bool room = std::all_of(buf + exporting::kShortestTextRoom, buf + sizeof buf,
                                      [](char c) { return c == '#'; });
        if (ours == library && room)
            return true;
        // All failures are counted but only the first ten are printed. Unlike Checker, the result
        // here tells whether this one value was right; the random tests stop by looking at
        // failures.
        if (++failures <= 10)
            ADD_FAILURE() << "ours " << ours << " library " << library
                          << (room ? "" : " written past the room") << " for " << std::hexfloat << v;
        return false;
    }
};

TEST(ShortestText, WritesTheLibrarysTextOfEdgeCases)
{
    const double cases[] = {0.0,
                            -0.0,
                            1.0,
                            -1.0,
                            0.5,
                            0.1,
                            0.2,
                            0.3,
                            1.0 / 3,
                            2.0 / 3,
                            -12.5,
                            2.5,
                            0.125,
                            1e-3,
                            1.5e-3,
                            9.5,
                            0.0001,
                            0.00012,
                            0.00012345,
                            1e-5,
                            1.2e-5,
                            123.456,
                            -123.456,
                            999.9999999999999,
                            1000.0000000000001,
                            4503599627370495.5, // 2^52 - 0.5: the last halves
                            4503599627370496.0, // 2^52
                            9007199254740991.0, // 2^53 - 1
                            9007199254740992.0, // 2^53
                            1e15,
                            1e16,
                            1e17,
                            1e21,
                            1e22,
                            1e23,
                            123456789012345678.0,
                            5e-324,
                            DBL_MIN,
                            DBL_MAX,
                            DBL_EPSILON,
                            0.1 + 0.2,
                            1 - DBL_EPSILON / 2,
                            1 + DBL_EPSILON,
                            100000.0,
                            120000.0,
                            10000.0,
                            1024.5,
                            -1000.0,
                            0.001 - DBL_EPSILON / 1024, // just below the quick road
                            std::ldexp(1.0, -10),
                            std::ldexp(1.0, -11),
                            std::ldexp(1.0, 52) + 0.25,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN()};
    ShortestChecker checker;
    for (double v : cases) {
        checker.check(v);
        checker.check(-v);
        // The neighbours, whose intervals the rounding boundaries cut.
        checker.check(std::nextafter(v, 0.0));
        // At the ends this reaches further special values: from zero it gives the smallest
        // subnormal, from infinity DBL_MAX.
        checker.check(std::nextafter(v, DBL_MAX));
    }
    // Every power of two (a lopsided interval below it) and its neighbours.
    for (int e = -1074; e <= 1023; ++e) {
        // The range runs from the smallest subnormal, whose lower neighbour is zero, to the
        // largest finite power of two.
        const double p = std::ldexp(1.0, e);
        checker.check(p);
        checker.check(std::nextafter(p, 0.0));
        checker.check(std::nextafter(p, DBL_MAX));
    }
    EXPECT_EQ(checker.failures, 0);
}

TEST(ShortestText, WritesTheLibrarysTextOfRandomDoubles)
{
    std::mt19937_64 rng = seededRng(11);
    ShortestChecker checker;
    for (int n = 0; n < 300000 && checker.failures == 0; ++n) {
        // Every bit pattern, and doubles of every magnitude about the quick road's.
        checker.check(std::bit_cast<double>(rng()));
        // The upper 52 random bits fill the fraction exactly, so the mantissa is in [1, 2); the
        // exponents that follow run from -80 to 59.
        const double mantissa = 1 + static_cast<double>(rng() >> 12) * 0x1p-52;
        checker.check(std::ldexp(mantissa, static_cast<int>(rng() % 140) - 80));
        // Decimals of few digits: several digits go, and halves are exact.
        const int digits = 1 + static_cast<int>(rng() % 17);
        // An integer below 10^digits is divided by a power of ten up to 10^21. For example, 457
        // over 10^2 gives 4.57, whose shortest text is far shorter than 17 digits.
        const double decimal = static_cast<double>(rng() % static_cast<std::uint64_t>(std::pow(10.0, digits)))
            / std::pow(10.0, static_cast<double>(rng() % 22));
        checker.check(decimal);
        checker.check(-decimal);
    }
    EXPECT_EQ(checker.failures, 0);
}

TEST(ShortestText, WritesTheLibrarysTextOfExportArithmetic)
{
    // X = c - i E and Z = c sin a in extended precision, rounded to double,
    // for centres anywhere on wide pictures, as the export at the centres forms them.
    std::mt19937_64 rng = seededRng(12);
    ShortestChecker checker;
    for (int n = 0; n < 200000 && checker.failures == 0; ++n) {
        // The angle runs from 1 to 89 degrees, so the tangent below stays finite and is never
        // zero.
        const long double a =
            (90 - static_cast<int>(1 + rng() % 89)) * 3.141592653589793238462643383279502884L / 180;
        const double E = static_cast<double>(std::tan(a) * static_cast<long double>(1 + rng() % 40));
        // A whole part below 6000 plus a 53-bit fraction in [0, 1).
        const double c = static_cast<double>(rng() % 6000) + static_cast<double>(rng() >> 11) * 0x1p-53;
        const auto i = static_cast<long double>(1 + rng() % 500);
        // The product and the difference are formed in long double and rounded to double once, at
        // the outer cast. Moving that cast inward would test other values.
        checker.check(static_cast<double>(c - i * static_cast<long double>(E)));
        checker.check(static_cast<double>(c * std::sin(a)));
        // Half of an integer less an integer: exact multiples of 0.5, among them zero and negative
        // values, whose texts are short.
        checker.check(static_cast<double>(static_cast<long double>(1 + rng() % 6000) / 2.0L
                                          - static_cast<long double>(rng() % 6000)));
    }
    EXPECT_EQ(checker.failures, 0);
}

} // namespace
