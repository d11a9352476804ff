#pragma once
// Writes mail-store (".dbx") file images for the reader's tests and fuzz
// seeds. It has its own knowledge of the layout, written down again here
// rather than taken from the reader, so that a misreading of the layout in
// one cannot hide in both. Everything it writes is appended at the end of
// the image and placed at the offset it returns; the damage knobs then spoil
// a chosen spot of what was written.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dbxfix {

using Bytes = std::vector<uint8_t>;

// One field of a record: a 24-bit value kept in its table entry, or bytes in
// the data area.
struct Field {
    int index = 0;
    std::optional<uint32_t> inlineValue;
    Bytes data;

    static Field inlined(int index, uint32_t value);
    static Field bytes(int index, Bytes data);
    // Four little-endian data bytes.
    static Field number(int index, uint32_t value);
    // The text's bytes and a zero byte.
    static Field text(int index, const std::string& text);
};

// The nodes of a written index tree, root first, each before its children.
struct Tree {
    uint32_t root = 0;
    std::vector<uint32_t> nodes;
};

class DbxWriter {
public:
    // The header of a message-folder file with neither tree.
    DbxWriter();

    void setMessageIndex(uint32_t root, uint32_t count);
    void setFolderIndex(uint32_t root, uint32_t count);
    // The two values that tell a folder file's owner whether the folder was
    // deleted (state 4) and which folder it is.
    void setFolderState(uint32_t state, uint32_t folderId);

    // A tree of nodes with at most `fanOut` entries each, whose values in
    // index order are `values`. A value of 0 takes an entry but counts as no
    // value.
    Tree addTree(const std::vector<uint32_t>& values, int fanOut);
    uint32_t addRecord(const std::vector<Field>& fields);
    // A chain of blocks holding the given pieces of text in turn; the offsets
    // of its blocks, first block first.
    std::vector<uint32_t> addText(const std::vector<std::string>& blocks);
    // Fields 0 to 3 of a folder record: its index, its parent's, its name and
    // the name of its message file.
    uint32_t addFolder(uint32_t index, uint32_t parent, const std::string& name, const std::string& fileName);
    // Fields 1 and 4 of a message record: its flags and its first text block.
    uint32_t addMessage(uint32_t flags, uint32_t firstBlock);

    // Damage knobs. `at` is a node, record or block as returned above.
    void wrongMarker(uint32_t at);
    void wrongParent(uint32_t node);
    void tooManyEntries(uint32_t node);
    // The value count of the subtree that comes before the node's entries
    // becomes one more.
    void wrongSubtreeCount(uint32_t node);
    // The value count of the subtree after the node's first entry becomes
    // 0xFFFFFFFF, which wraps round to a small number when added to the
    // values before it.
    void hugeSubtreeCount(uint32_t node);
    // The subtree before the node's entries becomes the node `target`
    // (an ancestor, say).
    void redirectChild(uint32_t node, uint32_t target);
    void loopChain(uint32_t block, uint32_t target);
    void hugeBlockLength(uint32_t block);
    void tooManyFields(uint32_t record);
    // The record's `entry`-th field (in table order, a data field) points
    // past the record's end.
    void dataOffsetPastBody(uint32_t record, int entry);
    // The zero byte that ends the record's `entry`-th field (a text) becomes
    // another byte.
    void dropTextZero(uint32_t record, int entry);
    void truncate(uint32_t size);

    const Bytes& bytes() const { return image_; }

private:
    struct Span {
        uint32_t start;
        uint32_t end;
    };

    uint32_t append(size_t size);
    void put32(uint32_t at, uint32_t value);
    uint32_t get32(uint32_t at) const;
    uint32_t writeSubtree(const uint32_t* values, size_t count, uint32_t parent, int fanOut, Tree& tree);
    static uint32_t countValues(const uint32_t* values, size_t count);

    Bytes image_;
    // The bytes of each field of each record written, in table order.
    std::map<uint32_t, std::vector<Span>> recordFields_;
};

}  // namespace dbxfix
