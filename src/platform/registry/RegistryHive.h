#pragma once
// The content of one hive: a tree of keys with typed values, and its file
// format. The format is our own and deterministic: the same tree always gives
// the same bytes (subkeys in folded-name order, values in creation order).
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/WinTypes.h"

namespace platform::registry {

// A-Z folded, the way key and value names compare.
std::u16string foldName(std::u16string_view name);

struct RegValue {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct RegNode {
    std::u16string name;
    std::vector<RegValue> values;
    std::map<std::u16string, std::unique_ptr<RegNode>> subkeys;  // by folded name

    RegNode* child(std::u16string_view childName) const;
    RegNode& addChild(std::u16string_view childName);
    RegValue* findValue(std::u16string_view valueName);
    const RegValue* findValue(std::u16string_view valueName) const;
    void setValue(std::u16string_view valueName, DWORD type, std::vector<BYTE> data);
    bool removeValue(std::u16string_view valueName);
    std::unique_ptr<RegNode> clone() const;
};

inline constexpr size_t kMaxKeyNameLength = 255;
inline constexpr size_t kMaxValueNameLength = 16383;
inline constexpr size_t kMaxKeyDepth = 512;

std::vector<BYTE> serializeHive(const RegNode& root);
// Makes the key `subKey` below the open key or root `key` where it is
// missing and gives it the values and subkeys of `content`, in one write.
LONG replaceKeyTree(HKEY key, const char16_t* subKey, std::unique_ptr<RegNode> content);
// Null when the bytes are not a well-formed hive.
std::unique_ptr<RegNode> parseHive(const std::vector<BYTE>& bytes);

}  // namespace platform::registry
