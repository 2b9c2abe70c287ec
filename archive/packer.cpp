// packer.cpp: packed streams, by a near-optimal parse over hash chains.
//
// Token costs in bits, tag bits included (a tag byte is 8 control bits):
//   literal 1 + 8                      near byte 3 + 4
//   short match / end 3 + 8            repeat 2 + 2 + Gamma(L)
//   long match 2 + Gamma(3 + (offset >> 8)) + 8 + Gamma(offset <= 127 ? length - 2 : length)
// where Gamma(v) = 2 * floor(log2(v)). Tag bytes are placed exactly where the depacker
// fetches them, so the stream's length is the sum of these costs rounded up to bytes.
//
// The input is parsed in segments of SegmentSize bytes, each on its own (its match
// finder filled with the window of bytes before it, its last offset starting unset),
// so that several can be parsed at once, one a thread; the segments are fixed by the
// input alone, so the stream is the same however many threads there are.
#include "archive/packer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/system.h"

namespace {

// The parse's bounds. No table grows with the input past these, so that packing
// takes about the same time per byte at every size: the chains' window and heads, a
// block of arrivals (Slots x 16 bytes a position), a segment's tokens; and, past the
// window, one table of far repeats of an eighth of the input's size.
constexpr uint32_t NiceLength = 32;        // a match this long is taken whole, without a search inside it
constexpr uint32_t LongChainDepth = 32;    // positions looked at per position, on the 8-byte chain
constexpr uint32_t ShortChainDepth = 8;    // and on the 4-byte chain
constexpr int WindowBits = 16;             // positions the chains reach back
constexpr int HashBitsMax = 15;            // the chains' heads: half a window's worth each
constexpr int Slots = 2;                   // arrivals (last-offset states) kept per position
constexpr uint32_t ParseBlock = 1u << 13;  // positions parsed at a time (see ParseSegment)
constexpr uint32_t SegmentSize = 1u << 18; // bytes parsed on their own (see above)
constexpr size_t ThreadBytes = size_t(3) << 19;  // a segment's finder, arrivals and tokens, about
constexpr uint32_t AllLengthsUpTo = 8;     // match lengths tried one by one up to this (see NextLength)
constexpr uint32_t FarMinLength = 16;      // a repeat from farther back than the window, at least this long
constexpr int FarBitsMax = 24;
constexpr uint32_t FarStride = 4;
constexpr uint32_t FarAhead = 32;          // positions ahead its slots are fetched (see Find)
constexpr uint32_t QuickAhead = 128;       // and in the quicker loop of QuickGain
constexpr uint32_t LiteralGainDenominator = 45;  // a block packing by less than 1/45 is left as literals
constexpr uint32_t ProgressStep = 1u << 16;  // bytes between two progress calls
constexpr int MatchRoom = 4 + int(LongChainDepth + ShortChainDepth);  // the most Find gives

enum TokenKind : uint8_t { TokenLiteral, TokenNear, TokenShort, TokenLong, TokenRepeat };

inline uint32_t Log2(uint32_t v)
{
    return 31 - uint32_t(__builtin_clz(v));
}

inline uint32_t GammaBits(uint32_t v)
{
    return 2 * Log2(v);
}

// The bits of a long match's offset part (its prefix, G and the offset byte).
inline uint32_t LongOffsetCost(uint32_t offset)
{
    return 2 + GammaBits(3 + (offset >> 8)) + 8;
}

inline uint32_t RepeatCost(uint32_t length)
{
    return 4 + GammaBits(length);
}

inline uint32_t MinLongLength(uint32_t offset)
{
    return offset <= 127 ? 4 : 2;
}

// The parse weighs its tokens in eighths of a bit, and adds half a bit to every token
// but a literal: of two parses of about the same length it takes the one of fewer
// tokens, which depacks faster (a literal is a byte to copy, any other token a decision
// to make). Its streams come out hardly longer for it, and often shorter.
constexpr uint32_t BitWeight = 8;
constexpr uint32_t TokenWeight = 4;
constexpr uint32_t LiteralWeight = 9 * BitWeight;

inline uint32_t Weight(uint32_t bits)
{
    return bits * BitWeight + TokenWeight;
}

// Bytes equal at a and b, at most limit.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t limit)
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

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}

