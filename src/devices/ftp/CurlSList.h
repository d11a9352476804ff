#pragma once
// One libcurl string list.
#include <curl/curl.h>

#include <string>

class CurlSList {
public:
    explicit CurlSList(bool owning) : owning(owning) {}
    ~CurlSList() {
        if (owning) freeAll();
    }
    CurlSList(const CurlSList&) = delete;
    CurlSList& operator=(const CurlSList&) = delete;

    // False when libcurl could not store the text; the list stays as it was.
    bool append(const std::string& text);
    void freeAll();
    curl_slist* get() const { return list; }

private:
    bool owning;
    curl_slist* list = nullptr;
};
