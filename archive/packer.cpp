// packer.cpp: packed streams (optimal and greedy parse) and PAK archives.
//
// Token costs in bits, tag bits included (a tag byte is 8 control bits):
//   literal 1 + 8                      near byte 3 + 4
//   short match / end 3 + 8            repeat 2 + 2 + Gamma(L)
//   long match 2 + Gamma(3 + (offset >> 8)) + 8 + Gamma(offset <= 127 ? length - 2 : length)
// where Gamma(v) = 2 * floor(log2(v)). Tag bytes are placed exactly where the depacker
// fetches them, so the stream's length is the sum of these costs rounded up to bytes.
#include "archive/packer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "archive/depack.h"

namespace {

constexpr uint32_t NiceLength = 256;   // a match this long is taken without a search inside it
constexpr uint32_t MaxChain = 128;     // candidates looked at per position
constexpr int HashBits = 18;
constexpr int Slots = 4;               // arrivals (repeat-offset states) kept per position
constexpr size_t OptimalLimit = size_t(1) << 28;  // costs stay inside 32 bits below this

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
struct MatchFinder {
    const uint8_t* data;
    uint32_t size;
    std::vector<int32_t> head3;
    std::vector<int32_t> prev;
    std::vector<int32_t> head2;

    MatchFinder(const uint8_t* bytes, uint32_t n)
        : data(bytes), size(n), head3(size_t(1) << HashBits, -1), prev(n, -1), head2(65536, -1)
    {
    }

    uint32_t Hash3(uint32_t i) const
    {
        uint32_t key = uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16;
        return (key * 2654435761u) >> (32 - HashBits);
    }

    void Insert(uint32_t i)
    {
        if (i + 1 < size) head2[data[i] | data[i + 1] << 8] = int32_t(i);
        if (i + 2 < size) {
            uint32_t h = Hash3(i);
            prev[i] = head3[h];
            head3[h] = int32_t(i);
        }
    }