struct Match {
    uint32_t offset;
    uint32_t length;
};

// The earliest of the input's positions (every FarStride-th) with each 8-byte hash, for
// repeats of long stretches from farther back than the chains reach. An entry holds the
// place (position / FarStride + 1, 0 for none) in its low placeBits bits, and above them
// bits of the hash that the slot does not use, which tell most other bytes from the
// entry's without reading them. Filled once, before the segments are parsed, so that
// every segment sees the same table.
struct FarTable {
    int bits = 0;
    int placeBits = 0;
    uint32_t placeMask = 0;
    std::vector<uint32_t> first;

    static uint64_t Mix(const uint8_t* p) { return Load64(p) * 0x9E3779B97F4A7C15ull; }
    uint32_t Slot(uint64_t mix) const { return uint32_t(mix >> (64 - bits)); }  // the top bits
    uint32_t Check(uint64_t mix) const { return uint32_t(mix >> 8) & ~placeMask; }  // (bits never a slot's)
    static uint32_t Position(uint32_t entry, uint32_t mask)  // + 1, 0 for none
    {
        return entry & mask ? ((entry & mask) - 1) * FarStride + 1 : 0;
    }

    // The entry's position + 1 for the 8 bytes at p, 0 for none.
    uint32_t First(const uint8_t* p) const { return Position(first[Slot(Mix(p))], placeMask); }

    // The same, 0 as well where the check bits tell the entry's bytes from these.
    uint32_t FirstChecked(const uint8_t* p) const
    {
        const uint64_t mix = Mix(p);
        const uint32_t entry = first[Slot(mix)];
        return (entry & ~placeMask) == Check(mix) ? Position(entry, placeMask) : 0;
    }

    // The table and the input are far larger than a cache: the slot for the position
    // ahead after i is fetched now, and for one half as far ahead (its slot fetched
    // before) the place it names, so that both are there when those positions come. For
    // i + ahead + 8 within the input. (Inlined always: as a call of its own, with no
    // effect the compiler counts, it would be dropped.)
    template <uint32_t ahead = FarAhead, bool checked = false>
    [[gnu::always_inline]] void FetchAhead(const uint8_t* data, uint32_t i) const
    {
        __builtin_prefetch(&first[Slot(Mix(data + i + ahead))]);
        const uint32_t c = checked ? FirstChecked(data + i + ahead / 2) : First(data + i + ahead / 2);
        if (c) __builtin_prefetch(data + c - 1);
    }

    void Fill(const uint8_t* data, uint32_t n)
    {
        bits = 12;
        while (bits < FarBitsMax && (size_t(1) << (bits + 5)) < n) bits++;  // an entry for each 32 bytes
        placeBits = 1;
        while ((uint64_t(1) << placeBits) <= n / FarStride + 1) placeBits++;
        placeMask = uint32_t((uint64_t(1) << placeBits) - 1);
        first.assign(size_t(1) << bits, 0);
        // Every FarStride-th position: a long repeat has one of its first few positions
        // in the table, and a table of fewer positions keeps more of their first places.
        for (uint32_t i = 0; i + 8 <= n; i += FarStride) {
            const uint64_t mix = Mix(data + i);
            uint32_t& slot = first[Slot(mix)];
            if (!slot) slot = (i / FarStride + 1) | Check(mix);
        }
    }
};

// The matches at each position, positions taken in order, each once (Find or Enter).
// Candidates: the latest position of the same 2 bytes and of the same 3 bytes, the last
// LongChainDepth positions of the same 8-byte hash and, where those give no match of 8
// bytes, the last ShortChainDepth of the same 4-byte hash, within the window; and the
// first position of the same 8-byte hash anywhere before it (FarTable). Beside them the latest position of each byte value,
// for the near byte.
struct Finder {
    const uint8_t* data;
    uint32_t size;
    const FarTable* far;
    int hashBits;
    uint32_t ringMask;                          // the rings' size less 1 (a power of two)
    std::vector<uint32_t> head3, head4, head8;  // position + 1, 0 for none
    // Per window slot: how far before its position the one before of its hash lies, 0
    // for none or for one past the window (16 bits a slot, so that a helper's tables stay
    // in its processor's cache).
    std::vector<uint16_t> prev4, prev8;
    std::vector<uint32_t> head2;                // position + 1
    int64_t lastSeen[256];                      // latest position of each byte value

