// Registry editor files ("Windows Registry Editor Version 5.00"), written and
// read in-process.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryHive.h"
#include "platform/text/Utf.h"

namespace platform::registry {
namespace {

// parseRegText requires the first non-empty logical line to equal this exactly. exportRegFile
// writes it followed by one blank line.
constexpr char16_t kHeader[] = u"Windows Registry Editor Version 5.00";

struct RootName {
    const char16_t* name;
    HKEY key;
};
// splitRoot compares the first part of a path, after foldName, against these names.
const RootName kRoots[] = {{u"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                           {u"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                           {u"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                           {u"HKEY_USERS", HKEY_USERS}};

// For example, "HKEY_CURRENT_USER\Software\X" gives HKEY_CURRENT_USER and rest "Software\X".
// "HKEY_USERS" alone gives an empty rest. An unknown first part gives false, and root and rest are
// left as they were.
bool splitRoot(std::u16string_view path, HKEY& root, std::u16string& rest) {
    const size_t slash = path.find(u'\\');
    const std::u16string_view first = path.substr(0, slash);
    for (const RootName& r : kRoots) {
        if (foldName(first) == r.name) {
            root = r.key;
            rest = slash == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(slash + 1));
            return true;
        }
    }
    return false;
}

// ---- export ---------------------------------------------------------------

std::u16string quoted(std::u16string_view text) {
    // A backslash or a quote gets a backslash in front, so a"b becomes "a\"b". readQuoted undoes
    // this.
    std::u16string out = u"\"";
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    return out + u"\"";
}

// Bytes are read as little-endian pairs, so {0x41, 0x00} gives u"A". An odd trailing byte is
// dropped.
std::u16string unitsOf(const std::vector<BYTE>& data) {
    std::u16string text;
    for (size_t i = 0; i + 1 < data.size(); i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    return text;
}

// A string the quoted form gives back byte for byte: one terminator at the
// end, none inside, and no line breaks. Others are written as hex(1).
bool isPlainString(const std::vector<BYTE>& data) {
    if (data.size() < 2 || data.size() % 2 != 0 || data[data.size() - 1] != 0 || data[data.size() - 2] != 0)
        return false;
    const std::u16string text = unitsOf(data);
    // The search string holds three units, NUL included. For units a, b, 0 the first match is at
    // 2, which is size-1, so the string is plain. For a, 0, b, 0 the match is at 1, so the value
    // goes out as hex(1).
    return text.find_first_of(std::u16string(u"\r\n\0", 3)) == text.size() - 1;
}

std::u16string valueLine(const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
    // The unnamed default value is written as @.
    std::u16string line = (name.empty() ? u"@" : quoted(name)) + u"=";
    if (type == REG_SZ && isPlainString(data)) {
        const std::u16string text = unitsOf(data);
        // The terminator is left out here. parseValue adds it back on import.
        return line + quoted(std::u16string_view(text).substr(0, text.size() - 1));
    }
    if (type == REG_DWORD && data.size() == 4) {
        // The bytes are read little-endian. For example, 01 00 00 00 gives dword:00000001, always
        // eight lowercase digits, which readHexNumber reads back.
        const DWORD v = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<DWORD>(data[3]) << 24);
        return line + platform::format(u"dword:%08x", v);
    }
    // A REG_DWORD of the wrong size and a REG_SZ that is not plain also land here, as hex(type).
    line += type == REG_BINARY ? std::u16string(u"hex:") : platform::format(u"hex(%x):", type);
    // column tracks the width of the current physical line. Once it passes 76 after a comma, a
    // backslash, CRLF and a two-space indent continue the list, and column restarts at 2 for that
    // indent. logicalLines joins these lines again because the line holds "=hex". No comma follows
    // the last byte.
    size_t column = line.size();
    for (size_t i = 0; i < data.size(); ++i) {
        line += platform::format(u"%02x", data[i]);
        column += 2;
        if (i + 1 == data.size()) break;
        line += u',';
        if (++column > 76) {
            line += u"\\\r\n  ";
            column = 2;
        }
    }
    return line;
}

// Writes "[path]", every value, a blank line, then each subkey depth-first, with its path extended
// by "\name". The first error is returned at once; exportRegFile then writes nothing.
LONG exportKey(HKEY key, const std::u16string& path, std::u16string& out) {
    out += u"[" + path + u"]\r\n";
    std::vector<char16_t> name(kMaxValueNameLength + 1);
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size()), type = 0, size = 0;
        // This first call only learns the data size. The second call fetches the data into a
        // buffer of that size.
        LONG r = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, nullptr, &size);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) return r;
        std::vector<BYTE> data(size);
        // The first call wrote the name length into nameSize, so it must be the full buffer again.
        nameSize = static_cast<DWORD>(name.size());
        r = RegEnumValueW(key, index, name.data(), &nameSize, nullptr, &type, data.data(), &size);
        if (r != ERROR_SUCCESS) return r;
        // The second call may report fewer bytes than the first.
        data.resize(size);
        out += valueLine(std::u16string(name.data(), nameSize), type, data) + u"\r\n";
    }
    out += u"\r\n";
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = static_cast<DWORD>(name.size());
        LONG r = RegEnumKeyExW(key, index, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r != ERROR_SUCCESS) return r;
        const std::u16string childName(name.data(), nameSize);
        HKEY child = nullptr;
        if ((r = RegOpenKeyExW(key, childName.c_str(), 0, KEY_READ, &child)) != ERROR_SUCCESS) return r;
        r = exportKey(child, path + u"\\" + childName, out);
        // The child is closed before its result is checked, so an error does not leave it open.
        RegCloseKey(child);
        if (r != ERROR_SUCCESS) return r;
    }
    return ERROR_SUCCESS;
}

