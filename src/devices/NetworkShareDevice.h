#pragma once
// The device of a UNC target for which the profile names a user: before it
// touches the share it logs on with that user's credentials.
#include "SimpleDevice.h"

class NetworkShareDevice : public SimpleDevice {
public:
    // The new user folders keep the rights the share gives them.
    NetworkShareDevice(const CString& uncPath, const CString& user, const CString& password);
    // Drops a connection that is still up.
    ~NetworkShareDevice() override;

    // Logs on quietly first; the folder check decides.
    bool isMediaPresent() override;
    // A refused log-on throws CriticalGeneralError: the "ErrNetUserWrong"
    // text, " \n", the path, ": " and the reason.
    bool open(ProgressInfo* progress) override;
    bool close(ProgressInfo* progress, bool commit, bool disconnect) override;

    bool connect(bool quiet);
    bool isConnected() const { return connected; }

private:
    void disconnectShare();

    CString userName;
    CString password;
    bool connected = false;
};
