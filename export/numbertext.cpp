#include "export/numbertext.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The 15 digits are found with exact integer arithmetic only:
//  - everyday magnitudes (about 1e-13 .. 1e42) scale the 64-bit mantissa by a
//    power of five that fits 64 bits, in 128-bit integers;
//  - everything else compares the exact value with candidate rounding bounds
//    in multi-word integers. A floating-point estimate only picks the first
//    candidate; the comparisons decide, so its error never shows.

static_assert(std::numeric_limits<long double>::digits == 64
                  && std::numeric_limits<long double>::max_exponent == 16384,
              "the coordinate text reads the x87 80-bit extended format");

namespace exporting {
namespace {

using u128 = unsigned __int128;

constexpr std::uint64_t kLow15 = 100000000000000ULL;   // 10^14: smallest 15-digit integer
constexpr std::uint64_t kHigh15 = 1000000000000000ULL; // 10^15

constexpr int kMaxPow5In64 = 27; // 5^27 < 2^63

constexpr std::uint64_t pow5Small(int n)
{
    std::uint64_t p = 1;
    for (int i = 0; i < n; ++i)
        p *= 5;
    return p;
}

struct Pow5Table {
    std::uint64_t v[kMaxPow5In64 + 1];
    constexpr Pow5Table() : v{}
    {
        for (int i = 0; i <= kMaxPow5In64; ++i)
            v[i] = pow5Small(i);
    }
};
constexpr Pow5Table kPow5;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void putPair(char *out, unsigned v)
{
    std::memcpy(out, kDigitPairs + 2 * v, 2);
}

// |value| = mantissa * 2^exponent2, sign apart.
struct Decomposed {
    std::uint64_t mantissa;
    int exponent2;
    bool negative;
    bool finite;
};

inline Decomposed decompose(long double value)
{
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &value, sizeof value);
    std::uint64_t mantissa;
    std::uint16_t signExp;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&signExp, bytes + 8, 2);
    const int biased = signExp & 0x7FFF;
    Decomposed d;
    d.mantissa = mantissa;
    d.negative = (signExp & 0x8000) != 0;
    d.finite = biased != 0x7FFF;
    // Denormals share the exponent of the smallest normal; the integer bit
    // then is simply clear.
    d.exponent2 = (biased == 0 ? 1 : biased) - 16383 - 63;
    return d;
}

// floor(log10(2^b)) to within one; callers correct the estimate exactly.
inline int decimalExponentEstimate(int b)
{
    return static_cast<int>((static_cast<std::int64_t>(b) * 1292913986LL) >> 32);
}

// ---------------------------------------------------------------------------
// Fast path: scaled = mantissa * 2^e * 10^s with |s| <= 27, in 128 bits.

struct Scaled {
    u128 floorValue;  // floor(scaled)
    bool atLeastHalf; // scaled - floor(scaled) >= 1/2
};

inline bool scaleFast(std::uint64_t m, int e, int s, Scaled &out)
{
    if (s >= 0) {
        if (s > kMaxPow5In64)
            return false;
        // m * 10^s * 2^e = (m * 5^s) * 2^(e + s)
        const u128 p = static_cast<u128>(m) * kPow5.v[s];
        const int shift = -(e + s);
        if (shift <= 0 || shift >= 128)
            return false;
        const u128 half = static_cast<u128>(1) << (shift - 1);
        out.floorValue = p >> shift;
        out.atLeastHalf = (p & ((half << 1) - 1)) >= half;
        return true;
    }
    const int t = -s;
    if (t > kMaxPow5In64)
        return false;
    // m * 2^e / 10^t = m * 2^(e - t) / 5^t
    const std::uint64_t d = kPow5.v[t];
    const int u = e - t;
    if (u >= 0) {
        if (u > 63)
            return false;
        const u128 n = static_cast<u128>(m) << u;
        const u128 r = n % d;
        out.floorValue = n / d;
        out.atLeastHalf = r >= d - r;
        return true;
    }
    if (std::bit_width(d) + (-u) > 126)
        return false;
    const u128 dd = static_cast<u128>(d) << (-u);
    const u128 r = m % dd;
    out.floorValue = m / dd;
    out.atLeastHalf = r >= dd - r;
    return true;
}