// Writes UTF-16LE with an FF FE byte-order mark. O_NOFOLLOW makes open fail when the last path
// component is a symlink. A new file gets mode 0600.
LONG writeFile(const CString& file, const std::u16string& text) {
    std::vector<BYTE> bytes = {0xFF, 0xFE};
    for (char16_t c : text) bytes.push_back(static_cast<BYTE>(c)), bytes.push_back(static_cast<BYTE>(c >> 8));
    const std::string path = file.toUtf8();
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return static_cast<LONG>(win32ErrorFromErrno(errno));
    LONG result = ERROR_SUCCESS;
    // Partial writes go on from where they stopped, and EINTR is retried.
    for (size_t done = 0; done < bytes.size() && result == ERROR_SUCCESS;) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR) result = static_cast<LONG>(win32ErrorFromErrno(errno));
        if (n > 0) done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 && result == ERROR_SUCCESS) result = static_cast<LONG>(win32ErrorFromErrno(errno));
    // On any error, close included, the path is unlinked. This also removes a file that existed
    // before, which O_TRUNC had already emptied.
    if (result != ERROR_SUCCESS) unlink(path.c_str());
    return result;
}

// ---- import ---------------------------------------------------------------

struct KeyOp {
    // root and subKey come from splitRoot. remove is set for a "[-...]" line.
    HKEY root;
    std::u16string subKey;
    bool remove;
};
struct ValueOp {
    std::u16string name;
    std::optional<DWORD> type;  // none: delete the value
    std::vector<BYTE> data;
};
using Op = std::variant<KeyOp, ValueOp>;

// Appends the whole file to bytes in 64 KiB reads, retrying EINTR. On failure, error holds the
// mapped errno.
bool readFile(const CString& file, std::vector<BYTE>& bytes, LONG& error) {
    const int fd = open(file.toUtf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = static_cast<LONG>(win32ErrorFromErrno(errno));
        return false;
    }
    BYTE buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = static_cast<LONG>(win32ErrorFromErrno(errno));
            close(fd);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    close(fd);
    return true;
}