    // Before Insert(i). Returns the number of matches written to out (room for 64).
    int Find(uint32_t i, Match* out) const
    {
        if (i + 1 >= size) return 0;
        uint32_t limit = size - i;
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
        j = head3[Hash3(i)];
        for (uint32_t chain = 0; j >= 0 && chain < MaxChain; chain++, j = prev[size_t(j)]) {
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

// Control bits go into tag bytes that are reserved in the output the moment their
// first bit is written: exactly where the depacker fetches them.
struct BitWriter {
    std::vector<uint8_t>& out;
    size_t tagPosition = 0;
    int bitsLeft = 0;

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
};

std::vector<uint8_t> Emit(const uint8_t* data, const std::vector<Token>& tokens)
{
    std::vector<uint8_t> out;
    BitWriter w{out};
    uint32_t position = 0;
    for (const Token& t : tokens) {
        switch (t.kind) {
        case TokenLiteral:
            w.Bit(0);
            w.Byte(data[position]);
            break;
        case TokenNear:
            w.Bit(1), w.Bit(1), w.Bit(1);
            for (int k = 3; k >= 0; k--) w.Bit((t.offset >> k) & 1);
            break;
        case TokenShort:
            w.Bit(1), w.Bit(1), w.Bit(0);
            w.Byte(t.offset << 1 | (t.length - 2));
            break;
        case TokenLong:
            w.Bit(1), w.Bit(0);
            w.Number(3 + (t.offset >> 8));
            w.Byte(t.offset & 0xFF);
            w.Number(t.offset <= 127 ? t.length - 2 : t.length);
            break;
        case TokenRepeat:
            w.Bit(1), w.Bit(0);
            w.Number(2);
            w.Number(t.length);
            break;
        }
        position += t.length;
    }
    w.Bit(1), w.Bit(1), w.Bit(0);
    w.Byte(0);
    return out;
}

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

std::vector<Token> ParseOptimal(const uint8_t* data, uint32_t n)
{
    std::vector<Arrival> arrivals((size_t(n) + 1) * Slots, Arrival{Unreached, 0, 0, 0});
    arrivals[0] = Arrival{0, 0, 0, 0};
    MatchFinder finder(data, n);
    Match matches[64];
    uint32_t skipUntil = 0;  // positions below this lie inside a match taken whole

    for (uint32_t i = 0; i < n; i++) {
        Arrival* here = &arrivals[size_t(i) * Slots];
        if (i < skipUntil || here[0].cost == Unreached) {
            finder.Insert(i);
            continue;
        }
        int count = finder.Find(i, matches);
        uint32_t near = finder.NearDistance(i);
        bool nearOk = data[i] == 0 || near != 0;
        uint32_t nearV = data[i] == 0 ? 0 : near;
        uint32_t limit = n - i;

        // A long enough match (or repeat) is taken whole from the cheapest arrival.
        uint32_t longest = count ? matches[count - 1].length : 0;
        uint32_t repLength = here[0].rep ? MatchLength(data + i, data + i - here[0].rep, limit) : 0;
        if (longest >= NiceLength || repLength >= NiceLength) {
            if (repLength >= longest) {
                Offer(here + size_t(repLength) * Slots, here[0].cost + RepeatCost(repLength), here[0].rep, i,
                      Info(TokenRepeat, 0, 0));
                skipUntil = i + repLength;
            } else {
                const Match& m = matches[count - 1];
                Offer(here + size_t(m.length) * Slots, here[0].cost + LongCost(m.offset, m.length), m.offset, i,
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
                Offer(here + Slots, a.cost + 7, a.rep, i, Info(TokenNear, s, nearV));
            else
                Offer(here + Slots, a.cost + 9, a.rep, i, Info(TokenLiteral, s, 0));
            if (short2) Offer(here + 2 * Slots, a.cost + 11, a.rep, i, Info(TokenShort, s, short2));
            if (short3) Offer(here + 3 * Slots, a.cost + 11, a.rep, i, Info(TokenShort, s, short3));
            if (a.rep) {
                uint32_t length = s == 0 ? repLength : MatchLength(data + i, data + i - a.rep, limit);
                uint32_t last = length < NiceLength ? length : NiceLength;
                for (uint32_t l = 2; l <= last; l++)
                    Offer(here + size_t(l) * Slots, a.cost + RepeatCost(l), a.rep, i, Info(TokenRepeat, s, 0));
                if (length > last)
                    Offer(here + size_t(length) * Slots, a.cost + RepeatCost(length), a.rep, i,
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
                Offer(here + size_t(l) * Slots, here[0].cost + LongCost(m.offset, l), m.offset, i,
                      Info(TokenLong, 0, 0));
            covered = m.length;
        }
        finder.Insert(i);
    }

    std::vector<Token> tokens;
    uint32_t position = n;
    int slot = 0;
    while (position > 0) {
        const Arrival& a = arrivals[size_t(position) * Slots + size_t(slot)];
        TokenKind kind = TokenKind(a.info & 15);
        uint32_t length = position - a.from;
        uint32_t offset = kind == TokenLong ? a.rep : a.info >> 8;
        tokens.push_back(Token{kind, length, offset});
        slot = int((a.info >> 4) & 15);
        position = a.from;
    }
    return std::vector<Token>(tokens.rbegin(), tokens.rend());
}

// ---------------------------------------------------------------------------
// Greedy parse: the longest match at every position, the cheaper token on a tie, and
// a literal (or near byte) unless the match beats literals.

std::vector<Token> ParseGreedy(const uint8_t* data, uint32_t n)
{
    std::vector<Token> tokens;
    MatchFinder finder(data, n);
    Match matches[64];
    uint32_t rep = 0;
    uint32_t i = 0;
    while (i < n) {
        int count = finder.Find(i, matches);
        uint32_t repLength = rep ? MatchLength(data + i, data + i - rep, n - i) : 0;
        Token best{TokenLiteral, 1, 0};
        uint32_t bestCost = 9;
        uint32_t near = finder.NearDistance(i);
        if (data[i] == 0 || near) {
            best = Token{TokenNear, 1, data[i] == 0 ? 0 : near};
            bestCost = 7;
        }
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
            if (m.length >= MinLongLength(m.offset)) consider(Token{TokenLong, m.length, m.offset}, LongCost(m.offset, m.length));
            if (m.offset <= 127) consider(Token{TokenShort, m.length >= 3 ? 3u : 2u, m.offset}, 11);
        }
        if (best.kind == TokenLong) rep = best.offset;
        tokens.push_back(best);
        for (uint32_t k = 0; k < best.length; k++) finder.Insert(i + k);
        i += best.length;
    }
    return tokens;
}

void CheckSize(size_t size)
{
    if (size > 0xFFFFFFFFu) throw std::length_error("packer: input of 4 GB or more");
}

}  // namespace

std::vector<uint8_t> Pack(const uint8_t* data, size_t size)
{
    CheckSize(size);
    if (size >= OptimalLimit) return Emit(data, ParseGreedy(data, uint32_t(size)));
    return Emit(data, ParseOptimal(data, uint32_t(size)));
}

std::vector<uint8_t> PackGreedy(const uint8_t* data, size_t size)
{
    CheckSize(size);
    return Emit(data, ParseGreedy(data, uint32_t(size)));
}

static void PutLe32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(value >> (8 * k)));
}

bool WritePakFile(const char* path, const std::vector<PakInput>& entries, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (entries.size() > 1024) return fail("more than 1024 entries");
    for (const PakInput& entry : entries) {
        if (entry.name.empty()) return fail("an entry has an empty name");
        if (entry.name.size() > 12) return fail("entry name longer than 12 characters: " + entry.name);
        if (entry.name.find('\0') != std::string::npos) return fail("entry name holds a zero byte");
        if (entry.data.size() > 0xFFFFFFFFu) return fail("entry of 4 GB or more: " + entry.name);
    }

    std::vector<uint8_t> image;
    std::vector<uint64_t> starts;
    std::vector<uint32_t> packedSizes;
    for (const PakInput& entry : entries) {
        std::vector<uint8_t> packed = Pack(entry.data.data(), entry.data.size());
        // The archive is the one copy of the data: check every stream before it goes out.
        std::vector<uint8_t> check(entry.data.size());
        const char* why = nullptr;
        if (!DepackChecked(packed.data(), uint32_t(packed.size()), check.data(), uint32_t(check.size()), &why) ||
            check != entry.data)
            return fail("packer self-check failed on " + entry.name + (why ? std::string(": ") + why : ""));
        starts.push_back(image.size());
        packedSizes.push_back(uint32_t(packed.size()));
        image.insert(image.end(), packed.begin(), packed.end());
        if (image.size() > 0xFFFFFFFFu) return fail("archive would reach 4 GB");
    }
    uint64_t directoryStart = image.size();
    for (size_t k = 0; k < entries.size(); k++) {
        char name[13] = {};
        memcpy(name, entries[k].name.data(), entries[k].name.size());
        image.insert(image.end(), name, name + 13);
        PutLe32(image, uint32_t(directoryStart - starts[k]));
        PutLe32(image, packedSizes[k]);
        PutLe32(image, uint32_t(entries[k].data.size()));
    }
    image.push_back(uint8_t(entries.size()));
    image.push_back(uint8_t(entries.size() >> 8));
    for (const char* s = "qoxlib"; *s; s++) image.push_back(uint8_t(*s));

    FILE* file = fopen(path, "wb");
    if (!file) return fail(std::string("cannot create ") + path);
    bool written = fwrite(image.data(), 1, image.size(), file) == image.size();
    if (fclose(file) != 0) written = false;
    if (!written) {
        remove(path);
        return fail(std::string("cannot write ") + path);
    }
    return true;
}