// ---------------------------------------------------------------------------
// Exact path: multi-word integers, little-endian 64-bit words.

// The largest operand is 5^4970 times a 64-bit factor: under 11600 bits.
constexpr int kMaxWords = 200;

struct BigInt {
    int size = 0; // words in use; the top one is non-zero
    std::uint64_t w[kMaxWords];

    void set(std::uint64_t v)
    {
        w[0] = v;
        size = v ? 1 : 0;
    }
    int bitLength() const
    {
        return size == 0 ? 0 : 64 * (size - 1) + static_cast<int>(std::bit_width(w[size - 1]));
    }
    void multiply(std::uint64_t f)
    {
        if (f == 0) {
            size = 0;
            return;
        }
        std::uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            const u128 p = static_cast<u128>(w[i]) * f + carry;
            w[i] = static_cast<std::uint64_t>(p);
            carry = static_cast<std::uint64_t>(p >> 64);
        }
        if (carry)
            w[size++] = carry;
    }
    void assignShiftedLeft(const BigInt &a, int bits)
    {
        const int words = bits / 64;
        const int rest = bits % 64;
        for (int i = 0; i < words; ++i)
            w[i] = 0;
        if (rest == 0) {
            for (int i = 0; i < a.size; ++i)
                w[words + i] = a.w[i];
            size = a.size + words;
        } else {
            std::uint64_t carry = 0;
            for (int i = 0; i < a.size; ++i) {
                w[words + i] = (a.w[i] << rest) | carry;
                carry = a.w[i] >> (64 - rest);
            }
            size = a.size + words;
            if (carry)
                w[size++] = carry;
        }
        if (a.size == 0)
            size = 0;
    }
};