std::u16string decodeText(const std::vector<BYTE>& bytes) {
    // An FF FE mark means UTF-16LE. Anything else is taken as UTF-8, after dropping an EF BB BF
    // mark if present.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return unitsOf(std::vector<BYTE>(bytes.begin() + 2, bytes.end()));
    size_t skip = (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ? 3 : 0;
    return utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip));
}

// Physical lines joined where a line ends in "\" (continued hex lists).
std::vector<std::u16string> logicalLines(const std::u16string& text) {
    std::vector<std::u16string> lines;
    std::u16string current;
    bool continuing = false;
    size_t start = 0;
    // The loop runs while start <= size, so text ending in "\n" yields a final empty line.
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) end = text.size();
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // A continued line loses its leading spaces and tabs, which is the indent valueLine
        // writes.
        if (continuing) line.erase(0, line.find_first_not_of(u" \t") == std::u16string::npos
                                          ? line.size()
                                          : line.find_first_not_of(u" \t"));
        current += line;
        continuing = !current.empty() && current.back() == u'\\' && current.find(u"=hex") != std::u16string::npos;
        if (continuing) {
            current.pop_back();
        } else {
            lines.push_back(std::move(current));
            current.clear();
        }
        start = end + 1;
    }
    // A file that ends inside a continuation still yields that line.
    if (continuing) lines.push_back(std::move(current));
    return lines;
}

// A quoted text at `pos`; `pos` moves past the closing quote.
bool readQuoted(const std::u16string& line, size_t& pos, std::u16string& text) {
    if (pos >= line.size() || line[pos] != u'"') return false;
    text.clear();
    for (++pos; pos < line.size(); ++pos) {
        char16_t c = line[pos];
        if (c == u'"') {
            ++pos;
            return true;
        }
        if (c == u'\\') {
            if (++pos >= line.size()) return false;
            c = line[pos];
        }
        text += c;
    }
    return false;
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool readHexNumber(std::u16string_view text, DWORD& value) {
    // At most eight digits, so the value always fits a DWORD. "dword:" with no digits fails.
    if (text.empty() || text.size() > 8) return false;
    value = 0;
    for (char16_t c : text) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        value = value << 4 | static_cast<DWORD>(d);
    }
    return true;
}

// Takes comma-separated pairs of hex digits, with spaces around them. Trailing spaces and tabs are
// trimmed, and an empty list gives no bytes. For example, " 0a, ff" gives {0x0a, 0xff}. "1" fails,
// and so does "123", at the comma check.
bool readHexBytes(std::u16string_view text, std::vector<BYTE>& bytes) {
    bytes.clear();
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
    if (text.empty()) return true;
    for (size_t pos = 0;;) {
        while (pos < text.size() && text[pos] == u' ') ++pos;
        if (pos + 2 > text.size() || hexDigit(text[pos]) < 0 || hexDigit(text[pos + 1]) < 0) return false;
        bytes.push_back(static_cast<BYTE>(hexDigit(text[pos]) << 4 | hexDigit(text[pos + 1])));
        pos += 2;
        while (pos < text.size() && text[pos] == u' ') ++pos;
        if (pos == text.size()) return true;
        if (text[pos++] != u',') return false;
    }
}

