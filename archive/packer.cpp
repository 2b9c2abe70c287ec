// packer.cpp: packed streams, by an optimal or a greedy parse.
//
// Token costs in bits, tag bits included (a tag byte is 8 control bits):
//   literal 1 + 8                      near byte 3 + 4
//   short match / end 3 + 8            repeat 2 + 2 + Gamma(L)
//   long match 2 + Gamma(3 + (offset >> 8)) + 8 + Gamma(offset <= 127 ? length - 2 : length)
// where Gamma(v) = 2 * floor(log2(v)). Tag bytes are placed exactly where the depacker
// fetches them, so the stream's length is the sum of these costs rounded up to bytes.
#include "archive/packer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr uint32_t NiceLength = 256;   // a match this long is taken without a search inside it
constexpr uint32_t MaxChain = 128;     // candidates looked at per position
constexpr int HashBits = 18;           // buckets that the candidates are counted in
constexpr uint32_t Window = 1u << 23;  // positions the chains reach back
constexpr int Slots = 4;               // arrivals (repeat-offset states) kept per position
constexpr size_t OptimalLimit = size_t(1) << 28;  // costs stay inside 32 bits below this

// From this size on Pack takes the fast parse: greedy, with short chains, a search for
// far repeats, and fewer searches where none finds anything (every 2nd position after
// 32 fruitless ones, every 3rd after 64, ...). The optimal parse runs at 0.3 to 2 MB/s
// on prose and on data that hardly packs, the fast one at 10 to 30 MB/s; its streams
// are about a tenth longer on prose, a percent or less on data that repeats or hardly
// packs.
constexpr size_t FastFrom = size_t(1) << 22;
constexpr uint32_t FastChain = 16;
constexpr int FastSkipShift = 5;
constexpr int Far8Bits = 20;
static_assert(FastFrom <= OptimalLimit && FastFrom <= Window);

enum TokenKind : uint8_t { TokenLiteral, TokenNear, TokenShort, TokenLong, TokenRepeat };

uint32_t Log2(uint32_t v)
{
    return 31 - uint32_t(__builtin_clz(v));
}

uint32_t GammaBits(uint32_t v)
{
    return 2 * Log2(v);
}

uint32_t LongCost(uint32_t offset, uint32_t length)
{
    return 2 + GammaBits(3 + (offset >> 8)) + 8 + GammaBits(offset <= 127 ? length - 2 : length);
}

uint32_t RepeatCost(uint32_t length)
{
    return 4 + GammaBits(length);
}

uint32_t MinLongLength(uint32_t offset)
{
    return offset <= 127 ? 4 : 2;
}

// Bytes equal at a and b, at most limit.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
{
    uint32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + uint32_t(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) n++;
    return n;
}

struct Match {
    uint32_t offset;
    uint32_t length;
};

// Hash chains over 3-byte keys plus the latest position of every 2-byte pair. Find
// gives the frontier at a position: offsets rising, lengths strictly rising, each the
// smallest offset found for its length.
//
// The candidates are the positions among the last chainLimit of the key's bucket (of
// HashBits), newest first. Only those holding the same key can match, so the chains
// link positions of one key hash (a refinement of the bucket), and each position keeps
// its rank in its bucket: a candidate more than chainLimit bucket entries back is one
// a walk along the whole bucket would not have reached either. The per-position tables
// are rings of at most Window positions; below Window bytes nothing is ever dropped.
struct MatchFinder {
    struct Link {
        int32_t prev;   // the position before of the same key hash, or -1
        uint32_t rank;  // entries of the position's bucket before it
    };
    const uint8_t* data;
    uint32_t size;
    uint32_t chainLimit;
    uint32_t ring;                      // positions kept, a power of two
    int keyBits;                        // HashBits to 22
    std::vector<int32_t> keyHead;       // latest position of each key hash, -1 for none
    std::vector<Link> links;            // ring: position j at j & (ring - 1)
    std::vector<uint32_t> bucketCount;  // positions inserted per bucket
    std::vector<int32_t> head2;         // latest position of each 2-byte pair
    std::vector<int32_t> head8;         // with FindFar: latest position of each 8-byte hash

    MatchFinder(const uint8_t* bytes, uint32_t n, uint32_t chain, bool far = false)
        : data(bytes), size(n), chainLimit(chain), ring(RingFor(n)), keyBits(KeyBitsFor(ring)),
          keyHead(size_t(1) << keyBits, -1), links(ring), bucketCount(size_t(1) << HashBits, 0), head2(65536, -1),
          head8(far ? size_t(1) << Far8Bits : 0, -1)
    {
    }