    static constexpr uint32_t Window = 1u << WindowBits;

    Finder(const uint8_t* bytes, uint32_t n, const FarTable* farTable) : data(bytes), size(n), far(farTable)
    {
        hashBits = 10;
        while (hashBits < HashBitsMax && (1u << hashBits) < n) hashBits++;
        head3.assign(size_t(1) << hashBits, 0);
        head4.assign(size_t(1) << hashBits, 0);
        head8.assign(size_t(1) << hashBits, 0);
        uint32_t ring = 1;  // a power of two: all the input, or the window
        while (ring < n && ring < Window) ring <<= 1;
        ringMask = ring - 1;
        prev4.assign(ring, 0);
        prev8.assign(ring, 0);
        head2.assign(65536, 0);
        for (int64_t& p : lastSeen) p = -16;
    }

    uint32_t Hash3(uint32_t i) const { return ((Load32(data + i) & 0xFFFFFFu) * 2654435761u) >> (32 - hashBits); }
    uint32_t Hash4(uint32_t i) const { return (Load32(data + i) * 2654435761u) >> (32 - hashBits); }
    uint32_t Hash8(uint32_t i) const { return uint32_t((Load64(data + i) * 0x9E3779B97F4A7C15ull) >> (64 - hashBits)); }
    uint32_t Slot(uint32_t i) const { return i & ringMask; }

    // The smallest 1..15 back holding the byte at i, or 0 when none does. Before Find
    // or Enter at i.
    uint32_t NearDistance(uint32_t i) const
    {
        int64_t back = int64_t(i) - lastSeen[data[i]];
        return back <= 15 ? uint32_t(back) : 0;
    }

    // The distance from i back to the position c - 1, for a ring slot: 0 when c is 0 or
    // the distance is past the window (no later position's walk goes there).
    static uint16_t Back(uint32_t i, uint32_t c)
    {
        uint32_t back = i + 1 - c;
        return c && back < Window ? uint16_t(back) : 0;
    }

    void Enter(uint32_t i)
    {
        lastSeen[data[i]] = i;
        if (i + 2 <= size) head2[data[i] | data[i + 1] << 8] = i + 1;
        if (i + 4 <= size) {
            head3[Hash3(i)] = i + 1;
            uint32_t h = Hash4(i);
            prev4[Slot(i)] = Back(i, head4[h]);
            head4[h] = i + 1;
        }
        if (i + 8 <= size) {
            uint32_t h = Hash8(i);
            prev8[Slot(i)] = Back(i, head8[h]);
            head8[h] = i + 1;
        }
    }

    // Candidate j (a position before i) as a match: recorded when longer than best.
    void Try(uint32_t i, uint32_t j, Match* out, int& count, uint32_t& best, uint32_t limit) const
    {
        const uint8_t* here = data + i;
        const uint8_t* there = data + j;
        if (there[best] != here[best]) return;  // (best < limit: the byte after best is the input's)
        uint32_t length = MatchLength(here, there, limit);
        if (length > best) {
            best = length;
            out[count++] = Match{i - j, length};
        }
    }

    void Walk(const std::vector<uint32_t>& head, const std::vector<uint16_t>& prev, uint32_t h, uint32_t depth,
              uint32_t i, Match* out, int& count, uint32_t& best, uint32_t limit) const
    {
        for (uint32_t c = head[h]; c && depth && best < limit && best < NiceLength; depth--) {
            uint32_t j = c - 1;
            if (i - j > ringMask) break;  // past the window: its slot holds a later position
            const uint32_t back = prev[Slot(j)];
            c = back ? c - back : 0;
            Try(i, j, out, count, best, limit);
        }
    }