bool parseValue(const std::u16string& line, ValueOp& op) {
    size_t pos = 0;
    // line is never empty here, because parseRegText skips empty lines.
    if (line[0] == u'@') {
        op.name.clear();
        pos = 1;
    } else if (!readQuoted(line, pos, op.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != u'=') return false;
    const std::u16string_view data = std::u16string_view(line).substr(pos + 1);
    // "=-" deletes the value: type stays empty, which applyOps turns into RegDeleteValueW.
    if (data == u"-") return true;
    if (!data.empty() && data[0] == u'"') {
        std::u16string text;
        size_t at = pos + 1;
        // The quoted string must end the line. Any trailing text fails.
        if (!readQuoted(line, at, text) || at != line.size()) return false;
        op.type = REG_SZ;
        // The text is stored as UTF-16LE plus a two-byte terminator, the form valueLine strips
        // again on export.
        for (char16_t c : text) op.data.push_back(static_cast<BYTE>(c)), op.data.push_back(static_cast<BYTE>(c >> 8));
        op.data.push_back(0), op.data.push_back(0);
        return true;
    }
    if (data.starts_with(u"dword:")) {
        DWORD v = 0;
        if (!readHexNumber(data.substr(6), v)) return false;
        op.type = REG_DWORD;
        for (int i = 0; i < 4; ++i) op.data.push_back(static_cast<BYTE>(v >> (8 * i)));
        return true;
    }
    if (data.starts_with(u"hex:")) {
        op.type = REG_BINARY;
        return readHexBytes(data.substr(4), op.data);
    }
    if (data.starts_with(u"hex(")) {
        const size_t close = data.find(u"):");
        DWORD type = 0;
        // For example, "hex(7):..." gives type 7. "hex():" fails, since readHexNumber rejects an
        // empty number.
        if (close == std::u16string_view::npos || !readHexNumber(data.substr(4, close - 4), type)) return false;
        op.type = type;
        return readHexBytes(data.substr(close + 2), op.data);
    }
    return false;
}

// The whole file is parsed before anything is applied, so one bad line leaves the registry
// unchanged. After the header, blank lines and ";" comments are skipped. Value lines are valid
// only after a key line that does not remove.
bool parseRegText(const std::u16string& text, std::vector<Op>& ops) {
    const std::vector<std::u16string> lines = logicalLines(text);
    size_t i = 0;
    while (i < lines.size() && lines[i].empty()) ++i;
    if (i == lines.size() || lines[i] != kHeader) return false;
    bool inKey = false;
    for (++i; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        if (line.empty() || line[0] == u';') continue;
        if (line[0] == u'[') {
            if (line.back() != u']') return false;
            // For example, "[-HKEY_USERS\X]" is read from index 2 with length size-3, giving
            // "HKEY_USERS\X". "[]" and "[-]" fail in splitRoot because the path is empty.
            const bool remove = line.size() > 2 && line[1] == u'-';
            KeyOp op{nullptr, {}, remove};
            if (!splitRoot(std::u16string_view(line).substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2)), op.root,
                           op.subKey))
                return false;
            // After a removal, a value line fails until the next key line.
            inKey = !remove;
            ops.emplace_back(std::move(op));
            continue;
        }
        ValueOp op;
        if (!inKey || !parseValue(line, op)) return false;
        ops.emplace_back(std::move(op));
    }
    return true;
}

// Each key line closes the previous key. A removal of a missing key is not an error. A failed
// create returns at once, with earlier lines already applied. Failed value writes are recorded and
// the loop goes on, so the last such error is returned. Deleting a missing value counts as
// success.
LONG applyOps(const std::vector<Op>& ops) {
    HKEY current = nullptr;
    LONG result = ERROR_SUCCESS;
    for (const Op& op : ops) {
        if (const auto* key = std::get_if<KeyOp>(&op)) {
            if (current) RegCloseKey(current), current = nullptr;
            if (key->remove) {
                const LONG r = RegDeleteTreeW(key->root, key->subKey.c_str());
                if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) result = r;
            } else if (const LONG r = RegCreateKeyExW(key->root, key->subKey.c_str(), 0, nullptr,
                                                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &current,
                                                      nullptr);
                       r != ERROR_SUCCESS) {
                return r;
            }
            continue;
        }
        const auto& value = std::get<ValueOp>(op);
        const LONG r = value.type ? RegSetValueExW(current, value.name.c_str(), 0, *value.type, value.data.data(),
                                                   static_cast<DWORD>(value.data.size()))
                                  : RegDeleteValueW(current, value.name.c_str());
        if (r != ERROR_SUCCESS && !(r == ERROR_FILE_NOT_FOUND && !value.type)) result = r;
    }
    if (current) RegCloseKey(current);
    return result;
}