    static uint32_t RingFor(uint32_t n)
    {
        uint32_t r = 1;
        while (r < n && r < Window) r <<= 1;
        return r;
    }

    // About one key hash per position kept. Never fewer bits than the buckets: a key
    // hash's top HashBits are its bucket, so a chain never leaves the bucket.
    static int KeyBitsFor(uint32_t ringSize)
    {
        int bits = int(Log2(ringSize));
        return bits < HashBits ? HashBits : bits > 22 ? 22 : bits;
    }

    uint32_t Key(uint32_t i) const
    {
        return uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16;
    }
    static uint32_t Bucket(uint32_t key) { return (key * 2654435761u) >> (32 - HashBits); }
    uint32_t KeyHash(uint32_t key) const { return (key * 2654435761u) >> (32 - keyBits); }
    uint32_t Hash8(uint32_t i) const
    {
        uint64_t v;
        memcpy(&v, data + i, 8);
        return uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - Far8Bits));
    }

    void Insert(uint32_t i)
    {
        if (i + 1 < size) head2[data[i] | data[i + 1] << 8] = int32_t(i);
        if (i + 2 < size) {
            uint32_t key = Key(i);
            uint32_t k = KeyHash(key);
            links[i & (ring - 1)] = Link{keyHead[k], bucketCount[Bucket(key)]++};
            keyHead[k] = int32_t(i);
        }
        if (!head8.empty() && i + 8 <= size) head8[Hash8(i)] = int32_t(i);
    }

    // Before Insert(i). Returns the number of matches written to out (room for 64),
    // none longer than limit (at most size - i).
    int Find(uint32_t i, Match* out, uint32_t limit) const
    {
        if (limit < 2) return 0;
        const uint8_t* here = data + i;
        int count = 0;
        uint32_t best = 1;
        int32_t j = head2[here[0] | here[1] << 8];
        if (j >= 0) {
            best = 2 + MatchLength(here + 2, data + j + 2, limit - 2);
            out[count++] = Match{i - uint32_t(j), best};
            if (best >= NiceLength) return count;
        }
        if (i + 2 >= size) return count;
        uint32_t key = Key(i);
        uint32_t entries = bucketCount[Bucket(key)];  // of the bucket, inserted before i
        for (j = keyHead[KeyHash(key)]; j >= 0; j = links[uint32_t(j) & (ring - 1)].prev) {
            if (i - uint32_t(j) > ring) break;  // its ring slot may hold a later position
            if (entries - links[uint32_t(j) & (ring - 1)].rank > chainLimit) break;
            if (Key(uint32_t(j)) != key) continue;  // another key of the same hash
            const uint8_t* there = data + j;
            if (best >= limit) break;
            if (there[best] != here[best]) continue;
            uint32_t length = MatchLength(here, there, limit);
            if (length > best) {
                best = length;
                if (count == 64) count--;  // keep the longest
                out[count++] = Match{i - uint32_t(j), length};
                if (length >= NiceLength) break;
            }
        }
        return count;
    }

    // The match at the latest position whose 8 bytes hash like those at i, however far
    // back: a repeat of a long stretch that the short chains do not reach. Length 0
    // for none.
    Match FindFar(uint32_t i, uint32_t limit) const
    {
        if (head8.empty() || i + 8 > size) return Match{0, 0};
        int32_t j = head8[Hash8(i)];
        if (j < 0) return Match{0, 0};
        return Match{i - uint32_t(j), MatchLength(data + i, data + j, limit)};
    }

    // The smallest 1..15 back holding the byte at i, or 0 when none does.
    uint32_t NearDistance(uint32_t i) const
    {
        uint32_t limit = i < 15 ? i : 15;
        for (uint32_t v = 1; v <= limit; v++)
            if (data[i - v] == data[i]) return v;
        return 0;
    }
};

struct Token {
    TokenKind kind;
    uint32_t length;
    uint32_t offset;  // near: v; short, long: offset; repeat: unused
};

// The stream being written. Control bits go into tag bytes that are reserved in the
// output the moment their first bit is written: exactly where the depacker fetches them.
struct StreamWriter {
    const uint8_t* data;
    std::vector<uint8_t> out;
    size_t tagPosition = 0;
    int bitsLeft = 0;
    uint32_t position = 0;  // input bytes the tokens so far stand for