    // What a greedy look at [start, end), none of it entered yet, gains over literals in
    // the parse's weights: near bytes, repeats of the last offset (rep on entry), and
    // matches of 4 bytes or more where the 4-byte chain's head, a small table of the
    // block's own earlier positions or the far table names one. Changes nothing. (A few
    // times cheaper than the parse: see ParseOneBlock.)
    uint64_t QuickGain(uint32_t start, uint32_t end, uint32_t rep) const
    {
        constexpr int LocalBits = 12;
        uint16_t local[1u << LocalBits] = {};  // position - start + 1 (a block is at most ParseBlock)
        int64_t seen[256];
        memcpy(seen, lastSeen, sizeof seen);
        uint64_t gain = 0;
        for (uint32_t i = start; i < end;) {
            const uint32_t limit = end - i;
            uint32_t length = 0, offset = 0;
            // The last offset again first: a repeat is the cheapest copy.
            if (rep && rep <= i) {
                const uint32_t l = MatchLength(data + i, data + i - rep, limit);
                if (l >= 2 && Weight(RepeatCost(l)) < LiteralWeight * l) {
                    gain += LiteralWeight * l - Weight(RepeatCost(l));
                    for (uint32_t k = i; k < i + l; k++) seen[data[k]] = k;
                    i += l;
                    continue;
                }
            }
            if (limit >= 4 && i + 4 <= size) {
                const uint32_t word = Load32(data + i);
                auto consider = [&](uint32_t j) {
                    if (Load32(data + j) != word) return;
                    const uint32_t l = MatchLength(data + i, data + j, limit);
                    if (l > length) length = l, offset = i - j;
                };
                const uint32_t c = head4[Hash4(i)];
                if (c && i - (c - 1) <= ringMask) consider(c - 1);
                uint16_t& slot = local[(word * 2654435761u) >> (32 - LocalBits)];
                if (slot) consider(start + slot - 1);
                slot = uint16_t(i - start + 1);
                if (far && i + QuickAhead + 8 <= size) far->FetchAhead<QuickAhead, true>(data, i);
                if (far && limit >= 8 && i + 8 <= size) {
                    const uint32_t f = far->FirstChecked(data + i);
                    if (f && f - 1 + Window < i) consider(f - 1);
                }
            }
            if (length >= 4) {
                const uint32_t cost = Weight(LongOffsetCost(offset) + GammaBits(offset <= 127 ? length - 2 : length));
                if (cost < LiteralWeight * length) {
                    gain += LiteralWeight * length - cost;
                    rep = offset;
                    for (uint32_t k = i; k < i + length; k++) seen[data[k]] = k;
                    i += length;
                    continue;
                }
            }
            if (data[i] == 0 || i - seen[data[i]] <= 15) gain += LiteralWeight - Weight(7);
            seen[data[i]] = i;
            i++;
        }
        return gain;
    }

    bool lastIsFar = false;  // the last match Find gave comes from FarTable

    // The matches at i, lengths rising, none longer than limit (at most size - i); room
    // for MatchRoom in out. Enters i.
    int Find(uint32_t i, Match* out, uint32_t limit)
    {
        lastIsFar = false;
        int count = 0;
        uint32_t best = 1;
        if (limit >= 2) {
            uint32_t c = head2[data[i] | data[i + 1] << 8];
            if (c) {
                best = 2 + MatchLength(data + i + 2, data + c + 1, limit - 2);
                out[count++] = Match{i + 1 - c, best};
            }
        }
        if (limit >= 3 && i + 4 <= size) {
            uint32_t c = head3[Hash3(i)];
            if (c && best < limit) Try(i, c - 1, out, count, best, limit);
        }
        if (limit >= 8 && i + 8 <= size) Walk(head8, prev8, Hash8(i), LongChainDepth, i, out, count, best, limit);
        // The 4-byte chain for what the 8-byte one did not find: matches of 4 to 7 bytes.
        if (limit >= 4 && i + 4 <= size && best < 8)
            Walk(head4, prev4, Hash4(i), ShortChainDepth, i, out, count, best, limit);
        if (limit >= 8 && i + 8 <= size) {
            if (far && i + FarAhead + 8 <= size) far->FetchAhead(data, i);
            if (far && best < FarMinLength && best < limit) {
                uint32_t c = far->First(data + i);
                int before = count;
                if (c && c - 1 + Window < i) Try(i, c - 1, out, count, best, limit);
                lastIsFar = count > before;
            }
        }
        Enter(i);
        return count;
    }
};

