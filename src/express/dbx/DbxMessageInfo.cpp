/*
 * Names and types the fields of a message record from one fixed table that both lookups read
 * through describe, which checks the index before it touches the table.
 */
#include "DbxMessageInfo.h"

namespace dbx_files {

namespace {

// The position in the list is the field number, 0 to 31, so an entry added or dropped would shift
// the name and type of every later field.
const DbxIndexedInfo::FieldDictionary kFields = {{
    {"message index", 1},
    {"flags", 1},
    {"time message created/send", 2},
    {"body lines", 1},
    {"message address", 1},
    {"original subject", 4},
    {"time message saved", 2},
    {"message id", 4},
    {"subject", 4},
    {"sender eMail address and name", 4},
    {"answered to message id", 4},
    {"server/newsgroup/message number", 4},
    {"server", 4},
    {"sender name", 4},
    {"sender eMail address", 4},
    {"id 0f", 0},
    {"message priority", 1},
    {"message text length", 1},
    {"time message created/received", 2},
    {"receiver name", 4},
    {"receiver eMail address", 4},
    {"id 15", 0},
    {"id 16", 1},
    {"id 17", 0},
    {"id 18", 1},
    {"id 19", 1},
    {"OE account name", 4},
    {"OE account registry key", 4},
    {"message text structure", 8},
    {"id 1d", 0},
    {"id 1e", 0},
    {"id 1f", 0},
}};

}  // namespace

const char* DbxMessageInfo::getFieldName(int index) const {
    return describe(kFields, index).name;
}

int DbxMessageInfo::getFieldType(int index) const {
    return describe(kFields, index).type;
}

}  // namespace dbx_files