    StreamWriter(const uint8_t* bytes, size_t size) : data(bytes)
    {
        out.reserve(size + size / 8 + 16);  // all literals, and the end marker
    }

    void Bit(uint32_t bit)
    {
        if (bitsLeft == 0) {
            tagPosition = out.size();
            out.push_back(0);
            bitsLeft = 8;
        }
        bitsLeft--;
        if (bit) out[tagPosition] |= uint8_t(1u << bitsLeft);
    }
    void Byte(uint32_t value) { out.push_back(uint8_t(value)); }
    void Number(uint32_t value)  // value >= 2
    {
        for (int k = int(Log2(value)) - 1; k >= 0; k--) {
            Bit(k > 0);
            Bit((value >> k) & 1);
        }
    }

    void Put(const Token& t)
    {
        switch (t.kind) {
        case TokenLiteral:
            Bit(0);
            Byte(data[position]);
            break;
        case TokenNear:
            Bit(1), Bit(1), Bit(1);
            for (int k = 3; k >= 0; k--) Bit((t.offset >> k) & 1);
            break;
        case TokenShort:
            Bit(1), Bit(1), Bit(0);
            Byte(t.offset << 1 | (t.length - 2));
            break;
        case TokenLong:
            Bit(1), Bit(0);
            Number(3 + (t.offset >> 8));
            Byte(t.offset & 0xFF);
            Number(t.offset <= 127 ? t.length - 2 : t.length);
            break;
        case TokenRepeat:
            Bit(1), Bit(0);
            Number(2);
            Number(t.length);
            break;
        }
        position += t.length;
    }

    std::vector<uint8_t> Finish()
    {
        Bit(1), Bit(1), Bit(0);
        Byte(0);
        return std::move(out);
    }
};

// ---------------------------------------------------------------------------
// Optimal parse: a forward pass over positions keeping, at each, the cheapest few ways
// to arrive there with distinct last offsets (the state the repeat token depends on).

struct Arrival {
    uint32_t cost;  // bits from the start; Unreached when the slot is empty
    uint32_t rep;   // last long-match offset on this path, 0 for none
    uint32_t from;  // position the last token started at
    uint32_t info;  // kind | slot of the previous arrival << 4 | short offset or v << 8
};

constexpr uint32_t Unreached = 0xFFFFFFFFu;

inline void Offer(Arrival* slots, uint32_t cost, uint32_t rep, uint32_t from, uint32_t info)
{
    int same = -1;
    for (int s = 0; s < Slots && slots[s].cost != Unreached; s++) {
        if (slots[s].rep == rep) {
            same = s;
            break;
        }
    }
    if (same >= 0) {
        if (slots[same].cost <= cost) return;
        for (int s = same; s < Slots - 1; s++) slots[s] = slots[s + 1];
        slots[Slots - 1].cost = Unreached;
    } else if (slots[Slots - 1].cost <= cost) {
        return;
    }
    int p = Slots - 1;
    while (p > 0 && slots[p - 1].cost > cost) {
        slots[p] = slots[p - 1];
        p--;
    }
    slots[p] = Arrival{cost, rep, from, info};
}

inline uint32_t Info(TokenKind kind, int slot, uint32_t small)
{
    return uint32_t(kind) | uint32_t(slot) << 4 | small << 8;
}

constexpr uint32_t ParseBlock = 1u << 20;  // positions parsed at a time (see ParseOptimal)
constexpr uint32_t ProgressStep = 1u << 16;  // positions between two progress calls

