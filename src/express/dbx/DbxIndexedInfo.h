#pragma once
// One record of a mail-store file (a folder or a message): up to 32 fields,
// each present or not, each an integer or a run of bytes. The subclasses name
// the fields of their kind of record.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "backup/BackupInputSource.h"

namespace dbx_files {

class DbxVisited;

class DbxIndexedInfo {
public:
    static constexpr int kFieldCount = 32;

    // Reads the record at `offset`; a damaged record raises a DbxException,
    // and so does one that `visited`, when given, has met before.
    DbxIndexedInfo(BackupInputSource& source, uint32_t offset, DbxVisited* visited = nullptr);
    virtual ~DbxIndexedInfo() = default;

    // Bit i is set when field i is present.
    uint32_t presenceMask() const { return mask_; }
    // The field's little-endian value, at most 4 bytes of it and never more
    // than it holds; 0 for an absent field.
    uint32_t getValue(int index) const;
    // The field's text: its bytes up to the first zero byte or to the field's
    // end; nothing for an absent field.
    std::optional<std::string_view> getText(int index) const;

    virtual const char* getFieldName(int index) const = 0;
    virtual int getFieldType(int index) const = 0;

    struct FieldDescription {
        const char* name;
        int type;  // 1 integer, 2 time, 4 text; 0 and 8 are not interpreted
    };
    using FieldDictionary = std::array<FieldDescription, kFieldCount>;

protected:
    // The entry for field `index`; an index outside 0 to 31 raises a DbxException.
    static const FieldDescription& describe(const FieldDictionary& dictionary, int index);

private:
    struct Field {
        uint32_t start = 0;  // in the body
        uint32_t length = 0;
    };

    static void checkFieldIndex(int index);
    void decode(uint32_t entryCount);
    const Field& field(int index) const;

    std::vector<BYTE> body_;
    uint32_t mask_ = 0;
    std::array<Field, kFieldCount> fields_{};
};

}  // namespace dbx_files
