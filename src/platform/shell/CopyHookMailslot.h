#pragma once
// The program's end of the copy-hook mailslot: a Unix datagram socket in the
// private runtime folder that keeps the messages of the program's own user,
// with the mailslot calls the drop handling was written against.
#include <sys/socket.h>
#include <sys/types.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "platform/text/CString.h"
#include "platform/text/WinTypes.h"

namespace platform {

inline constexpr DWORD MAILSLOT_NO_MESSAGE = 0xFFFFFFFF;

// Who sent a received datagram. The kernel's answer by default; tests stand
// in another account.
class DatagramCredentialSource {
public:
    virtual ~DatagramCredentialSource() = default;
    // The sender's uid from a received message's control data; nothing when
    // the message carries none.
    virtual std::optional<uid_t> senderUid(const msghdr& received) const = 0;
};

class CopyHookMailslot {
public:
    // Creates the socket at copyHookMailslotPath(). Null with the last error
    // set when it cannot (ERROR_ALREADY_EXISTS while another live reader
    // holds the name).
    static std::unique_ptr<CopyHookMailslot> create();
    // The same at `path`, whose folder is made private first.
    static std::unique_ptr<CopyHookMailslot> create(const CString& path,
                                                    std::shared_ptr<const DatagramCredentialSource> credentials);
    ~CopyHookMailslot();
    CopyHookMailslot(const CopyHookMailslot&) = delete;
    CopyHookMailslot& operator=(const CopyHookMailslot&) = delete;

    // The size of the next message (MAILSLOT_NO_MESSAGE when none waits) and
    // the number of messages waiting. Either pointer may be null.
    bool GetMailslotInfo(DWORD* nextSize, DWORD* messageCount);
    // Takes the next message into `buffer`. False with ERROR_NO_MORE_ITEMS
    // when none waits, ERROR_INSUFFICIENT_BUFFER (the message stays) when it
    // does not fit.
    bool ReadFile(void* buffer, DWORD size, DWORD* read);
    // Throws away every message that waits.
    void Drain();
    // Reads every waiting message; the last one naming a drop folder wins.
    // Nothing when none does.
    std::optional<CString> ReadDropFolder();

    // Messages kept at most; the oldest give way, since the last one counts.
    static constexpr size_t kMaxWaiting = 64;

private:
    CopyHookMailslot(int fd, std::string path, dev_t device, ino_t inode,
                     std::shared_ptr<const DatagramCredentialSource> credentials);
    // Moves the datagrams that arrived into `waiting_`, keeping only those
    // of our own user that fit the reader's buffer and have even length.
    void collect();

    int fd_;
    std::string path_;
    dev_t device_;
    ino_t inode_;
    std::shared_ptr<const DatagramCredentialSource> credentials_;
    std::deque<std::string> waiting_;
};

}  // namespace platform
