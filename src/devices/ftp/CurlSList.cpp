/*
 * Grows and frees one libcurl string list; a failed append keeps the old head.
 */
#include "CurlSList.h"

bool CurlSList::append(const std::string& text) {
    curl_slist* grown = curl_slist_append(list, text.c_str());
    if (!grown) return false;
    list = grown;
    return true;
}

void CurlSList::freeAll() {
    if (list) curl_slist_free_all(list);
    list = nullptr;
}