int compareBig(const BigInt &a, const BigInt &b)
{
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    for (int i = a.size - 1; i >= 0; --i)
        if (a.w[i] != b.w[i])
            return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// 5^(27 j), built once, for every power that a finite long double can need.
class Pow5Chunks {
public:
    static constexpr int kChunk = kMaxPow5In64;
    static constexpr int kMaxPower = 5100;

    Pow5Chunks()
    {
        BigInt p;
        p.set(1);
        for (int j = 0; j * kChunk <= kMaxPower; ++j) {
            offsets_.push_back(words_.size());
            sizes_.push_back(p.size);
            words_.insert(words_.end(), p.w, p.w + p.size);
            p.multiply(kPow5.v[kChunk]);
        }
    }

    void power(int n, BigInt &out) const
    {
        const int j = n / kChunk;
        out.size = sizes_[j];
        std::memcpy(out.w, words_.data() + offsets_[j], sizeof(std::uint64_t) * out.size);
        out.multiply(kPow5.v[n % kChunk]);
    }

private:
    std::vector<std::uint64_t> words_;
    std::vector<std::size_t> offsets_;
    std::vector<int> sizes_;
};

const Pow5Chunks &pow5Chunks()
{
    static const Pow5Chunks table;
    return table;
}

// Compares 2 * m * 2^e * 10^s with the integer bound, exactly.
class ExactScale {
public:
    ExactScale(std::uint64_t m, int e) : m_(m), e_(e) { }

    void setDecimalScale(int s)
    {
        if (s == s_ && ready_)
            return;
        s_ = s;
        ready_ = true;
        if (s >= 0) {
            pow5Chunks().power(s, fixed_);
            fixed_.multiply(m_);
        } else {
            pow5Chunks().power(-s, fixed_);
        }
    }

    // Sign of (2 * scaled - bound), where scaled = m * 2^e * 10^s.
    int compareTwiceWith(std::uint64_t bound)
    {
        // 2 * m * 2^(e+s) * 5^s against bound; the powers of five go to the
        // side where they are a factor, the powers of two likewise.
        const int twos = e_ + s_ + 1;
        BigInt &left = work1_;
        BigInt &right = work2_;
        if (s_ >= 0) {
            left = fixed_; // m * 5^s
            right.set(bound);
        } else {
            left.set(m_);
            right = fixed_; // 5^t
            right.multiply(bound);
        }
        const int leftBits = left.bitLength() + (twos > 0 ? twos : 0);
        const int rightBits = right.bitLength() + (twos < 0 ? -twos : 0);
        if (leftBits != rightBits)
            return leftBits < rightBits ? -1 : 1;
        if (twos > 0) {
            shifted_.assignShiftedLeft(left, twos);
            return compareBig(shifted_, right);
        }
        if (twos < 0) {
            shifted_.assignShiftedLeft(right, -twos);
            return compareBig(left, shifted_);
        }
        return compareBig(left, right);
    }

private:
    std::uint64_t m_;
    int e_;
    int s_ = 0;
    bool ready_ = false;
    BigInt fixed_, work1_, work2_, shifted_;
};

// 5^n as a long double, n within about +-5000 (no overflow: 5^5000 ~ 1e3494).
long double pow5Approx(int n)
{
    long double result = 1.0L;
    long double base = 5.0L;
    unsigned k = static_cast<unsigned>(n < 0 ? -n : n);
    while (k) {
        if (k & 1)
            result *= base;
        k >>= 1;
        if (k)
            base *= base;
    }
    return n < 0 ? 1.0L / result : result;
}

// Rounded 15-digit integer and decimal exponent for the exact value.
void roundExact(std::uint64_t m, int e, int &k, std::uint64_t &q)
{
    ExactScale exact(m, e);
    // Settle k with 10^14 <= m * 2^e * 10^(14-k) < 10^15.
    for (;;) {
        exact.setDecimalScale(14 - k);
        if (exact.compareTwiceWith(2 * kLow15) < 0) {
            --k;
            continue;
        }
        if (exact.compareTwiceWith(2 * kHigh15) >= 0) {
            ++k;
            continue;
        }
        break;
    }
    const int s = 14 - k;
    // First candidate from an estimate; the comparisons below correct it.
    const long double estimate = std::ldexp(static_cast<long double>(m) * pow5Approx(s), e + s);
    std::uint64_t c;
    if (!(estimate >= static_cast<long double>(kLow15)))
        c = kLow15;
    else if (!(estimate <= static_cast<long double>(kHigh15)))
        c = kHigh15;
    else
        c = static_cast<std::uint64_t>(estimate + 0.5L);
    // Want c - 1/2 <= scaled < c + 1/2: halves go away from zero.
    while (c > kLow15 && exact.compareTwiceWith(2 * c - 1) < 0)
        --c;
    while (c < kHigh15 && exact.compareTwiceWith(2 * c + 1) >= 0)
        ++c;
    q = c;
}

void writeText(bool negative, std::uint64_t q, int k, char *out)
{
    if (q >= kHigh15) { // rounded up to the next power of ten
        q = kLow15;
        ++k;
    }
    out[0] = negative ? '-' : ' ';
    const std::uint64_t hi = q / 100000000; // first 7 digits
    const std::uint32_t lo = static_cast<std::uint32_t>(q % 100000000);
    const std::uint32_t h = static_cast<std::uint32_t>(hi);
    out[1] = static_cast<char>('0' + h / 1000000);
    out[2] = '.';
    const std::uint32_t h6 = h % 1000000;
    putPair(out + 3, h6 / 10000);
    putPair(out + 5, (h6 / 100) % 100);
    putPair(out + 7, h6 % 100);
    putPair(out + 9, lo / 1000000);
    putPair(out + 11, (lo / 10000) % 100);
    putPair(out + 13, (lo / 100) % 100);
    putPair(out + 15, lo % 100);
    out[17] = 'E';
    out[18] = k < 0 ? '-' : '+';
    const unsigned a = static_cast<unsigned>(k < 0 ? -k : k);
    putPair(out + 19, a / 100);
    putPair(out + 21, a % 100);
}

void writeNonFinite(const Decomposed &d, char *out)
{
    // Cannot come from the export's arithmetic; kept at the same width so
    // that a line still has its columns.
    std::memset(out, ' ', kCoordinateTextLength);
    const bool nan = (d.mantissa << 1) != 0 || (d.mantissa >> 63) == 0;
    if (nan) {
        std::memcpy(out + 20, "NAN", 3);
    } else {
        std::memcpy(out + 20, "INF", 3);
        if (d.negative)
            out[19] = '-';
    }
}

// ---------------------------------------------------------------------------
// The shortest text of a double.
//
// v = m 2^e with e < 0 reads back from every decimal inside its rounding
// interval [(4m - 2) 2^(e-2), (4m + 2) 2^(e-2)] (the ends included when m is
// even). Scaled by 10^q, with q the fewest decimals that make the interval
// at least 1 wide, the ends are integers shifted right by 2 - e: exact in
// 128 bits while 10^q fits 64. The shortest decimal is the multiple of the
// highest power of ten inside, the one nearest v where there are several,
// halves to even: what the library's conversion chooses.

constexpr int kMaxShortestDecimals = 19; // 10^19 < 2^64
constexpr int kMantissaBits = 52;        // a double's stored mantissa
constexpr int kExponentBias = 1075;      // bias and mantissa bits together

struct Pow10Table {
    std::uint64_t v[kMaxShortestDecimals + 1];
    constexpr Pow10Table() : v{}
    {
        std::uint64_t p = 1;
        for (int i = 0; i <= kMaxShortestDecimals; ++i, p *= 10)
            v[i] = p;
    }
};
constexpr Pow10Table kPow10;

// The shortest decimal digits and the decimals after the point.
struct ShortestDecimal {
    std::uint64_t digits;
    int decimals;
};

// The digits of m 2^e, or false where the quick road does not apply: the
// value is whole, too small for 10^q to fit, or at a power of two (whose
// interval is lopsided).
bool shortestDecimal(std::uint64_t m, int e, ShortestDecimal &out)
{
    constexpr std::uint64_t kPowerOfTwo = std::uint64_t(1) << kMantissaBits;
    if (e >= 0 || m == kPowerOfTwo)
        return false;
    // q = ceil(-e log10 2): 10^q 2^e, the interval's width, is at least 1.
    const int q = ((-e * 78913) >> 18) + 1;
    if (q > kMaxShortestDecimals)
        return false;
    const int t = 2 - e;
    const u128 one = 1;
    const u128 lower = static_cast<u128>(4 * m - 2) * kPow10.v[q];
    const u128 upper = static_cast<u128>(4 * m + 2) * kPow10.v[q];
    // The ends count where m is even: ceil(lower / 2^t) and floor(upper /
    // 2^t) then, the integers strictly inside otherwise.
    const auto exclusive = static_cast<unsigned>(m & 1);
    std::uint64_t lo = static_cast<std::uint64_t>((lower + (one << t) - (1 - exclusive)) >> t);
    std::uint64_t hi = static_cast<std::uint64_t>((upper - exclusive) >> t);
    // One digit fewer about every other time: chosen without a branch.
    const std::uint64_t lo10 = (lo + 9) / 10, hi10 = hi / 10;
    const bool shorter = hi10 >= lo10;
    lo = shorter ? lo10 : lo;
    hi = shorter ? hi10 : hi;
    int removed = shorter ? 1 : 0;
    while (shorter && hi / 10 >= (lo + 9) / 10) {
        hi /= 10;
        lo = (lo + 9) / 10;
        ++removed;
    }
    if (removed >= q)
        return false;
    // The nearest multiple of 10^removed, halves to even, kept inside.
    const u128 scaled = static_cast<u128>(4 * m) * kPow10.v[q - removed];
    std::uint64_t c = static_cast<std::uint64_t>(scaled >> t);
    const u128 rest = scaled & ((one << t) - 1);
    const u128 half = one << (t - 1);
    c += static_cast<std::uint64_t>((rest > half) | ((rest == half) & (c & 1)));
    out.digits = c < lo ? lo : (c > hi ? hi : c);
    out.decimals = q - removed;
    return true;
}

// The decimal digits of v > 0: log10 2 ~ 1233 / 4096 gives the candidate.
inline int digitCount(std::uint64_t v)
{
    const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
    return t + (v >= kPow10.v[t] ? 1 : 0);
}

constexpr int kShortestDigits = 17; // the digits never reach 10^17
constexpr std::uint64_t kTen8 = 100000000;
constexpr std::uint64_t kTen16 = kTen8 * kTen8;

// Eight digits of v < 10^8 at out: four pairs formed side by side.
inline void putEightDigits(char *out, std::uint32_t v)
{
    const std::uint32_t high = v / 10000, low = v % 10000;
    putPair(out, high / 100);
    putPair(out + 2, high % 100);
    putPair(out + 4, low / 100);
    putPair(out + 6, low % 100);
}

// v < 10^17 as 17 digits, leading zeros included.
inline void putSeventeenDigits(char *out, std::uint64_t v)
{
    const std::uint64_t rest = v % kTen16;
    out[0] = static_cast<char>('0' + v / kTen16);
    putEightDigits(out + 1, static_cast<std::uint32_t>(rest / kTen8));
    putEightDigits(out + 9, static_cast<std::uint32_t>(rest % kTen8));
}

// The library's choice between "123.45" and "1.2345e+02": the shorter, the
// plain one on a tie. Here at least one decimal follows the point. The
// digits are put aside, then copied to their places in blocks of a fixed
// size.
char *putDecimalAside(char *out, const ShortestDecimal &d)
{
    // The 17 digits at kDigits, with room for a 17-byte copy before them and after.
    constexpr int kDigits = kShortestDigits;
    char digits[3 * kShortestDigits];
    putSeventeenDigits(digits + kDigits, d.digits);
    const char *const last = digits + kDigits + kShortestDigits; // past the last digit
    const int n = digitCount(d.digits);
    const int f = d.decimals;
    if (n > f) { // digits before the point: always the plain form
        std::memcpy(out, last - n, kShortestDigits);
        out[n - f] = '.';
        std::memcpy(out + n - f + 1, last - f, kShortestDigits);
        return out + n + 1;
    }
    const int exponent = f - n + 1; // the value is d.ddd e-exponent
    if (2 + f <= n + (n > 1 ? 1 : 0) + 4) {
        std::memcpy(out, "0.0000", 6); // up to four zeros in the plain form
        std::memcpy(out + 2 + f - n, last - n, kShortestDigits);
        return out + 2 + f;
    }
    out[0] = last[-n];
    char *p = out + 1;
    if (n > 1) {
        *p = '.';
        std::memcpy(p + 1, last - n + 1, kShortestDigits);
        p += n;
    }
    std::memcpy(p, "e-", 2);
    putPair(p + 2, static_cast<unsigned>(exponent));
    return p + 4;
}

// x < 10^8 as 8 digits in the bytes of a word, the first in the lowest:
// halves, then pairs, then digits, each split side by side in its lanes.
inline std::uint64_t eightDigits(std::uint32_t x)
{
    const std::uint64_t y = std::uint64_t(x / 10000) | std::uint64_t(x % 10000) << 32;
    const std::uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007F0000007FULL; // lane / 100, lanes < 10^4
    const std::uint64_t z = hundreds | (y - hundreds * 100) << 16;
    const std::uint64_t tens = ((z * 103) >> 10) & 0x000F000F000F000FULL; // lane / 10, lanes < 100
    return (tens | (z - tens * 10) << 8) | 0x3030303030303030ULL;
}

// x < 10^16 as 16 digits, the first in the lowest byte.
inline u128 sixteenDigits(std::uint64_t x)
{
    return eightDigits(static_cast<std::uint32_t>(x / kTen8))
        | static_cast<u128>(eightDigits(static_cast<std::uint32_t>(x % kTen8))) << 64;
}

inline void store16(char *out, u128 v)
{
    std::memcpy(out, &v, sizeof v);
}

constexpr int kMaxRegisterPart = 15; // digits of a part that fit a register beside the point

// As putDecimalAside, for 1 to 15 digits before the point and 1 to 15 after
// (most exported coordinates): the digits in registers, the whole part with
// its point and the fraction each stored once. Digits put aside in small
// stores and read back in large blocks would wait for the stores to land.
char *putDecimal(char *out, const ShortestDecimal &d)
{
    static_assert(std::endian::native == std::endian::little, "the digits' bytes are put in memory order");
    const int n = digitCount(d.digits);
    const int f = d.decimals;
    const int k = n - f; // digits before the point
    if (k < 1 || k > kMaxRegisterPart || f < 1 || f > kMaxRegisterPart)
        return putDecimalAside(out, d);
    const u128 last16 = sixteenDigits(d.digits % kTen16);
    // The first 16 of the n digits, the first in the lowest byte.
    const u128 first =
        n > 16 ? last16 << 8 | static_cast<u128>('0' + d.digits / kTen16) : last16 >> (8 * (16 - k - f));
    const u128 point = static_cast<u128>(1) << (8 * k);
    store16(out, (first & (point - 1)) | point * '.');
    store16(out + k + 1, last16 >> (8 * (16 - f)));
    return out + n + 1;
}

} // namespace

