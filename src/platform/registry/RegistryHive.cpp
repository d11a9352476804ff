/*
 * Holds the in-memory key tree and its binary file format. RegNode keeps subkeys under their A-Z
 * folded names and values in a vector, so both lookups ignore ASCII case while stored names keep
 * their spelling. Writer appends little-endian 32-bit fields and length-prefixed UTF-16 or byte
 * strings. Reader consumes the same fields with bounds checks, and each of its methods returns
 * false rather than reading past the end. serializeHive writes an eight-byte magic header and then
 * the node tree depth-first; parseHive accepts only input that matches that layout exactly.
 */
#include "platform/registry/RegistryHive.h"

#include <algorithm>
#include <cstring>

namespace platform::registry {
namespace {

// Must match the first bytes of every file exactly; magic() compares all eight.
constexpr char kMagic[8] = {'B', 'R', 'V', 'H', 'I', 'V', 'E', '1'};

// Only ASCII a-z are folded; every other unit compares as it is.
char16_t foldChar(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

// Two names match only if they have the same length and their folded units are equal.
bool sameName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               return foldChar(x) == foldChar(y);
           });
}

class Writer {
public:
    // Writes least significant byte first: 1 becomes 01 00 00 00.
    void u32(DWORD v) {
        for (int i = 0; i < 4; ++i) out_.push_back(static_cast<BYTE>(v >> (8 * i)));
    }
    // The length counts UTF-16 units, not bytes: "Ab" is written as 02 00 00 00 41 00 62 00.
    void text(const std::u16string& s) {
        u32(static_cast<DWORD>(s.size()));
        for (char16_t c : s) out_.push_back(static_cast<BYTE>(c)), out_.push_back(static_cast<BYTE>(c >> 8));
    }
    void bytes(const std::vector<BYTE>& b) {
        u32(static_cast<DWORD>(b.size()));
        out_.insert(out_.end(), b.begin(), b.end());
    }
    // Each node is written as: name, value count, then name, type and data of each value, subkey
    // count, then each subkey's node. Subkeys follow the map's order of folded names, so equal
    // trees give equal bytes.
    void node(const RegNode& n) {
        text(n.name);
        u32(static_cast<DWORD>(n.values.size()));
        for (const RegValue& v : n.values) {
            text(v.name);
            u32(v.type);
            bytes(v.data);
        }
        u32(static_cast<DWORD>(n.subkeys.size()));
        for (const auto& [folded, child] : n.subkeys) node(*child);
    }
    std::vector<BYTE> out_;
};

class Reader {
public:
    explicit Reader(const std::vector<BYTE>& in) : in_(in) {}
    bool u32(DWORD& v) {
        // pos_ never passes the end, so this subtraction cannot wrap.
        if (in_.size() - pos_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<DWORD>(in_[pos_ + i]) << (8 * i);
        pos_ += 4;
        return true;
    }
    // maxLength caps the name, and the unit count is checked against the remaining bytes divided
    // by 2 before anything is allocated.
    bool text(std::u16string& s, size_t maxLength) {
        DWORD n = 0;
        if (!u32(n) || n > maxLength || (in_.size() - pos_) / 2 < n) return false;
        s.resize(n);
        for (DWORD i = 0; i < n; ++i, pos_ += 2) s[i] = static_cast<char16_t>(in_[pos_] | (in_[pos_ + 1] << 8));
        return true;
    }
    bool bytes(std::vector<BYTE>& b) {
        DWORD n = 0;
        if (!u32(n) || in_.size() - pos_ < n) return false;
        b.assign(in_.begin() + static_cast<long>(pos_), in_.begin() + static_cast<long>(pos_ + n));
        pos_ += n;
        return true;
    }
    // Counts are checked against what is left so that a damaged file cannot
    // make us reserve memory it does not describe.
    bool count(DWORD& n, size_t minEntrySize) { return u32(n) && n <= (in_.size() - pos_) / minEntrySize; }
    bool node(RegNode& n, size_t depth) {
        // The root, at depth 0, must have an empty name; deeper nodes allow up to
        // kMaxKeyNameLength units. Nesting deeper than kMaxKeyDepth is rejected.
        if (depth > kMaxKeyDepth || !text(n.name, depth == 0 ? 0 : kMaxKeyNameLength)) return false;
        // An empty subkey name could never be reached by splitPath, so it is refused.
        if (depth > 0 && n.name.empty()) return false;
        DWORD values = 0;
        // Each value needs at least 12 bytes (name length, type, data length), and so does each
        // subkey (name length, value count, subkey count). With 100 bytes left, at most 8 entries
        // can be listed.
        if (!count(values, 12)) return false;
        for (DWORD i = 0; i < values; ++i) {
            RegValue v;
            if (!text(v.name, kMaxValueNameLength) || !u32(v.type) || !bytes(v.data)) return false;
            // Value names that are equal after folding are refused, because findValue could reach
            // only the first of them.
            if (n.findValue(v.name)) return false;
            n.values.push_back(std::move(v));
        }
        DWORD subkeys = 0;
        if (!count(subkeys, 12)) return false;
        for (DWORD i = 0; i < subkeys; ++i) {
            auto child = std::make_unique<RegNode>();
            if (!node(*child, depth + 1)) return false;
            const std::u16string folded = foldName(child->name);
            // Subkeys whose names are equal after folding are refused, since they would share one
            // map slot.
            if (!n.subkeys.emplace(folded, std::move(child)).second) return false;
        }
        return true;
    }
    // Trailing bytes after the tree make parseHive fail.
    bool atEnd() const { return pos_ == in_.size(); }
    bool magic() {
        if (in_.size() < sizeof kMagic || std::memcmp(in_.data(), kMagic, sizeof kMagic) != 0) return false;
        pos_ = sizeof kMagic;
        return true;
    }

private:
    const std::vector<BYTE>& in_;
    size_t pos_ = 0;
};

}  // namespace

