/*
 * Declares MAPI's tag helpers, property types, property tags and result codes as constexpr values.
 * They can then be used in switch labels and constant expressions across the store model and
 * facades.
 */
#pragma once
// MAPI's property tags, property types and result codes, under their own
// names, for the store model and the facades over it. A tag is the property
// id in the high word and its type in the low word.
#include "platform/com/Com.h"

// Gives the low word of a tag, so PROP_TYPE(0x0037001F) is 0x001F, PT_UNICODE.
constexpr ULONG PROP_TYPE(ULONG tag) {
    return tag & 0xFFFF;
}
// Gives the high word of a tag, so PROP_ID(0x0037001F) is 0x0037.
constexpr ULONG PROP_ID(ULONG tag) {
    return tag >> 16;
}
// Reverses the two helpers above, so PROP_TAG(PT_UNICODE, 0x3001) is 0x3001001F,
// PR_DISPLAY_NAME_W. The type is not masked, so it must fit in 16 bits.
constexpr ULONG PROP_TAG(ULONG type, ULONG id) {
    return (id << 16) | type;
}
// Keeps the id and replaces the type, so CHANGE_PROP_TYPE(PR_SUBJECT_W, PT_STRING8) gives
// 0x0037001E, PR_SUBJECT_A.
constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) {
    return (tag & 0xFFFF0000) | type;
}

// These type codes fill a tag's low word; MailProfile stores only the text, long, boolean and
// binary types.
inline constexpr ULONG PT_SHORT = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_DOUBLE = 0x0005;
inline constexpr ULONG PT_APPTIME = 0x0007;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_I8 = 0x0014;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_BINARY = 0x0102;
// This flag is OR-ed into a type for multi-valued properties, so PT_MV_UNICODE is 0x101F.
inline constexpr ULONG MV_FLAG = 0x1000;
inline constexpr ULONG PT_MV_UNICODE = MV_FLAG | PT_UNICODE;
inline constexpr ULONG PT_MV_BINARY = MV_FLAG | PT_BINARY;