// The parts of `subKey` below `base` (both folded); false when it is not
// `base` or below it, or has an empty part.
bool partsBelow(const std::u16string& subKey, const std::u16string& base, std::vector<std::u16string>& parts) {
    const std::u16string folded = foldName(subKey);
    if (folded != base && !folded.starts_with(base + u"\\")) return false;
    parts.clear();
    if (folded == base) return true;
    std::u16string_view rest = std::u16string_view(subKey).substr(base.size() + 1);
    for (size_t slash;; rest.remove_prefix(slash + 1)) {
        slash = rest.find(u'\\');
        const std::u16string_view part = rest.substr(0, slash);
        if (part.empty() || part.size() > kMaxKeyNameLength) return false;
        parts.emplace_back(part);
        if (slash == std::u16string_view::npos) return true;
    }
}

// What the lines build below the key `root`\`subKey`, on an empty key.
bool buildTree(const std::vector<Op>& ops, HKEY root, const std::u16string& subKey, RegNode& tree) {
    const std::u16string base = foldName(subKey);
    std::vector<std::u16string> parts;
    RegNode* current = nullptr;
    for (const Op& op : ops) {
        if (const auto* key = std::get_if<KeyOp>(&op)) {
            if (key->root != root || !partsBelow(key->subKey, base, parts)) return false;
            current = &tree;
            if (key->remove) {
                // Removing the base key itself empties the tree but keeps the node.
                if (parts.empty()) {
                    tree.values.clear();
                    tree.subkeys.clear();
                    continue;
                }
                RegNode* parent = &tree;
                // The walk ends when child gives null. Then nothing is erased, and a missing key
                // is not an error.
                for (size_t i = 0; parent && i + 1 < parts.size(); ++i) parent = parent->child(parts[i]);
                if (parent) parent->subkeys.erase(foldName(parts.back()));
                continue;
            }
            // addChild creates any missing key along the path, as RegCreateKeyExW would.
            for (const auto& part : parts) current = &current->addChild(part);
            continue;
        }
        const auto& value = std::get<ValueOp>(op);
        if (value.type)
            current->setValue(value.name, *value.type, value.data);
        else
            current->removeValue(value.name);
    }
    return true;
}

}  // namespace

// The whole text is built in memory before the file is opened, so a read error leaves the file
// untouched. The key path appears in the file exactly as given.
LONG exportRegFile(const CString& file, const CString& keyPath) {
    HKEY root = nullptr;
    std::u16string subKey;
    if (!splitRoot(keyPath.view(), root, subKey)) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    if (const LONG r = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_READ, &key); r != ERROR_SUCCESS) return r;
    std::u16string text = std::u16string(kHeader) + u"\r\n\r\n";
    const LONG r = exportKey(key, keyPath.str(), text);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? writeFile(file, text) : r;
}

// A file that fails to parse gives ERROR_INVALID_DATA and changes nothing.
LONG importRegFile(const CString& file) {
    std::vector<BYTE> bytes;
    LONG error = ERROR_SUCCESS;
    if (!readFile(file, bytes, error)) return error;
    std::vector<Op> ops;
    if (!parseRegText(decodeText(bytes), ops)) return ERROR_INVALID_DATA;
    return applyOps(ops);
}

LONG replaceKeyFromRegFile(const CString& file, const CString& keyPath) {
    HKEY root = nullptr;
    std::u16string subKey;
    // A root alone is refused: only a key below a root can be replaced.
    if (!splitRoot(keyPath.view(), root, subKey) || subKey.empty()) return ERROR_INVALID_PARAMETER;
    std::vector<BYTE> bytes;
    LONG error = ERROR_SUCCESS;
    if (!readFile(file, bytes, error)) return error;
    std::vector<Op> ops;
    auto tree = std::make_unique<RegNode>();
    // The file must parse, and every key line must lie within keyPath, before the built tree is
    // handed to replaceKeyTree.
    if (!parseRegText(decodeText(bytes), ops) || !buildTree(ops, root, subKey, *tree)) return ERROR_INVALID_DATA;
    return replaceKeyTree(root, subKey.c_str(), std::move(tree));
}

}  // namespace platform::registry
