#pragma once
// Captions of special items that belong to the file-type and mail areas. Those
// areas register their source here; until then a file-type group is shown by
// its own text and mail-client dictionary keys stay as they are.
#include "platform/CString.h"

class ItemCaptionSource {
public:
    virtual ~ItemCaptionSource() = default;
    // The caption of a file-type group ("doc|docx", "jpg", ...). Any thread.
    virtual CString fileTypeGroupCaption(const CString& group) const = 0;
    // The dictionary key to use for `key` with the installed mail client.
    virtual CString mailClientMessageId(const CString& key) const = 0;
};

// The source must outlive its registration; null removes it.
void setItemCaptionSource(const ItemCaptionSource* source);

CString fileTypeGroupCaption(const CString& group);
CString mailClientMessageId(const CString& key);
