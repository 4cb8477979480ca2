// The DOS view of host names: plain names, aliases and name patterns.
#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace {

constexpr size_t kMaxDosName = 12;
constexpr size_t kAliasPrefix = 7;

// The ASCII bytes a plain name may hold, by byte.
constexpr std::array<bool, 128> kPlainAscii = [] {
    std::array<bool, 128> plain{};
    for (int c = '0'; c <= '9'; ++c) plain[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) plain[c] = plain[c - 'A' + 'a'] = true;
    for (char c : std::string_view("!#$%&'()-@^_`{}~.")) plain[static_cast<uint8_t>(c)] = true;
    return plain;
}();

bool PlainAscii(char c) {
    auto b = static_cast<uint8_t>(c);
    return b < 128 && kPlainAscii[b];
}

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t SequenceLength(uint8_t b) {
    if (b >= 0xF0) return 4;
    if (b >= 0xE0) return 3;
    if (b >= 0xC0) return 2;
    return 1;
}

// The CP437 byte of one non-ASCII UTF-8 character, or 0 when CP437 lacks it.
// The no-break space counts as missing: it is a blank.
uint8_t Cp437Letter(std::string_view utf8) {
    bool ok = false;
    std::string b = Utf8ToCp437(utf8, &ok);
    if (!ok || b.size() != 1) return 0;
    auto ch = static_cast<uint8_t>(b[0]);
    return ch >= 0x80 && ch != 0xFF ? ch : 0;
}

// Calls take(byte) for each character of a host name in CP437 (upper-cased
// when ASCII) and stops early when it returns false; -1 marks a character
// that no plain name may hold.
template <typename Take>
void EachCharacter(std::string_view host, Take take) {
    size_t i = 0;
    while (i < host.size()) {
        auto b = static_cast<uint8_t>(host[i]);
        if (b < 0x80) {
            char c = UpperChar(host[i++]);
            int ch = PlainAscii(c) ? static_cast<uint8_t>(c) : -1;
            if (!take(ch)) return;
            continue;
        }
        size_t len = std::min(SequenceLength(b), host.size() - i);
        uint8_t ch = Cp437Letter(host.substr(i, len));
        i += len;
        if (!take(ch ? int(ch) : -1)) return;
    }
}

uint16_t NameHash(std::string_view host) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : host) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

std::string AliasPrefix(std::string_view host) {
    std::string prefix;
    EachCharacter(host, [&](int ch) {
        if (ch >= 0 && ch != '.') prefix += static_cast<char>(ch);
        return prefix.size() < kAliasPrefix;
    });
    return prefix;
}

std::string AliasName(const std::string& prefix, uint16_t value) {
    static const char kHex[] = "0123456789ABCDEF";
    char name[kAliasPrefix + 5];
    size_t length = std::min(prefix.size(), kAliasPrefix);
    std::copy_n(prefix.begin(), length, name);
    name[length++] = '~';
    for (int shift = 12; shift >= 0; shift -= 4) name[length++] = kHex[(value >> shift) & 0xF];
    return std::string(name, length);
}

// A DOS name as two numbers that order as the name does: names are at
// most 12 bytes and hold no NUL, so zeros after the end sort first.
struct PackedName {
    uint64_t high = 0, low = 0;
    bool operator<(const PackedName& o) const { return high != o.high ? high < o.high : low < o.low; }
    bool operator==(const PackedName& o) const { return high == o.high && low == o.low; }
};

PackedName Pack(std::string_view name) {
    PackedName packed;
    for (size_t i = 0; i < 16; ++i) {
        uint64_t byte = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
        if (i < 8)
            packed.high = packed.high << 8 | byte;
        else
            packed.low = packed.low << 8 | byte;
    }
    return packed;
}