void formatCoordinate(long double value, char *out)
{
    const Decomposed d = decompose(value);
    if (!d.finite) {
        writeNonFinite(d, out);
        return;
    }
    if (d.mantissa == 0) {
        // Negative zero is not negative: no sign either.
        std::memcpy(out, " 0.00000000000000E+0000", kCoordinateTextLength);
        return;
    }
    const std::uint64_t m = d.mantissa;
    const int e = d.exponent2;
    int k = decimalExponentEstimate(static_cast<int>(std::bit_width(m)) - 1 + e);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Scaled sc;
        if (!scaleFast(m, e, 14 - k, sc))
            break;
        if (sc.floorValue >= kHigh15) {
            ++k;
            continue;
        }
        if (sc.floorValue < kLow15) {
            --k;
            continue;
        }
        writeText(d.negative, static_cast<std::uint64_t>(sc.floorValue) + (sc.atLeastHalf ? 1 : 0), k, out);
        return;
    }
    std::uint64_t q;
    roundExact(m, e, k, q);
    writeText(d.negative, q, k, out);
}

char *putShortest(char *out, double value)
{
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> kMantissaBits) & 0x7FF);
    constexpr std::uint64_t kMantissaMask = (std::uint64_t(1) << kMantissaBits) - 1;
    ShortestDecimal d;
    // Normal values only: subnormals are far below the quick road.
    if (biased != 0 && biased != 0x7FF
        && shortestDecimal((bits & kMantissaMask) | (kMantissaMask + 1), biased - kExponentBias, d)) {
        char *p = out;
        if (bits >> 63)
            *p++ = '-';
        return putDecimal(p, d);
    }
    return std::to_chars(out, out + kShortestTextMax, value).ptr;
}

} // namespace exporting
