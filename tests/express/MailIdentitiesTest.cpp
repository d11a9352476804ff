/*
 * Reads mail identities from the simulated registry. EnumIdentities lists the ids and user names
 * that can be read, in the order the identities were added. GetDefaultIdentity and GetLastUserId
 * read the default and last user. MakeIdentityMap keys the listed identities either by name in
 * lower case or by id. Each test starts from the sim of MailStoreTest, with no identities until it
 * adds them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "MailTestFixture.h"
#include "express/MailIdentities.h"
#include "support/ExpressTestTools.h"

namespace {

using namespace OutlookX;

using expresstest::c;

using MailIdentities = MailStoreTest;

TEST_F(MailIdentities, NoIdentitiesKeyReadsAsNothing) {
    std::vector<CString> ids, names;
    // Without any identities, every reader reports failure or gives an empty result.
    EXPECT_FALSE(EnumIdentities(ids, names));
    EXPECT_TRUE(ids.empty());
    CString id, name;
    EXPECT_FALSE(GetDefaultIdentity(id, name));
    EXPECT_EQ(GetLastUserId(), CString());
    EXPECT_TRUE(MakeIdentityMap(true)->empty());
    EXPECT_TRUE(MakeIdentityMap(false)->empty());
}

TEST_F(MailIdentities, OnlyReadableUserNamesAreListed) {
    const std::string alice = sim.addIdentity("Alice");
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        bool listed;
    } cases[] = {
        {"no Username", [&](const std::string& id) { sim.removeUserName(id); }, false},
        {"a DWORD Username", [&](const std::string& id) { sim.setUserNameDword(id, 65); }, false},
        {"a string without its null", [&](const std::string& id) { sim.setUserNameUnterminated(id, "Nul"); }, false},
        {"1023 characters", [&](const std::string& id) { sim.setUserName(id, std::string(1023, 'a')); }, true},
        {"1024 characters", [&](const std::string& id) { sim.setUserName(id, std::string(1024, 'b')); }, false},
        {"REG_EXPAND_SZ, not expanded",
         [&](const std::string& id) {
             // The value is stored as REG_EXPAND_SZ, and the reader must return it as written.
             testsupport::expressmail::setString("Identities\\" + id, "Username", "%HOME%", REG_EXPAND_SZ);
         },
         true},
    };
    std::vector<CString> expectedIds{c(alice)}, expectedNames{u"Alice"};
    // Each case spoils a new identity's user name in its own way; only the cases marked listed
    // must appear, in order, after Alice.
    for (const auto& x : cases) {
        const std::string id = sim.addIdentity("placeholder");
        x.make(id);
        if (x.listed) {
            expectedIds.push_back(c(id));
            // Expected names are read back from the registry, so the 1023-character name needs no
            // copy here.
            expectedNames.push_back(c(testsupport::expressmail::readString("Identities\\" + id, "Username").value()));
        }
    }
    std::vector<CString> ids, names;
    EXPECT_TRUE(EnumIdentities(ids, names));
    EXPECT_EQ(ids, expectedIds);
    EXPECT_EQ(names, expectedNames);
    // The last listed case is REG_EXPAND_SZ, so its name must still hold the variable unexpanded.
    EXPECT_EQ(names.back(), u"%HOME%");
    // The map by id holds exactly the listed identities; the unreadable ones are left out.
    EXPECT_EQ(MakeIdentityMap(false)->size(), expectedIds.size());
}

TEST_F(MailIdentities, DefaultAndLastUser) {
    const std::string alice = sim.addIdentity("Alice");
    const std::string bob = sim.addIdentity("Bob");
    CString id, name;
    // The first identity added is the default, and also the last user until setLastUserId changes
    // it.
    ASSERT_TRUE(GetDefaultIdentity(id, name));
    EXPECT_EQ(id, c(alice));
    EXPECT_EQ(name, u"Alice");
    EXPECT_EQ(GetLastUserId(), c(alice));
    sim.setLastUserId(bob);
    EXPECT_EQ(GetLastUserId(), c(bob));

    // Each step below takes the default away in another way, and none of them may leave a stale
    // default.
    sim.removeUserName(alice);
    EXPECT_FALSE(GetDefaultIdentity(id, name));
    sim.setDefaultUserId("");
    EXPECT_FALSE(GetDefaultIdentity(id, name));
    sim.removeDefaultUserId();
    EXPECT_FALSE(GetDefaultIdentity(id, name));
    sim.removeLastUserId();
    // Without a last user id, the reader yields an empty CString.
    EXPECT_EQ(GetLastUserId(), CString());
}

TEST_F(MailIdentities, TheFirstListedOfTwoNamesDifferingInCaseWins) {
    const std::string first = sim.addIdentity("Alice");
    const std::string second = sim.addIdentity("ALICE");
    // Names that differ only in case share one lower-case key, and the first identity listed keeps
    // it.
    const IdentityMap byName = MakeIdentityMap(true);
    ASSERT_EQ(byName->size(), 1u);
    EXPECT_EQ(byName->at(u"alice"), c(first));
    const IdentityMap byId = MakeIdentityMap(false);
    // Keyed by id, both identities stay, each with its name as stored.
    EXPECT_EQ(byId->size(), 2u);
    EXPECT_EQ(byId->at(c(second)), u"ALICE");
}

}  // namespace