void ParseBlockOptimal(const uint8_t* data, MatchFinder& finder, std::vector<Arrival>& arrivals,
                       uint32_t start, uint32_t end, uint32_t* rep, std::vector<Token>& tokens,
                       const PackProgress& progress)
{
    std::fill(arrivals.begin(), arrivals.begin() + ptrdiff_t(end - start + 1) * Slots,
              Arrival{Unreached, 0, 0, 0});
    arrivals[0] = Arrival{0, *rep, 0, 0};
    Match matches[64];
    uint32_t skipUntil = start;  // positions below this lie inside a match taken whole

    for (uint32_t i = start; i < end; i++) {
        if (progress && i > start && (i - start) % ProgressStep == 0) progress(i);
        Arrival* here = &arrivals[size_t(i - start) * Slots];
        if (i < skipUntil || here[0].cost == Unreached) {
            finder.Insert(i);
            continue;
        }
        uint32_t limit = end - i;
        uint32_t from = i - start;
        int count = finder.Find(i, matches, limit);
        uint32_t near = finder.NearDistance(i);
        bool nearOk = data[i] == 0 || near != 0;
        uint32_t nearV = data[i] == 0 ? 0 : near;

        // A long enough match (or repeat) is taken whole from the cheapest arrival.
        uint32_t longest = count ? matches[count - 1].length : 0;
        uint32_t repLength = here[0].rep ? MatchLength(data + i, data + i - here[0].rep, limit) : 0;
        if (longest >= NiceLength || repLength >= NiceLength) {
            if (repLength >= longest) {
                Offer(here + size_t(repLength) * Slots, here[0].cost + RepeatCost(repLength), here[0].rep, from,
                      Info(TokenRepeat, 0, 0));
                skipUntil = i + repLength;
            } else {
                const Match& m = matches[count - 1];
                Offer(here + size_t(m.length) * Slots, here[0].cost + LongCost(m.offset, m.length), m.offset, from,
                      Info(TokenLong, 0, 0));
                skipUntil = i + m.length;
            }
            finder.Insert(i);
            continue;
        }

        // Short matches: the smallest offset with 2 (and 3) equal bytes, when close.
        uint32_t short2 = 0, short3 = 0;
        for (int k = 0; k < count; k++) {
            if (matches[k].offset > 127) break;
            if (short2 == 0) short2 = matches[k].offset;
            if (matches[k].length >= 3) {
                short3 = matches[k].offset;
                break;
            }
        }

        for (int s = 0; s < Slots && here[s].cost != Unreached; s++) {
            const Arrival a = here[s];
            if (nearOk)
                Offer(here + Slots, a.cost + 7, a.rep, from, Info(TokenNear, s, nearV));
            else
                Offer(here + Slots, a.cost + 9, a.rep, from, Info(TokenLiteral, s, 0));
            if (short2) Offer(here + 2 * Slots, a.cost + 11, a.rep, from, Info(TokenShort, s, short2));
            if (short3) Offer(here + 3 * Slots, a.cost + 11, a.rep, from, Info(TokenShort, s, short3));
            if (a.rep) {
                uint32_t length = s == 0 ? repLength : MatchLength(data + i, data + i - a.rep, limit);
                uint32_t last = length < NiceLength ? length : NiceLength;
                for (uint32_t l = 2; l <= last; l++)
                    Offer(here + size_t(l) * Slots, a.cost + RepeatCost(l), a.rep, from, Info(TokenRepeat, s, 0));
                if (length > last)
                    Offer(here + size_t(length) * Slots, a.cost + RepeatCost(length), a.rep, from,
                          Info(TokenRepeat, s, 0));
            }
        }

        // Long matches set the last offset themselves, so only the cheapest arrival
        // needs to start them. Each length uses the smallest offset that reaches it.
        uint32_t covered = 1;
        for (int k = 0; k < count; k++) {
            const Match& m = matches[k];
            uint32_t first = covered + 1;
            if (first < MinLongLength(m.offset)) first = MinLongLength(m.offset);
            for (uint32_t l = first; l <= m.length; l++)
                Offer(here + size_t(l) * Slots, here[0].cost + LongCost(m.offset, l), m.offset, from,
                      Info(TokenLong, 0, 0));
            covered = m.length;
        }
        finder.Insert(i);
    }

    std::vector<Token> reversed;
    uint32_t position = end - start;
    *rep = arrivals[size_t(position) * Slots].rep;
    int slot = 0;
    while (position > 0) {
        const Arrival& a = arrivals[size_t(position) * Slots + size_t(slot)];
        TokenKind kind = TokenKind(a.info & 15);
        uint32_t length = position - a.from;
        uint32_t offset = kind == TokenLong ? a.rep : a.info >> 8;
        reversed.push_back(Token{kind, length, offset});
        slot = int((a.info >> 4) & 15);
        position = a.from;
    }
    tokens.insert(tokens.end(), reversed.rbegin(), reversed.rend());
}