// The DOS names taken in one directory.  Each is at most 12 bytes, so the
// set is one open-addressed table of fixed slots: no allocation per name,
// and the table is kept from one directory to the next.
class TakenNames {
public:
    // Room for `count` names.
    void Reset(size_t count) {
        size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        // A huge directory's table is not kept for the small ones after it.
        if (slots_.capacity() > 4096 && slots_.capacity() > 4 * capacity) slots_ = std::vector<Slot>();
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    // False when the name is taken already.
    bool Insert(std::string_view name) {
        name = name.substr(0, kMaxDosName);
        for (size_t i = NameHash(name) & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.length == 0) {
                slot.length = static_cast<uint8_t>(name.size());
                std::copy(name.begin(), name.end(), slot.bytes);
                return true;
            }
            if (std::string_view(slot.bytes, slot.length) == name) return false;
        }
    }

private:
    struct Slot {
        uint8_t length = 0;  // 0: free (no name is empty)
        char bytes[kMaxDosName];
    };
    static size_t NameHash(std::string_view name) {
        uint64_t h = 1469598103934665603u;  // FNV-1a
        for (char c : name) {
            h ^= static_cast<uint8_t>(c);
            h *= 1099511628211u;
        }
        return static_cast<size_t>(h ^ (h >> 32));
    }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

// True when an upper-case DOS name ends as an alias does: "~" and four
// hex digits.
bool AliasForm(std::string_view dos) {
    if (dos.size() < 5 || dos[dos.size() - 5] != '~') return false;
    return std::all_of(dos.end() - 4, dos.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The host name upper-cased when it has the characters of a plain name.
bool PlainFormInto(std::string_view hostName, std::string& out) {
    if (hostName.empty() || hostName == "." || hostName == "..") return false;
    // Most names are short ASCII: checked in one pass, then upper-cased.
    bool ascii = true;
    for (size_t i = 0; i < hostName.size(); ++i) {
        auto b = static_cast<uint8_t>(hostName[i]);
        if (b >= 0x80) {
            ascii = false;
            break;
        }
        // Thirteen characters are too many, whatever follows.
        if (!kPlainAscii[b] || i == kMaxDosName) return false;
    }
    if (ascii) {
        if (hostName.size() > kMaxDosName) return false;
        out.assign(hostName);
        for (char& c : out) c = UpperChar(c);
        return true;
    }
    out.clear();
    bool plain = true;
    EachCharacter(hostName, [&](int ch) {
        if (ch < 0 || out.size() == kMaxDosName) {
            plain = false;
            return false;
        }
        out += static_cast<char>(ch);
        return true;
    });
    return plain;
}

// PlainDosName into out; false (out unspecified) when the name is not plain.
bool PlainDosNameInto(std::string_view hostName, std::string& out) {
    if (!PlainFormInto(hostName, out)) return false;
    // The alias form is kept for aliases: a real "screens~b213" must not
    // take the place of the alias SCREENS~B213 of another directory.
    return !AliasForm(out);
}

// Gives host name `host` an alias not in `taken`, probing the next hash
// value on a clash (and a shorter prefix once all values are used).  A
// host name of the alias form never keeps its own name this way either.
std::string UniqueAlias(std::string_view host, TakenNames& taken) {
    std::string own;
    if (!PlainFormInto(host, own)) own.clear();
    std::string prefix = AliasPrefix(host);
    uint16_t start = NameHash(host);
    for (;;) {
        uint16_t value = start;
        do {
            std::string alias = AliasName(prefix, value);
            if (alias != own && taken.Insert(alias)) return alias;
            ++value;
        } while (value != start);
        if (prefix.empty()) return AliasName("", start);  // 65536 aliases: cannot happen
        prefix.pop_back();
    }
}

bool Glob(std::string_view p, std::string_view n) {
    if (p.empty()) return n.empty();
    if (p[0] == '*') {
        for (size_t k = 0; k <= n.size(); ++k)
            if (Glob(p.substr(1), n.substr(k))) return true;
        return false;
    }
    if (p[0] == '?') {
        if (!n.empty() && n[0] != '.' && Glob(p.substr(1), n.substr(1))) return true;
        // As on DOS, a ? at the end of a name part may also match nothing.
        return (n.empty() || n[0] == '.') && Glob(p.substr(1), n);
    }
    return !n.empty() && p[0] == n[0] && Glob(p.substr(1), n.substr(1));
}

}  // namespace

std::optional<std::string> PlainDosName(std::string_view hostName) {
    std::string name;
    if (!PlainDosNameInto(hostName, name)) return std::nullopt;
    return name;
}

void NameEntries(std::vector<ListEntry>& entries, size_t first) {
    // Kept per thread: a scan names every directory it reads.
    thread_local std::vector<uint32_t> plain, toAlias;
    plain.clear();
    toAlias.clear();
    for (size_t i = first; i < entries.size(); ++i) {
        if (PlainDosNameInto(entries[i].hostName, entries[i].dosName)) {
            plain.push_back(static_cast<uint32_t>(i));
        } else {
            entries[i].dosName.clear();
            toAlias.push_back(static_cast<uint32_t>(i));
        }
    }
    // Names that upper-case alike are all aliased, so none wins by chance.
    thread_local std::vector<std::pair<PackedName, uint32_t>> byName;
    byName.clear();
    for (uint32_t i : plain) byName.emplace_back(Pack(entries[i].dosName), i);
    std::sort(byName.begin(), byName.end());
    const size_t clashesFrom = toAlias.size();
    for (size_t k = 0; k < byName.size();) {
        size_t end = k + 1;
        while (end < byName.size() && byName[k].first == byName[end].first) ++end;
        if (end - k > 1)
            for (size_t j = k; j < end; ++j) toAlias.push_back(byName[j].second);
        k = end;
    }
    if (toAlias.empty()) return;
    for (size_t k = clashesFrom; k < toAlias.size(); ++k) entries[toAlias[k]].dosName.clear();

    // A set, so that a directory of many thousand long names stays fast.
    thread_local TakenNames taken;
    taken.Reset(entries.size() - first);
    for (uint32_t i : plain)
        if (!entries[i].dosName.empty()) taken.Insert(entries[i].dosName);
    std::sort(toAlias.begin(), toAlias.end(),
              [&](uint32_t a, uint32_t b) { return entries[a].hostName < entries[b].hostName; });
    for (uint32_t i : toAlias) entries[i].dosName = UniqueAlias(entries[i].hostName, taken);
}

void SortByDosName(std::vector<ListEntry>& entries, size_t first) {
    const size_t count = entries.size() - first;
    if (count < 2) return;
    auto from = entries.begin() + static_cast<ptrdiff_t>(first);
    // Sorted by packed names, then each entry moved once.
    thread_local std::vector<std::pair<PackedName, uint32_t>> order;
    order.clear();
    for (size_t i = first; i < entries.size(); ++i) {
        if (entries[i].dosName.size() > kMaxDosName) {  // not a DOS name: cannot happen
            std::sort(from, entries.end(), [](const ListEntry& a, const ListEntry& b) { return a.dosName < b.dosName; });
            return;
        }
        order.emplace_back(Pack(entries[i].dosName), static_cast<uint32_t>(i));
    }
    std::sort(order.begin(), order.end());
    std::vector<ListEntry> sorted;
    sorted.reserve(entries.size());
    std::move(entries.begin(), from, std::back_inserter(sorted));
    for (const auto& [name, index] : order) sorted.push_back(std::move(entries[index]));
    entries.swap(sorted);
}

std::vector<std::string> MakeDosNames(const std::vector<std::string>& hostNames) {
    std::vector<ListEntry> entries(hostNames.size());
    for (size_t i = 0; i < hostNames.size(); ++i) entries[i].hostName = hostNames[i];
    NameEntries(entries, 0);
    std::vector<std::string> dos;
    dos.reserve(entries.size());
    for (ListEntry& e : entries) dos.push_back(std::move(e.dosName));
    return dos;
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    std::string p = UpperCase(pattern);
    std::string n = UpperCase(name);
    if (Glob(p, n)) return true;
    bool noDot = n.find('.') == std::string::npos;
    // "NAME.*" also finds NAME, and "NAME." finds only names without a dot.
    if (noDot && p.size() >= 2 && p.ends_with(".*") && Glob(std::string_view(p).substr(0, p.size() - 2), n))
        return true;
    if (noDot && p.size() >= 2 && p.back() == '.' && p != ".." &&
        Glob(std::string_view(p).substr(0, p.size() - 1), n))
        return true;
    return false;
}