// Builds the map key used for subkeys, with the same folding that sameName uses.
std::u16string foldName(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded) c = foldChar(c);
    return folded;
}

// Const but returns a mutable child, because the children are reached through owning pointers.
RegNode* RegNode::child(std::u16string_view childName) const {
    const auto it = subkeys.find(foldName(childName));
    return it == subkeys.end() ? nullptr : it->second.get();
}

// An existing child is returned as it is, keeping its original spelling; only a missing one is
// created under childName.
RegNode& RegNode::addChild(std::u16string_view childName) {
    auto& slot = subkeys[foldName(childName)];
    if (!slot) {
        slot = std::make_unique<RegNode>();
        slot->name = std::u16string(childName);
    }
    return *slot;
}

// Linear scan of the values in creation order, comparing names with A-Z folding.
RegValue* RegNode::findValue(std::u16string_view valueName) {
    for (RegValue& v : values)
        if (sameName(v.name, valueName)) return &v;
    return nullptr;
}

const RegValue* RegNode::findValue(std::u16string_view valueName) const {
    return const_cast<RegNode*>(this)->findValue(valueName);
}

// Replacing a value keeps its position and stored name, so enumeration order does not change.
void RegNode::setValue(std::u16string_view valueName, DWORD type, std::vector<BYTE> data) {
    if (RegValue* v = findValue(valueName)) {
        v->type = type;
        v->data = std::move(data);
        return;
    }
    values.push_back(RegValue{std::u16string(valueName), type, std::move(data)});
}

bool RegNode::removeValue(std::u16string_view valueName) {
    const auto it = std::find_if(values.begin(), values.end(), [&](const RegValue& v) {
        return sameName(v.name, valueName);
    });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

// Deep copy: every subkey is cloned recursively under the same folded key.
std::unique_ptr<RegNode> RegNode::clone() const {
    auto copy = std::make_unique<RegNode>();
    copy->name = name;
    copy->values = values;
    for (const auto& [folded, c] : subkeys) copy->subkeys.emplace(folded, c->clone());
    return copy;
}

std::vector<BYTE> serializeHive(const RegNode& root) {
    Writer w;
    w.out_.assign(std::begin(kMagic), std::end(kMagic));
    // The top of a saved subtree carries no name, so a subtree saves the same
    // wherever it hangs.
    w.text(u"");
    // The rest of the root is written the same way Writer::node writes any node.
    w.u32(static_cast<DWORD>(root.values.size()));
    for (const RegValue& v : root.values) {
        w.text(v.name);
        w.u32(v.type);
        w.bytes(v.data);
    }
    w.u32(static_cast<DWORD>(root.subkeys.size()));
    for (const auto& [folded, child] : root.subkeys) w.node(*child);
    return std::move(w.out_);
}

std::unique_ptr<RegNode> parseHive(const std::vector<BYTE>& bytes) {
    Reader r(bytes);
    auto root = std::make_unique<RegNode>();
    // Missing magic, a bad tree or trailing bytes each give null; no partly parsed tree is
    // returned.
    if (!r.magic() || !r.node(*root, 0) || !r.atEnd()) return nullptr;
    return root;
}

}  // namespace platform::registry
