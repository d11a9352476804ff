/*
 * Gives the names and type codes of a folder record's fields, looked up by field index in one
 * table. An index outside the valid range raises a DbxException in describe.
 */
#include "DbxFolderInfo.h"

namespace dbx_files {

namespace {

// The table is in field-index order, 32 entries: entry 0 is field 0, and index 3 gives "dbx file
// name".
const DbxIndexedInfo::FieldDictionary kFields = {{
    {"folder index", 1},
    {"index of the parent folder", 1},
    {"folder name (newsgroup name)", 4},
    {"dbx file name", 4},
    {"id 04", 1},
    {"registry key of the account", 4},
    {"flags", 1},
    {"messages in the folder", 1},
    {"unread messages in the folder", 1},
    {"index for subfolders of 'local folders'", 1},
    {"local folder value", 1},
    {"id 0b", 0},
    {"id 0c", 0},
    {"max message index on server", 1},
    {"min message index on server", 1},
    {"id 0f", 1},
    {"max message index local", 1},
    {"min message index local", 1},
    {"messages to download", 1},
    {"id 13", 8},
    {"id 14", 0},
    {"id 15", 8},
    {"id 16", 0},
    {"id 17", 0},
    {"id 18", 0},
    {"id 19", 0},
    {"id 1a", 1},
    {"id 1b", 0},
    {"watched messages", 1},
    {"id 1d", 0},
    {"id 1e", 0},
    {"id 1f", 0},
}};

}  // namespace

// Only the name is taken here; getFieldType reads the type from the same entry.
const char* DbxFolderInfo::getFieldName(int index) const {
    return describe(kFields, index).name;
}

int DbxFolderInfo::getFieldType(int index) const {
    return describe(kFields, index).type;
}

}  // namespace dbx_files
