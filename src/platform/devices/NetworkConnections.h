#pragma once
// Network connections to shares, as the program asks for them: whether a
// host answers, and a log-on to a share with a user name and password.
// Shares are never mounted here: the share table (Shares.h) says where a
// mounted one is, and a log-on only verifies the credentials with the SMB
// client. Tests install their own implementation.
#include <memory>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

inline constexpr DWORD RESOURCETYPE_DISK = 1;

struct NETRESOURCEW {
    DWORD dwScope = 0;
    DWORD dwType = 0;
    DWORD dwDisplayType = 0;
    DWORD dwUsage = 0;
    LPCWSTR lpLocalName = nullptr;
    LPCWSTR lpRemoteName = nullptr;
    LPCWSTR lpComment = nullptr;
    LPCWSTR lpProvider = nullptr;
};

// TRUE when the host ("\\server" or "server") takes a connection on the SMB
// port within a few seconds; the quality information is not given.
BOOL IsDestinationReachableW(LPCWSTR destination, void* qualityInfo);
// Verifies that the share of lpRemoteName ("\\server\share\...") accepts the
// user ("user", "DOMAIN\user") and password: 0, or ERROR_INVALID_PASSWORD for
// a refused log-on, ERROR_BAD_NETPATH when the server does not answer or has
// no such share, ERROR_INVALID_PARAMETER for a name that is not a UNC share.
DWORD WNetAddConnection2W(const NETRESOURCEW* resource, LPCWSTR password, LPCWSTR user, DWORD flags);
// Nothing stays connected after a verification: always 0.
DWORD WNetCancelConnection2W(LPCWSTR name, DWORD flags, BOOL force);

namespace platform {

class NetworkConnections {
public:
    virtual ~NetworkConnections() = default;
    virtual bool isDestinationReachable(const CString& host) = 0;
    virtual DWORD addConnection(const CString& remoteName, const CString& password, const CString& user) = 0;
    virtual DWORD cancelConnection(const CString& remoteName) = 0;
};

// An empty pointer restores the SMB client.
void setNetworkConnections(std::shared_ptr<NetworkConnections> connections);

}  // namespace platform
