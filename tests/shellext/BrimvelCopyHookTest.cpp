// The copy hook as the file manager meets it: made through the real
// library's class factory, so the placeholder is the one beside that
// library, with the program's mailslot in a runtime folder of the test's own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors/LastError.h"
#include "platform/shell/CopyHookDropMessage.h"
#include "platform/shell/CopyHookMailslot.h"
#include "platform/shell/ShellContextMenu.h"
#include "platform/shell/ShellCopyHook.h"
#include "platform/shell/ShellIconOverlay.h"
#include "platform/text/Utf.h"
#include "shellext/ShellExtensionIds.h"
#include "support/TestEnvironment.h"

namespace {

using platform::CopyHookMailslot;

using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT (*)();

// Loads the extension with every symbol resolved at load (RTLD_NOW) and kept out of the global
// namespace. handle stays null on failure, and an entry point stays null if its symbol is missing.
struct Library {
    Library() {
        handle = ::dlopen(BRIMVEL_EXTENSION, RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        getClassObject = reinterpret_cast<GetClassObject>(::dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<CanUnloadNow>(::dlsym(handle, "DllCanUnloadNow"));
    }
    void* handle = nullptr;
    GetClassObject getClassObject = nullptr;
    CanUnloadNow canUnloadNow = nullptr;
};

// Loaded once and kept, as the file manager keeps it.
const Library& library() {
    // Never closed, so library-wide state such as DllCanUnloadNow's answer carries across tests.
    static const Library loaded;
    return loaded;
}

// Goes through DllGetClassObject and the class factory, as the file manager does. A missing entry
// point or factory gives an empty pointer, which SetUp rejects.
CComPtr<ICopyHookW> makeHook() {
    CComPtr<ICopyHookW> hook;
    const Library& lib = library();
    if (!lib.getClassObject) return hook;
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(
        lib.getClassObject(shellext::CLSID_BrimvelCopyHook, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
        S_OK);
    if (!factory) return hook;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellCopyHookW, reinterpret_cast<void**>(&hook)), S_OK);
    return hook;
}

// "/" and `units` code units in all, ending in the placeholder's name.
std::string destinationOfLength(int units) {
    // For 211 units: 1 slash, 202 'd's and "/auxfold" (8) make 211. units must be at least 9.
    return "/" + std::string(static_cast<size_t>(units - 9), 'd') + "/auxfold";
}

std::string upperCase(std::string text) {
    // The unsigned char parameter keeps toupper defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

class BrimvelCopyHook : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(library().handle, nullptr) << ::dlerror();
        ASSERT_NE(library().getClassObject, nullptr);
        hook_ = makeHook();
        ASSERT_TRUE(hook_);
        // Created after runtimeDir_ has set XDG_RUNTIME_DIR, so the mailslot path lies in the
        // test's own runtime folder.
        slot_ = CopyHookMailslot::create(platform::copyHookMailslotPath(), nullptr);
        ASSERT_TRUE(slot_) << GetLastError();
    }

    UINT copy(const char* source, const char* destination, UINT operation = FO_COPY) {
        // Hands the hook a source and a destination. The result is IDYES to let the operation go
        // on, or IDNO to refuse it.
        return hook_->CopyCallback(nullptr, operation, 0, source, 0x10, destination, 0x10);
    }

    // Every message waiting, as raw bytes, oldest first.
    std::vector<std::string> received() {
        std::vector<std::string> messages;
        DWORD next = 0;
        // Each round learns the next message's size, reads exactly that many bytes and trims to
        // what was read. It stops when no message waits or a read fails.
        while (slot_->GetMailslotInfo(&next, nullptr) && next != platform::MAILSLOT_NO_MESSAGE) {
            std::string bytes(next, '\0');
            DWORD read = 0;
            if (!slot_->ReadFile(bytes.data(), next, &read)) break;
            bytes.resize(read);
            messages.push_back(bytes);
        }
        return messages;
    }

    // The placeholder sits beside the extension's real path, with symlinks resolved by
    // canonical().
    const std::string placeholder_ = std::filesystem::canonical(BRIMVEL_EXTENSION).parent_path().string() + "/auxfold";
    testsupport::TempTree runtime_;
    // Declared after runtime_ because it reads runtime_'s root while it is built.
    testsupport::ScopedEnv runtimeDir_{"XDG_RUNTIME_DIR", runtime_.root().string()};
    CComPtr<ICopyHookW> hook_;
    std::unique_ptr<CopyHookMailslot> slot_;
};

TEST_F(BrimvelCopyHook, OtherFoldersGoOnAndSendNothing) {
    // Drops the 7 letters of "auxfold" and keeps the slash, so `folder` is the extension's folder
    // with a trailing slash.
    const std::string folder = placeholder_.substr(0, placeholder_.size() - 7);
    const std::string others[] = {
        "/home/ann/Documents",
        folder.substr(0, folder.size() - 1),
        placeholder_ + "/",
        placeholder_ + "x",
        placeholder_ + "/auxfold",
        "auxfold",
        "/auxfold",
        "",
        // Letter case makes another folder here.
        folder + "AuxFold",
        upperCase(placeholder_),
    };
    for (const std::string& source : others) {
        EXPECT_EQ(copy(source.c_str(), "/home/ann/Desktop/auxfold"), UINT(IDYES)) << source;
    }
    // A null source goes on like any other folder.
    EXPECT_EQ(copy(nullptr, "/home/ann/Desktop/auxfold"), UINT(IDYES));
    EXPECT_TRUE(received().empty());
}

TEST_F(BrimvelCopyHook, ThePlaceholderIsRefusedWithOneMessageWhateverTheOperation) {
    for (const UINT operation : {FO_COPY, FO_MOVE, FO_RENAME, FO_DELETE}) {
        SCOPED_TRACE(operation);
        // Copy, move, rename and delete are all refused, and each sends exactly one message that
        // encodes the destination.
        EXPECT_EQ(copy(placeholder_.c_str(), "/home/ann/Desktop/auxfold", operation), UINT(IDNO));
        const std::vector<std::string> messages = received();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], platform::CopyHookDropMessage::encode(CString(u"/home/ann/Desktop/auxfold")));
    }
    EXPECT_EQ(copy(placeholder_.c_str(), "/home/ann/Desktop/auxfold"), UINT(IDNO));
    // The mailslot's reader turns the message into the folder that holds the destination.
    EXPECT_EQ(slot_->ReadDropFolder(), CString(u"/home/ann/Desktop"));
}