// A token of the parse; literals come in runs (length bytes of the input).
struct Token {
    uint32_t kind : 3;
    uint32_t length : 29;
    uint32_t offset;  // near: v; short, long: offset; repeat, literal run: unused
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
            for (uint32_t k = 0; k < t.length; k++) {
                Bit(0);
                Byte(data[position + k]);
            }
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
// The parse: a forward pass over positions keeping, at each, the cheapest few ways to
// arrive there with distinct last offsets (the state the repeat token depends on).

struct Arrival {
    uint32_t cost;  // weight from the block's start (see Weight); Unreached when the slot is empty
    uint32_t rep;   // last long-match offset on this path, 0 for none
    uint32_t from;  // position in the block the last token started at
    uint32_t info;  // kind | slot of the previous arrival << 4 | short offset or v << 8
};

constexpr uint32_t Unreached = 0xFFFFFFFFu;

// The slots are sorted by cost and hold distinct last offsets.
inline void Offer(Arrival* slots, uint32_t cost, uint32_t rep, uint32_t from, uint32_t info)
{
    if (cost >= slots[Slots - 1].cost) return;  // no room: no slot is dearer, not even one of this rep
    if constexpr (Slots == 2) {
        if (cost < slots[0].cost) {
            if (slots[0].rep != rep) slots[1] = slots[0];  // else the dearer one of this rep goes
            slots[0] = Arrival{cost, rep, from, info};
        } else if (slots[0].rep != rep) {
            slots[1] = Arrival{cost, rep, from, info};
        }
        return;
    }
    int p = Slots - 1;  // the slot that goes: the dearest, or the one of this rep
    for (int s = 0; s < Slots - 1; s++) {
        if (slots[s].rep == rep && slots[s].cost != Unreached) {
            if (slots[s].cost <= cost) return;
            p = s;
            break;
        }
    }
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

// The next match length to try after l (of at most last): every one up to
// AllLengthsUpTo, then the first and the last of each run that costs the same (the
// length, less adjust, between two powers of two), and last itself. A length between
// them arrives where the last of its run would, at the same cost, and further on
// rarely gives a cheaper parse.
inline uint32_t NextLength(uint32_t l, uint32_t last, uint32_t adjust)
{
    if (l < AllLengthsUpTo) return l + 1;
    uint32_t runEnd = (2u << Log2(l - adjust)) - 1 + adjust;
    if (l == runEnd || l == last) return l + 1;
    return runEnd < last ? runEnd : last;
}

// The tokens of the way to position start + position of the block that arrives in
// slot, back to the block's start, appended in order.
void TakePath(const std::vector<Arrival>& arrivals, uint32_t position, int slot, std::vector<Token>& tokens)
{
    size_t mark = tokens.size();
    while (position > 0) {
        const Arrival& a = arrivals[size_t(position) * Slots + size_t(slot)];
        TokenKind kind = TokenKind(a.info & 15);
        uint32_t length = position - a.from;
        uint32_t offset = kind == TokenLong ? a.rep : a.info >> 8;
        // Literals one after another become one run (they are read back to front here).
        if (kind == TokenLiteral && tokens.size() > mark && tokens.back().kind == TokenLiteral)
            tokens.back().length++;
        else
            tokens.push_back(Token{kind, length, offset});
        slot = int((a.info >> 4) & 15);
        position = a.from;
    }
    std::reverse(tokens.begin() + ptrdiff_t(mark), tokens.end());
}

// One block of positions from start, ending at end: the cheapest arrivals, then the
// tokens from the end back. A match taken whole that reaches end runs on as far as it
// goes (within segmentEnd), and the block ends where it starts. rep carries the last
// offset from block to block; *literal whether the block before was left as literals,
// and is set to whether this one is. Gives where the next block starts.
uint32_t ParseOneBlock(const uint8_t* data, Finder& finder, std::vector<Arrival>& arrivals, uint32_t start,
                     uint32_t end, uint32_t segmentEnd, uint32_t* rep, bool* literal, std::vector<Token>& tokens)
{
    // After a block left as literals (data that hardly packs: noise, a JPEG, an MP3's
    // frames), a block of which a greedy look gains less than half the margin below is
    // left as literals too, without the parse, which costs a few times as much; its
    // positions only entered.
    const uint64_t literalCost = uint64_t(LiteralWeight) * (end - start);
    if (*literal && finder.QuickGain(start, end, *rep) * LiteralGainDenominator * 2 < literalCost) {
        for (uint32_t i = start; i < end; i++) finder.Enter(i);
        tokens.push_back(Token{TokenLiteral, end - start, 0});
        return end;  // the last offset stays as it came
    }
    *literal = false;
    std::fill(arrivals.begin(), arrivals.begin() + ptrdiff_t(end - start + 1) * Slots, Arrival{Unreached, 0, 0, 0});
    arrivals[0] = Arrival{0, *rep, 0, 0};
    Match matches[MatchRoom];
    uint32_t skipUntil = start;  // positions below this lie inside a match taken whole

    for (uint32_t i = start; i < end; i++) {
        const uint32_t nearV = data[i] == 0 ? 0 : finder.NearDistance(i);
        if (i < skipUntil) {
            finder.Enter(i);
            continue;
        }
        Arrival* here = &arrivals[size_t(i - start) * Slots];
        const uint32_t limit = end - i;
        const uint32_t from = i - start;
        const int count = finder.Find(i, matches, limit);
        const bool nearOk = data[i] == 0 || nearV != 0;

        // The repeat from each arrival's last offset.
        uint32_t repLengths[Slots];
        for (int s = 0; s < Slots; s++)
            repLengths[s] = here[s].cost != Unreached && here[s].rep
                                ? MatchLength(data + i, data + i - here[s].rep, limit)
                                : 0;

        // A long enough match is taken whole: the longest of the long match (from the
        // cheapest arrival) and the repeats, the cheapest way on a tie. (Not a far one: a
        // repeat of a long stretch from far back is dear, and a near copy of the same
        // bytes may start a position later.)
        const uint32_t longest = count && !finder.lastIsFar ? matches[count - 1].length : 0;
        uint32_t whole = longest;
        for (int s = 0; s < Slots; s++) whole = std::max(whole, repLengths[s]);
        if (whole >= NiceLength) {
            int slot = -1;  // the arrival to repeat from; -1 for the long match from slot 0
            uint32_t cost = Unreached;
            if (longest == whole) {
                const Match& m = matches[count - 1];
                cost = here[0].cost + Weight(LongOffsetCost(m.offset) + GammaBits(m.offset <= 127 ? whole - 2 : whole));
            }
            for (int s = 0; s < Slots; s++) {
                if (repLengths[s] == whole && here[s].cost + Weight(RepeatCost(whole)) < cost) {
                    cost = here[s].cost + Weight(RepeatCost(whole));
                    slot = s;
                }
            }
            const uint32_t offset = slot >= 0 ? here[slot].rep : matches[count - 1].offset;
            if (whole == limit && segmentEnd > end) {
                // It runs past the block: the block ends here, and the match is taken
                // as far as it goes.
                whole = limit + MatchLength(data + end, data + end - offset, segmentEnd - end);
                TakePath(arrivals, from, slot >= 0 ? slot : 0, tokens);
                tokens.push_back(Token{slot >= 0 ? TokenRepeat : TokenLong, whole, slot >= 0 ? 0 : offset});
                *rep = offset;
                for (uint32_t k = 1; k < whole; k++) finder.Enter(i + k);
                return i + whole;
            }
            Offer(here + size_t(whole) * Slots, cost, offset, from,
                  slot >= 0 ? Info(TokenRepeat, slot, 0) : Info(TokenLong, 0, 0));
            skipUntil = i + whole;
            continue;
        }

        // Short matches: an offset of 127 or less with 2 (and 3) equal bytes.
        uint32_t short2 = 0, short3 = 0;
        for (int k = 0; k < count && !short3; k++) {
            if (matches[k].offset > 127) continue;
            if (!short2) short2 = matches[k].offset;
            if (matches[k].length >= 3) short3 = matches[k].offset;
        }

        for (int s = 0; s < Slots && here[s].cost != Unreached; s++) {
            const Arrival a = here[s];
            if (nearOk)
                Offer(here + Slots, a.cost + Weight(7), a.rep, from, Info(TokenNear, s, nearV));
            else
                Offer(here + Slots, a.cost + LiteralWeight, a.rep, from, Info(TokenLiteral, s, 0));
            if (short2) Offer(here + 2 * Slots, a.cost + Weight(11), a.rep, from, Info(TokenShort, s, short2));
            if (short3) Offer(here + 3 * Slots, a.cost + Weight(11), a.rep, from, Info(TokenShort, s, short3));
            if (a.rep) {
                const uint32_t length = repLengths[s];
                for (uint32_t l = 2; l <= length; l = NextLength(l, length, 0))
                    Offer(here + size_t(l) * Slots, a.cost + Weight(RepeatCost(l)), a.rep, from, Info(TokenRepeat, s, 0));
            }
        }

        // Long matches set the last offset themselves, so only the cheapest arrival
        // needs to start them. Each length uses the first offset found to reach it.
        uint32_t covered = 1;
        for (int k = 0; k < count; k++) {
            const Match& m = matches[k];
            uint32_t first = covered + 1;
            if (first < MinLongLength(m.offset)) first = MinLongLength(m.offset);
            const uint32_t adjust = m.offset <= 127 ? 2 : 0;
            const uint32_t base = here[0].cost + Weight(LongOffsetCost(m.offset));
            for (uint32_t l = first; l <= m.length; l = NextLength(l, m.length, adjust))
                Offer(here + size_t(l) * Slots, base + GammaBits(l - adjust) * BitWeight, m.offset, from, Info(TokenLong, 0, 0));
            covered = m.length;
        }
    }

    // A block that the parse packs by less than 1/LiteralGainDenominator is written as
    // literals: a tag byte of eight literals depacks as eight bytes to copy, several
    // times faster than the few near bytes and matches it would hold (data that hardly
    // packs).
    if (uint64_t(arrivals[size_t(end - start) * Slots].cost) * LiteralGainDenominator >=
        literalCost * (LiteralGainDenominator - 1)) {
        tokens.push_back(Token{TokenLiteral, end - start, 0});
        *literal = true;
        return end;  // the last offset stays as it came
    }
    *rep = arrivals[size_t(end - start) * Slots].rep;
    TakePath(arrivals, end - start, 0, tokens);
    return end;
}

// One segment [start, end) of the input: its finder filled with the window before it,
// then its blocks in order, each starting from the last offset the block before ended
// with (none at the segment's start). No token crosses a block's end.
void ParseSegment(const uint8_t* data, uint32_t n, const FarTable* far, uint32_t start, uint32_t end,
                  std::vector<Token>& tokens)
{
    Finder finder(data, n, far);
    for (uint32_t i = start > Finder::Window ? start - Finder::Window : 0; i < start; i++) finder.Enter(i);
    std::vector<Arrival> arrivals((size_t(std::min(ParseBlock, end - start)) + 1) * Slots);
    uint32_t rep = 0;
    bool literal = true;  // (the first block has the quick look too)
    for (uint32_t block = start; block < end;)
        block = ParseOneBlock(data, finder, arrivals, block, std::min(end, block + ParseBlock), end, &rep, &literal,
                              tokens);
}

// The segments' parses, on as many threads as the process may use and there are
// segments; their tokens are written out in order as each is done.
void ParseAll(const uint8_t* data, uint32_t n, StreamWriter& writer, const PackProgress& progress)
{
    if (n == 0) return;
    FarTable far;
    if (n > Finder::Window) far.Fill(data, n);
    const FarTable* farTable = n > Finder::Window ? &far : nullptr;
    // As many threads as there are processors and segments; past four, only as many as
    // keep their tables (about ThreadBytes each) within half the input's size.
    const uint32_t segments = (n + SegmentSize - 1) / SegmentSize;
    const uint32_t affordable = std::max<uint32_t>(4, uint32_t(n / (2 * ThreadBytes)));
    const uint32_t threads = std::min({segments, std::max<uint32_t>(1, SysProcessorsAvailable()), affordable});

    std::vector<std::vector<Token>> parsed(segments);
    std::vector<char> done(segments, 0);
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<uint32_t> next{0};
    auto work = [&] {
        for (uint32_t k; (k = next.fetch_add(1)) < segments;) {
            std::vector<Token> tokens;
            ParseSegment(data, n, farTable, k * SegmentSize, std::min(n, (k + 1) * SegmentSize), tokens);
            std::lock_guard<std::mutex> lock(mutex);
            parsed[k] = std::move(tokens);
            done[k] = 1;
            finished.notify_all();
        }
    };
    // With helpers, the segments are theirs and this thread writes; alone, it parses
    // each segment as it comes to write it.
    std::vector<std::thread> helpers;
    for (uint32_t t = 0; threads > 1 && t < threads; t++) helpers.emplace_back(work);
    if (progress) progress(0);
    // A match that runs across a block's or a segment's end comes as two: a copy that
    // ends there, and a repeat (or, after a segment's end, a long match of the same
    // offset) that goes on. Each token is held back until the next is known, and two
    // copies from the same offset back, one after the other, are written as one.
    uint32_t reported = 0;
    uint32_t rep = 0;          // the last offset as the tokens written so far leave it
    Token held{TokenLiteral, 0, 0};
    uint32_t heldOffset = 0;   // the offset held copies from, 0 when it copies from none
    for (uint32_t k = 0; k < segments; k++) {
        std::vector<Token> tokens;
        if (helpers.empty()) {
            ParseSegment(data, n, farTable, k * SegmentSize, std::min(n, (k + 1) * SegmentSize), tokens);
        } else {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait(lock, [&] { return done[k] != 0; });
            tokens = std::move(parsed[k]);
        }
        for (const Token& t : tokens) {
            bool sameCopy = t.kind == TokenRepeat || (t.kind == TokenLong && t.offset == heldOffset);
            if (heldOffset && sameCopy && uint32_t(held.length) + t.length < (1u << 28)) {
                held.length += t.length;
                continue;
            }
            if (held.length) writer.Put(held);
            held = t;
            if (t.kind == TokenLong) rep = t.offset;
            heldOffset = t.kind == TokenLong || t.kind == TokenRepeat ? rep : 0;
        }
        uint32_t at = std::min(n, (k + 1) * SegmentSize);
        if (progress && (at - reported >= ProgressStep || at == n)) progress(reported = at);
    }
    if (held.length) writer.Put(held);
    for (std::thread& helper : helpers) helper.join();
}

// ---------------------------------------------------------------------------
// Greedy parse: the longest match at every position, the cheaper token on a tie, and
// a literal (or near byte) unless the match beats literals. For comparison.

void ParseGreedy(const uint8_t* data, uint32_t n, StreamWriter& writer, const PackProgress& progress)
{
    Finder finder(data, n, nullptr);
    Match matches[MatchRoom];
    uint32_t rep = 0;
    uint32_t i = 0;
    uint32_t reported = 0;
    while (i < n) {
        uint32_t near = finder.NearDistance(i);
        int count = finder.Find(i, matches, n - i);
        uint32_t repLength = rep ? MatchLength(data + i, data + i - rep, n - i) : 0;
        Token best = data[i] == 0 || near ? Token{TokenNear, 1, data[i] == 0 ? 0 : near} : Token{TokenLiteral, 1, 0};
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
            uint32_t lengthCode = m.offset <= 127 ? m.length - 2 : m.length;
            if (m.length >= MinLongLength(m.offset))
                consider(Token{TokenLong, m.length, m.offset}, LongOffsetCost(m.offset) + GammaBits(lengthCode));
            if (m.offset <= 127) consider(Token{TokenShort, m.length >= 3 ? 3u : 2u, m.offset}, 11);
        }
        if (best.kind == TokenLong) rep = best.offset;
        writer.Put(best);
        for (uint32_t k = 1; k < best.length; k++) finder.Enter(i + k);
        i += best.length;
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
    ParseAll(data, uint32_t(size), writer, progress);
    return writer.Finish();
}

std::vector<uint8_t> PackGreedy(const uint8_t* data, size_t size, const PackProgress& progress)
{
    CheckSize(size);
    StreamWriter writer(data, size);
    ParseGreedy(data, uint32_t(size), writer, progress);
    return writer.Finish();
}