// The parse runs over blocks of this many positions, so that the arrivals take a fixed
// amount of memory; no token crosses a block's end, and each block starts from the last
// offset the previous one ended with. Each block's tokens are written out before the
// next is parsed.
void ParseOptimal(const uint8_t* data, uint32_t n, StreamWriter& writer, const PackProgress& progress)
{
    uint32_t block = n < ParseBlock ? n : ParseBlock;
    std::vector<Arrival> arrivals((size_t(block) + 1) * Slots);
    MatchFinder finder(data, n, MaxChain);
    std::vector<Token> tokens;
    uint32_t rep = 0;
    for (uint32_t start = 0; start < n; start += block) {
        uint32_t end = n - start < block ? n : start + block;
        tokens.clear();
        ParseBlockOptimal(data, finder, arrivals, start, end, &rep, tokens, progress);
        for (const Token& t : tokens) writer.Put(t);
        if (progress) progress(end);
    }
}

// ---------------------------------------------------------------------------
// Greedy parse: the longest match at every position, the cheaper token on a tie, and
// a literal (or near byte) unless the match beats literals. The fast form searches
// less (see FastFrom); the bytes it passes over become literals or near bytes.

void ParseGreedy(const uint8_t* data, uint32_t n, bool fast, StreamWriter& writer, const PackProgress& progress)
{
    MatchFinder finder(data, n, fast ? FastChain : MaxChain, fast);
    Match matches[64];
    uint32_t rep = 0;
    uint32_t i = 0;
    uint32_t reported = 0;
    uint32_t fruitless = 0;  // searches in a row that found no match
    auto single = [&](uint32_t at) {
        uint32_t near = finder.NearDistance(at);
        return data[at] == 0 || near ? Token{TokenNear, 1, data[at] == 0 ? 0 : near} : Token{TokenLiteral, 1, 0};
    };
    while (i < n) {
        int count = finder.Find(i, matches, n - i);
        uint32_t repLength = rep ? MatchLength(data + i, data + i - rep, n - i) : 0;
        Token best = single(i);
        uint32_t bestCost = best.kind == TokenNear ? 7 : 9;
        auto consider = [&](Token t, uint32_t cost) {
            if (cost >= 9 * t.length) return;  // no better than literals
            if (t.length > best.length || (t.length == best.length && cost < bestCost)) {
                best = t;
                bestCost = cost;
            }
        };
        if (repLength >= 2) consider(Token{TokenRepeat, repLength, 0}, RepeatCost(repLength));
        for (int k = 0; k < count; k++) {
            const Match& m = matches[k];
            if (m.length >= MinLongLength(m.offset))
                consider(Token{TokenLong, m.length, m.offset}, LongCost(m.offset, m.length));
            if (m.offset <= 127) consider(Token{TokenShort, m.length >= 3 ? 3u : 2u, m.offset}, 11);
        }
        Match far = fast ? finder.FindFar(i, n - i) : Match{0, 0};
        if (far.length >= 8 && far.offset == rep) consider(Token{TokenRepeat, far.length, 0}, RepeatCost(far.length));
        if (far.length >= 8 && far.offset != rep) consider(Token{TokenLong, far.length, far.offset}, LongCost(far.offset, far.length));
        if (best.kind == TokenLong) rep = best.offset;
        writer.Put(best);
        for (uint32_t k = 0; k < best.length; k++) finder.Insert(i + k);
        i += best.length;
        if (fast) {
            // The bytes passed over stay out of the finder.
            fruitless = best.length == 1 ? fruitless + 1 : 0;
            for (uint32_t k = fruitless >> FastSkipShift; k > 0 && i < n; k--, i++) writer.Put(single(i));
        }
        if (progress && (i - reported >= ProgressStep || i == n)) progress(reported = i);
    }
}

void CheckSize(size_t size)
{
    if (size > 0xFFFFFFFFu) throw std::length_error("packer: input of 4 GB or more");
}

}  // namespace

std::vector<uint8_t> Pack(const uint8_t* data, size_t size, const PackProgress& progress)
{
    CheckSize(size);
    StreamWriter writer(data, size);
    if (size >= FastFrom)
        ParseGreedy(data, uint32_t(size), true, writer, progress);
    else
        ParseOptimal(data, uint32_t(size), writer, progress);
    return writer.Finish();
}

std::vector<uint8_t> PackGreedy(const uint8_t* data, size_t size, const PackProgress& progress)
{
    CheckSize(size);
    StreamWriter writer(data, size);
    ParseGreedy(data, uint32_t(size), false, writer, progress);
    return writer.Finish();
}