TEST_F(BrimvelCopyHook, MessageSizesAndTextsArriveAsSent) {
    struct Case {
        std::string destination;
        size_t bytes;
        CString text;
    };
    const std::string nonAscii = "/home/zo\xC3\xAB/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x98\x80/auxfold";
    // A message is 2 bytes per code unit plus 2; for example, 211 units give 424. 212 units are
    // the exception, arriving as 428 bytes instead of 426. The non-ASCII path has 23 units, with
    // the emoji taking two, so it gives 48 bytes.
    const Case cases[] = {
        {destinationOfLength(211), 424, CString::fromUtf8(destinationOfLength(211))},
        {destinationOfLength(212), 428, CString::fromUtf8(destinationOfLength(212))},
        {destinationOfLength(213), 428, CString::fromUtf8(destinationOfLength(213))},
        {destinationOfLength(214), 430, CString::fromUtf8(destinationOfLength(214))},
        {nonAscii, 2 * 23 + 2, CString(u"/home/zo\u00EB/\u65E5\u672C/\U0001F600/auxfold")},
        // A byte that is no UTF-8 arrives as the code unit that converts
        // back to it.
        {"/srv/caf\xE9/auxfold", 2 * 17 + 2, CString(u"/srv/caf\xDCE9/auxfold")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        EXPECT_EQ(copy(placeholder_.c_str(), c.destination.c_str()), UINT(IDNO));
        const std::vector<std::string> messages = received();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].size(), c.bytes);
        EXPECT_EQ(platform::CopyHookDropMessage::text(messages[0]), c.text);
        // Converting the received text back to UTF-8 restores the destination's original bytes,
        // including the one that is not UTF-8.
        EXPECT_EQ(platform::utf16ToUtf8(c.text.view()), c.destination);
    }
}

TEST_F(BrimvelCopyHook, AMissingDestinationIsSentAsAnEmptyText) {
    EXPECT_EQ(copy(placeholder_.c_str(), nullptr, FO_DELETE), UINT(IDNO));
    const std::vector<std::string> messages = received();
    ASSERT_EQ(messages.size(), 1u);
    // An empty text arrives as two zero bytes.
    EXPECT_EQ(messages[0], std::string(2, '\0'));
}

TEST_F(BrimvelCopyHook, ThePlaceholderIsRefusedWhenTheProgramCannotHear) {
    // Longer than the program's buffer: nothing is sent.
    EXPECT_EQ(copy(placeholder_.c_str(), destinationOfLength(800).c_str()), UINT(IDNO));
    EXPECT_TRUE(received().empty());
    // Removing the mailslot deletes its file, so the hook has nowhere to send. The placeholder is
    // still refused and other folders still go on.
    slot_.reset();
    ASSERT_FALSE(std::filesystem::exists(platform::copyHookMailslotPath().toUtf8()));
    EXPECT_EQ(copy(placeholder_.c_str(), "/home/ann/Desktop/auxfold"), UINT(IDNO));
    EXPECT_EQ(copy("/home/ann/Documents", "/home/ann/Desktop/Documents"), UINT(IDYES));
}

TEST_F(BrimvelCopyHook, TheObjectSpeaksOnlyTheCopyHookAndHoldsTheLibrary) {
    // A live hook keeps the library from unloading.
    EXPECT_EQ(library().canUnloadNow(), S_FALSE);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(hook_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    CComPtr<ICopyHookW> again;
    ASSERT_EQ(unknown->QueryInterface(IID_IShellCopyHookW, reinterpret_cast<void**>(&again)), S_OK);
    // IUnknown and the copy hook interface lead back to the same object pointer.
    EXPECT_EQ(static_cast<ICopyHookW*>(again), static_cast<ICopyHookW*>(hook_));

    const IID foreign[] = {IID_IShellIconOverlayIdentifier,
                           IID_IShellExtInit,
                           IID_IContextMenu,
                           IID_IContextMenu2,
                           IID_IContextMenu3,
                           IID_IDataObject,
                           IID_IClassFactory};
    for (const IID& iid : foreign) {
        // The non-null sentinel shows that a refused query writes null into the out pointer.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(hook_->QueryInterface(iid, &object), E_NOINTERFACE);
        EXPECT_EQ(object, nullptr);
    }
    unknown.Release();
    again.Release();
    hook_.Release();
    // With all three references released, the library may unload.
    EXPECT_EQ(library().canUnloadNow(), S_OK);
}

}  // namespace