// Messages and folders.
inline constexpr ULONG PR_IMPORTANCE = 0x00170003;
// Each _W and _A pair shares its id and differs only in type, 0x001F for UTF-16 text against
// 0x001E for 8-bit text.
inline constexpr ULONG PR_MESSAGE_CLASS_W = 0x001A001F;
inline constexpr ULONG PR_MESSAGE_CLASS_A = 0x001A001E;
inline constexpr ULONG PR_SENSITIVITY = 0x00360003;
inline constexpr ULONG PR_SUBJECT_W = 0x0037001F;
inline constexpr ULONG PR_SUBJECT_A = 0x0037001E;
inline constexpr ULONG PR_CLIENT_SUBMIT_TIME = 0x00390040;
inline constexpr ULONG PR_SENDER_NAME_W = 0x0C1A001F;
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS_W = 0x0C1F001F;
inline constexpr ULONG PR_DISPLAY_CC_W = 0x0E03001F;
inline constexpr ULONG PR_DISPLAY_TO_W = 0x0E04001F;
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr ULONG PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr ULONG PR_MESSAGE_SIZE = 0x0E080003;
inline constexpr ULONG PR_HASATTACH = 0x0E1B000B;
// Entry id properties carry the PT_BINARY type 0x0102 in their low word.
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
inline constexpr ULONG PR_STORE_ENTRYID = 0x0FFB0102;
inline constexpr ULONG PR_BODY_W = 0x1000001F;
inline constexpr ULONG PR_FLAG_STATUS = 0x10900003;
inline constexpr ULONG PR_CREATION_TIME = 0x30070040;
inline constexpr ULONG PR_LAST_MODIFICATION_TIME = 0x30080040;
inline constexpr ULONG PR_DISPLAY_NAME_W = 0x3001001F;
inline constexpr ULONG PR_DISPLAY_NAME_A = 0x3001001E;
inline constexpr ULONG PR_COMMENT_W = 0x3004001F;
inline constexpr ULONG PR_DEFAULT_STORE = 0x3400000B;
inline constexpr ULONG PR_STORE_RECORD_KEY = 0x0FFA0102;
inline constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
inline constexpr ULONG PR_IPM_WASTEBASKET_ENTRYID = 0x35E30102;
inline constexpr ULONG PR_FINDER_ENTRYID = 0x35E70102;
inline constexpr ULONG PR_FOLDER_TYPE = 0x36010003;
inline constexpr ULONG PR_CONTENT_COUNT = 0x36020003;
inline constexpr ULONG PR_SUBFOLDERS = 0x360A000B;
inline constexpr ULONG PR_CONTAINER_CLASS_W = 0x3613001F;
inline constexpr ULONG PR_CONTAINER_CLASS_A = 0x3613001E;
// Attachments.
inline constexpr ULONG PR_ATTACH_DATA_BIN = 0x37010102;
inline constexpr ULONG PR_ATTACH_FILENAME_W = 0x3704001F;
inline constexpr ULONG PR_ATTACH_METHOD = 0x37050003;
inline constexpr ULONG PR_ATTACH_LONG_FILENAME_W = 0x3707001F;
inline constexpr ULONG PR_RENDERING_POSITION = 0x370B0003;
inline constexpr ULONG PR_ATTACH_NUM = 0x0E210003;
// Contacts.
inline constexpr ULONG PR_WEDDING_ANNIVERSARY = 0x3A410040;
inline constexpr ULONG PR_BIRTHDAY = 0x3A420040;
inline constexpr ULONG PR_GIVEN_NAME_W = 0x3A06001F;
inline constexpr ULONG PR_SURNAME_W = 0x3A11001F;
inline constexpr ULONG PR_COMPANY_NAME_W = 0x3A16001F;
inline constexpr ULONG PR_BUSINESS_TELEPHONE_NUMBER_W = 0x3A08001F;
// Profiles and services.
inline constexpr ULONG PR_SERVICE_NAME_W = 0x3D09001F;
inline constexpr ULONG PR_SERVICE_NAME_A = 0x3D09001E;
// MailProfile::addService writes each new service's UID under this tag as 16 binary bytes.
inline constexpr ULONG PR_SERVICE_UID = 0x3D0C0102;
inline constexpr ULONG PR_RECORD_KEY = 0x0FF90102;
// Both forms of the store path share id 0x6700; MailProfile stores PT_STRING8 values such as this
// as UTF-16 REG_SZ text.
inline constexpr ULONG PR_PST_PATH_A = 0x6700001E;
inline constexpr ULONG PR_PST_PATH_W = 0x6700001F;

// The first three MAPI codes are the generic COM results under MAPI names, so a caller can compare
// against either name.
inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
// The remaining codes are failure HRESULTs with the top bit set, so FAILED() is true for each of
// them.
inline constexpr HRESULT MAPI_E_NO_SUPPORT = static_cast<HRESULT>(0x80040102);
inline constexpr HRESULT MAPI_E_NOT_FOUND = static_cast<HRESULT>(0x8004010F);
inline constexpr HRESULT MAPI_E_BUSY = static_cast<HRESULT>(0x8004010B);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = static_cast<HRESULT>(0x80040107);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = static_cast<HRESULT>(0x8004010A);
inline constexpr HRESULT MAPI_E_INVALID_TYPE = static_cast<HRESULT>(0x80040302);
inline constexpr HRESULT MAPI_E_COLLISION = static_cast<HRESULT>(0x80040604);
inline constexpr HRESULT MAPI_E_CORRUPT_STORE = static_cast<HRESULT>(0x80040600);
inline constexpr HRESULT MAPI_E_DISK_ERROR = static_cast<HRESULT>(0x80040116);
inline constexpr HRESULT MAPI_E_NO_ACCESS = static_cast<HRESULT>(0x80070005);
