// express-mailsim: the mail simulator's changes made from another process.
//   express-mailsim <root> commit <identity> <folder path> <flags> <message file>   prints the message id
//   express-mailsim <root> delete <identity> <folder path> <message id>
//   express-mailsim <root> mark <identity> <folder path> <message id> read|unread
//   express-mailsim <root> delete-folder <identity> <folder path>
//   express-mailsim <root> hold-lock <identity> <ms>   prints "locked" once it holds the store lock, then
//                                                        holds it for ms or until its input closes
//   express-mailsim <root> last-user <identity>
// The registry and the client's folder are those the simulator laid out
// below <root>. Exit code 0 on success, 1 on a failure, 2 on a bad call.
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "MailboxAccess.h"
#include "platform/mail/oestore/StoreFiles.h"

namespace {

using namespace testsupport::expressmail;

uint32_t number(const std::string& text) {
    return static_cast<uint32_t>(std::stoul(text));
}

MessageRef messageAt(const std::vector<std::string>& args) {
    const auto store = openStore(args[0]);
    return MessageRef{args[0], args[1], findFolder(*store, args[1]), number(args[2])};
}

// Holds the lock until the time is up or the parent closes our input.
void holdLock(const std::string& identity, int ms) {
    const platform::oestore::StoreLock lock(storeRootOf(identity), 0);
    std::cout << "locked" << std::endl;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        pollfd input{0, POLLIN, 0};
        if (poll(&input, 1, static_cast<int>(left.count())) > 0) {
            char byte;
            if (read(0, &byte, 1) <= 0) return;
        }
    }
}

int run(const std::string& command, const std::vector<std::string>& args) {
    if (command == "commit" && args.size() == 4) {
        std::ifstream file(args[3], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::cout << commitMessage(args[0], args[1], bytes, number(args[2])).id << std::endl;
    } else if (command == "delete" && args.size() == 3) {
        deleteMessage(messageAt(args));
    } else if (command == "mark" && args.size() == 4 && (args[3] == "read" || args[3] == "unread")) {
        markRead(messageAt(args), args[3] == "read");
    } else if (command == "delete-folder" && args.size() == 2) {
        deleteFolder(args[0], args[1]);
    } else if (command == "hold-lock" && args.size() == 2) {
        holdLock(args[0], static_cast<int>(number(args[1])));
    } else if (command == "last-user" && args.size() == 1) {
        setLastUserId(args[0]);
    } else {
        std::cerr << "express-mailsim: bad call of " << command << "\n";
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: express-mailsim <root> <command> <arguments>\n";
        return 2;
    }
    for (const auto& [name, value] : environmentBelow(argv[1])) setenv(name.c_str(), value.c_str(), 1);
    try {
        return run(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "express-mailsim: " << error.what() << "\n";
        return 1;
    }
}
