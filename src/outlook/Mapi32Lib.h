#pragma once
// Extended MAPI reached at run time: the mail client's MAPI library is found
// through the registry, loaded, and its nine entry points are called only
// through IMapi32Lib, which checks that they are there. Every diagnostic line
// goes to the Outlook error list.
#include <vector>

#include "platform/com/Modules.h"
#include "platform/mail/mapi/Mapi.h"

struct MailClientEntry {
    CString clientName;
    CString dllPath;
};

// Owns the loaded library. One object at a time is the registered one, the
// library every IMapi32Lib reaches; its owner calls Shutdown before it goes.
class CMapi32Lib {
public:
    CMapi32Lib();
    CMapi32Lib(const CMapi32Lib&) = delete;
    CMapi32Lib& operator=(const CMapi32Lib&) = delete;

    void Initialize();
    // What FreeLibrary returned; 0 when nothing was released.
    BOOL Shutdown();
    bool LoadMAPIFunctions();
    FARPROC GetProcAddress(const char* name);

    static std::vector<MailClientEntry> FindMailClients();
    static CString GetMapiDllPath();

private:
    friend class IMapi32Lib;

    HMODULE module = nullptr;
    LPMAPIINITIALIZE m_pfnMAPIInitialize = nullptr;
    LPMAPILOGONEX m_pfnMAPILogonEx = nullptr;
    LPFREEPROWS m_pfnFreeProws = nullptr;
    LPHRGETONEPROP m_pfnHrGetOneProp = nullptr;
    LPHRSETONEPROP m_pfnHrSetOneProp = nullptr;
    LPHRALLOCADVISESINK m_pfnHrAllocAdviseSink = nullptr;
    LPMAPIFREEBUFFER m_pfnMAPIFreeBuffer = nullptr;
    LPHRVALIDATEIPMSUBTREE m_pfnHrValidateIPMSubtree = nullptr;
    LPHRQUERYALLROWS m_pfnHrQueryAllRows = nullptr;
};

// A handle on the registered library, made around single calls. Each call
// answers E_FAIL, with two lines in the error list, when the library or its
// function is missing.
class IMapi32Lib {
public:
    IMapi32Lib();

    HRESULT MAPIInitialize(MAPIINIT_0* init);
    HRESULT MAPILogonEx(uintptr_t uiParam, void* profileName, void* password, ULONG flags, IMAPISession** session);
    void FreeProws(LPSRowSet rows);
    HRESULT HrGetOneProp(IMAPIProp* prop, ULONG tag, LPSPropValue* value);
    HRESULT HrSetOneProp(IMAPIProp* prop, LPSPropValue value);
    HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK callback, void* context, IMAPIAdviseSink** sink);
    HRESULT MAPIFreeBuffer(void* buffer);
    HRESULT HrValidateIPMSubtree(IMsgStore* store, ULONG flags, ULONG* count, LPSPropValue* values, MAPIERROR** error);
    HRESULT HrQueryAllRows(IMAPITable* table, LPSPropTagArray tags, SRestriction* restriction, SSortOrderSet* sort,
                           LONG maxRows, LPSRowSet* rows);

private:
    // The function of the registered library, or null after the two lines.
    template <class F>
    F function(F CMapi32Lib::*field, const char16_t* tag) const;

    CMapi32Lib* m_pLibrary;
};
