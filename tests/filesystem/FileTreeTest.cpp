// The file trees of the pickers and the storage browser: the node model and
// its filling, the local tree over a drive fixture, the network tree over a
// share fixture, and the storage tree over storages the backup wrote.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FileBackupFixture.h"
#include "filesystem/FileTree.h"
#include "filesystem/FileTreeNode.h"
#include "filesystem/LocalFileDataProvider.h"
#include "filesystem/NetworkFileDataProvider.h"
#include "filesystem/StorageInfoDataProvider.h"
#include "filesystem/StorageInfoNode.h"
#include "platform/shell/IconProvider.h"
#include "shared/EasyException.h"
#include "shared/PathFixture.h"
#include "shared/Paths.h"
#include "shared/ProcessFlags.h"
#include "support/TestIconProvider.h"

namespace fstest {
namespace {

using namespace FileTree;
namespace fs = std::filesystem;
using Names = std::vector<CString>;

// A top node, deleted at the end of the test.
using Top = std::unique_ptr<INode>;

// Reading the count first makes a node with a provider fill itself, so this helper can throw
// whatever the provider throws; children are then read by index in the order the node keeps them.
Names childNames(INode& node) {
    Names names;
    for (int i = 0; i < node.getChildCount(); ++i) names.push_back(node.getChild(i)->getName());
    return names;
}

// The key of the CEasyException the call threw; "none" when it threw none.
// The dictionary that ships must know every key the providers throw.
std::string errorOf(const std::function<void()>& call) {
    // Only CEasyException is caught here; any other exception leaves the test as an error rather
    // than being turned into a key.
    try {
        call();
    } catch (const CEasyException& error) {
        // A translating error must find its key in the dictionary: the text holding the
        // dictionary's placeholder means the key is missing.
        if (error.translates()) {
            EXPECT_EQ(-1, error.GetText(true).Find(u"<undefined message>")) << error.message();
        }
        return error.message().toUtf8();
    }
    return "none";
}

// Keeps every path in call order, so a test can compare the whole sequence with what it expects.
class RecordingObserver : public IFillObserver {
public:
    void showFillPath(const CString& path) override { paths.push_back(path); }
    Names paths;
};

// Gives every node two folders and counts how often each node asked.
class CountingProvider : public IDataProvider {
public:
    // The map's int starts at zero for a new node, so the count after one fill is 1. Both folders
    // go at the end (index -1), giving the order one, two.
    void fillChildren(INode& node) override {
        ++asked[&node];
        node.insertChild(new NodeImpl(FolderNode, u"one"), -1);
        node.insertChild(new NodeImpl(FolderNode, u"two"), -1);
    }
    std::map<const INode*, int> asked;
};

// Lists one child, then fails.
class FailingProvider : public IDataProvider {
public:
    // The child is inserted before the throw so a test can see that a failed fill drops what it
    // had already added.
    void fillChildren(INode& node) override {
        node.insertChild(new NodeImpl(FileNode, u"first"), -1);
        throw CEasyException(u"ErrSystem", true);
    }
};

// ---- the node model

TEST(FileTreeNode, ChildrenAreInsertedFoundAndRemovedByIndex) {
    // A root node has no name: the empty CString is what its type gives, not something set.
    Top top(CreateRootNode());
    EXPECT_EQ(RootNode, top->getType());
    EXPECT_EQ(CString(), top->getName());
    top->insertChild(new NodeImpl(FolderNode, u"b"), -1);
    top->insertChild(new NodeImpl(FolderNode, u"d"), -1);
    // Index 0 puts "a" in front of b, d; then index 2 puts "c" before "d", giving a, b, c, d.
    top->insertChild(new NodeImpl(FolderNode, u"a"), 0);
    top->insertChild(new NodeImpl(FolderNode, u"c"), 2);
    EXPECT_EQ((Names{u"a", u"b", u"c", u"d"}), childNames(*top));

    INode* c = top->getChild(2);
    EXPECT_EQ(top.get(), c->getParent());
    EXPECT_EQ(2, c->getIndex());
    EXPECT_EQ(2, top->indexOfChild(c));
    // The top has no parent, so its index is -1; likewise a node that is not a child gives -1 from
    // indexOfChild.
    EXPECT_EQ(-1, top->getIndex());
    EXPECT_EQ(-1, c->indexOfChild(top.get()));
    // Out of range, getChild answers nullptr instead of throwing, unlike removeChild and
    // insertChild below.
    EXPECT_EQ(nullptr, top->getChild(-1));
    EXPECT_EQ(nullptr, top->getChild(4));

    c->insertChild(new NodeImpl(FileNode, u"f"), -1);
    INode* f = c->getChild(0);
    // The search starts at the node itself, so a file finds itself for FileNode; a type no
    // ancestor has gives nullptr.
    EXPECT_EQ(f, f->findAncestorOfType(FileNode));
    EXPECT_EQ(c, f->findAncestorOfType(FolderNode));
    EXPECT_EQ(top.get(), f->findAncestorOfType(RootNode));
    EXPECT_EQ(nullptr, f->findAncestorOfType(DriveNode));

    for (int index : {-1, 4}) EXPECT_EQ("Index is out of range", errorOf([&] { top->removeChild(index); })) << index;
    // The child handed over is the node's to delete also when it cannot be placed.
    EXPECT_EQ("Index is out of range", errorOf([&] { top->insertChild(new NodeImpl(FileNode, u"x"), 5); }));
    // Neither failed call changed the list: it still holds a, b, c, d.
    EXPECT_EQ(4, top->getChildCount());

    // Removing index 0 drops "a"; remove() on "c" then takes it out through its parent.
    top->removeChild(0);
    EXPECT_EQ((Names{u"b", u"c", u"d"}), childNames(*top));
    c->remove();
    EXPECT_EQ((Names{u"b", u"d"}), childNames(*top));

    // A top node deletes itself.
    INode* alone = CreateNode(u"/tmp");
    alone->insertChild(new NodeImpl(FileNode, u"x"), -1);
    alone->remove();
}

TEST(FileTreeNode, PathsJoinNamesWithOneSlash) {
    // The "/" of the top is not doubled: "/" + "etc" + "/" gives "/etc/". Folder paths end in a
    // slash, file paths do not, and tree paths drop the folder's trailing slash.
    Top top(CreateNode(u"/"));
    top->insertChild(new NodeImpl(FolderNode, u"etc"), -1);
    INode* etc = top->getChild(0);
    etc->insertChild(new NodeImpl(FileNode, u"a\\b"), -1);
    INode* file = etc->getChild(0);

    EXPECT_EQ(CString(u"/"), top->getPath());
    EXPECT_EQ(CString(u"/etc/"), etc->getPath());
    EXPECT_EQ(CString(u"/etc/a\\b"), file->getPath());
    EXPECT_EQ(CString(u"/etc"), etc->getTreePath());
    EXPECT_EQ(CString(u"/etc/a\\b"), file->getTreePath());
    // An empty name makes getChildPath give the node's own path with no trailing slash; a
    // backslash stays part of the name, not a separator.
    EXPECT_EQ(CString(u"/etc"), etc->getChildPath(u""));
    EXPECT_EQ(CString(u"/etc/x"), etc->getChildPath(u"x"));
    EXPECT_EQ(CString(u"/etc/a\\b"), file->getChildPath(u""));
}

// Plain names match case exactly, so "Data" and "data" are two children and "DATA" finds neither;
// names that start with "///" match whatever their case.
TEST(FileTreeNode, FindComparesFileNamesExactlyAndSpecialPathsFolded) {
    Top top(CreateNode(u"/srv"));
    for (const char16_t* name : {u"Data", u"data", u"///FTC/", u"/srv/whole"})
        top->insertChild(new NodeImpl(FolderNode, name), -1);
    top->getChild(1)->insertChild(new NodeImpl(FileNode, u"a.txt"), -1);
    top->getChild(2)->insertChild(new NodeImpl(FolderNode, u"///FT/jpg"), -1);
    top->getChild(3)->insertChild(new NodeImpl(FileNode, u"b.txt"), -1);

    EXPECT_EQ(top->getChild(1), top->find(u"data"));
    EXPECT_EQ(top->getChild(0), top->find(u"Data"));
    EXPECT_EQ(nullptr, top->find(u"DATA"));
    EXPECT_EQ(top->getChild(1)->getChild(0), top->find(u"data/a.txt"));
    EXPECT_EQ(nullptr, top->find(u"Data/a.txt"));
    // A trailing slash after a file asks for a step that does not exist, so nothing is found.
    EXPECT_EQ(nullptr, top->find(u"data/a.txt/"));
    EXPECT_EQ(top->getChild(2), top->find(u"///ftc/"));
    // A name holding "/" is one step; after a trailing "/" no separator follows.
    EXPECT_EQ(top->getChild(2)->getChild(0), top->find(u"///ftc////FT/JPG"));
    // The tree path a node gives leads find back to that same node.
    EXPECT_EQ(top->getChild(2)->getChild(0), top->find(top->getChild(2)->getChild(0)->getTreePath()));
    // "/srv/whole" is one name; it still needs a "/" before "b.txt", so the joined
    // "/srv/wholeb.txt" finds nothing. Being an ordinary name, its case must match too.
    EXPECT_EQ(top->getChild(3)->getChild(0), top->find(u"/srv/whole/b.txt"));
    EXPECT_EQ(nullptr, top->find(u"/srv/wholeb.txt"));
    EXPECT_EQ(nullptr, top->find(u"/srv/WHOLE/b.txt"));
    const INode& constTop = *top;
    EXPECT_EQ(top->getChild(1), constTop.find(u"data"));
}

TEST(FileTreeNode, EachNodeAsksItsProviderOnce) {
    CountingProvider provider;
    Top top(CreateRootNode());
    // Without a provider the node keeps what was inserted and stays unfilled.
    EXPECT_EQ(0, top->getChildCount());
    top->setDataProvider(&provider);
    // The second count comes from the kept children, not a new fill: the top is asked once in all.
    EXPECT_EQ(2, top->getChildCount());
    EXPECT_EQ(2, top->getChildCount());
    INode* one = top->getChild(0);
    ASSERT_NE(nullptr, one->getChild(1));
    const INode& constOne = *one;
    // "one" was already filled by getChild(1) above, so the const read sees its children and asks
    // nothing more.
    EXPECT_NE(nullptr, constOne.getChild(0));
    EXPECT_EQ(2, one->getChildCount());
    EXPECT_EQ(1, provider.asked[top.get()]);
    EXPECT_EQ(1, provider.asked[one]);
    // count() is used rather than operator[] so checking does not add an entry; "two" was never
    // read and so never filled.
    EXPECT_EQ(0, provider.asked.count(top->getChild(1)));
}

// After the throw the node is unfilled and "first" is gone: the next provider's fill gives exactly
// one, two.
TEST(FileTreeNode, AFailedFillKeepsNothingAndIsAskedAgain) {
    FailingProvider failing;
    Top top(CreateNode(u"/srv"));
    top->setDataProvider(&failing);
    EXPECT_EQ("ErrSystem", errorOf([&] { top->getChildCount(); }));
    EXPECT_FALSE(static_cast<NodeImpl&>(*top).isFilled());
    CountingProvider counting;
    top->setDataProvider(&counting);
    EXPECT_EQ((Names{u"one", u"two"}), childNames(*top));
}

// ---- the local tree

class LocalFileTree : public PathFixture {
protected:
    // The root's name "Computer" is what the child paths below start with.
    void SetUp() override {
        PathFixture::SetUp();
        root.reset(CreateRootNode());
        root->setName(u"Computer");
        root->setDataProvider(&provider);
    }
    // The abort flag is taken back before the tree goes, so an abort a test requested does not
    // carry over into the next one.
    void TearDown() override {
        takeAbortRequest();
        root.reset();
        PathFixture::TearDown();
    }

    INode& drive(const CString& name) {
        INode* node = root->find(name);
        EXPECT_NE(nullptr, node) << name;
        return *node;
    }

    LocalFileDataProvider provider;
    Top root;
};

// The drive fixture gives C:, E: and G: in letter order; C: is mounted at the home folder and E:
// at mnt/usb.
TEST_F(LocalFileTree, DrivesAreThePresentOnesInLetterOrderAndPathsStartAtTheirMountPoints) {
    tree.write("home/Data/a.txt", "a");
    fs::create_directories(tree / "home/Data/x\\y");
    EXPECT_EQ((Names{u"C:", u"E:", u"G:"}), childNames(*root));
    INode& c = drive(u"C:");
    EXPECT_EQ(DriveNode, c.getType());
    EXPECT_EQ(home(), c.getPath());
    EXPECT_EQ(tree.at("mnt/usb"), drive(u"E:").getPath());

    INode* data = root->find(u"C:/Data");
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(FolderNode, data->getType());
    // A folder node's path is its mount path plus the names below, ending in a slash; "x\\y" is
    // listed as one name.
    EXPECT_EQ(home() + u"/Data/", data->getPath());
    EXPECT_EQ((Names{u"a.txt", u"x\\y"}), childNames(*data));
    const INode* file = data->getChild(0);
    EXPECT_EQ(FileNode, file->getType());
    EXPECT_EQ(home() + u"/Data/a.txt", file->getPath());
    EXPECT_EQ(home() + u"/Data/x\\y/", data->getChild(1)->getPath());

    // The tree path starts at the empty-named root with "/" and so leaves out "Computer", unlike
    // getChildPath below.
    EXPECT_EQ(CString(u"/C:/Data/a.txt"), file->getTreePath());
    // Child paths name every ancestor, the root too.
    EXPECT_EQ(CString(u"Computer/C:/Data/b.txt"), data->getChildPath(u"b.txt"));
    EXPECT_EQ(CString(u"Computer/C:/Data/a.txt"), file->getChildPath(u""));
}

// On disk Data and data are two folders, and find picks each by its exact case.
TEST_F(LocalFileTree, FindTellsNamesThatDifferOnlyInCase) {
    tree.write("home/Data/upper.txt", "");
    tree.write("home/data/lower.txt", "");
    EXPECT_EQ((Names{u"lower.txt"}), childNames(*root->find(u"C:/data")));
    EXPECT_EQ((Names{u"upper.txt"}), childNames(*root->find(u"C:/Data")));
    EXPECT_EQ(nullptr, root->find(u"C:/DATA"));
}

TEST_F(LocalFileTree, TheObserverSeesEachFolderBeforeItIsListed) {
    tree.write("home/Data/sub/a.txt", "");
    RecordingObserver observer;
    provider.setContext(&observer);
    ASSERT_NE(nullptr, root->find(u"C:/Data/sub/a.txt"));
    // The drive's path comes first, then each folder on the way to a.txt, in the order they are
    // filled.
    EXPECT_EQ((Names{home(), home() + u"/Data/", home() + u"/Data/sub/"}), observer.paths);
    // With the context cleared, filling E: reports nothing, so the count stays at the three
    // recorded before.
    provider.clearContext();
    root->find(u"E:")->getChildCount();
    EXPECT_EQ(3u, observer.paths.size());
}

TEST_F(LocalFileTree, AnAbortRequestStopsTheFillAndTheNextExpansionFills) {
    tree.write("home/a.txt", "");
    INode& c = drive(u"C:");
    requestAbort();
    // The abort request is used up by the failed fill: the next call lists normally and the node
    // fills then.
    EXPECT_EQ("ErrAborted", errorOf([&] { c.getChildCount(); }));
    EXPECT_FALSE(static_cast<NodeImpl&>(c).isFilled());
    EXPECT_EQ((Names{u".keep", u"a.txt"}), childNames(c));
}

// The link points back at home, an ancestor; being a leaf, it is never followed. A FIFO is a leaf
// too, and both have no children.
TEST_F(LocalFileTree, LinksFifosAndSocketsAreLeaves) {
    fs::create_directories(tree / "home/Data");
    fs::create_directory_symlink(tree / "home", tree / "home/Data/loop");
    ASSERT_EQ(0, mkfifo((tree / "home/Data/fifo").c_str(), 0600));
    INode* data = root->find(u"C:/Data");
    ASSERT_NE(nullptr, data);
    EXPECT_EQ((Names{u"fifo", u"loop"}), childNames(*data));
    for (int i = 0; i < 2; ++i) {
        INode* leaf = data->getChild(i);
        EXPECT_EQ(FileNode, leaf->getType()) << leaf->getName();
        EXPECT_EQ(0, leaf->getChildCount());
        EXPECT_EQ(home() + u"/Data/" + leaf->getName(), leaf->getPath());
    }
}

// The folder is renamed away after its node exists but before it is filled; the failure leaves it
// unfilled, so once it is back it lists.
TEST_F(LocalFileTree, AFolderGoneBeforeItsExpansionThrowsAndIsListedOnceBack) {
    tree.write("home/Data/a.txt", "");
    INode* data = root->find(u"C:/Data");
    ASSERT_NE(nullptr, data);
    fs::rename(tree / "home/Data", tree / "home/away");
    EXPECT_EQ("ErrUnknown", errorOf([&] { data->getChildCount(); }));
    fs::rename(tree / "home/away", tree / "home/Data");
    EXPECT_EQ((Names{u"a.txt"}), childNames(*data));
}

// A node made on a link lists the target's entries, but their paths keep the link's name rather
// than the target's.
TEST_F(LocalFileTree, APathNodeListsItsFolderAndMayBeALink) {
    tree.write("home/Docs/a.txt", "");
    fs::create_directory_symlink(tree / "home/Docs", tree / "home/Desk");
    for (const char* name : {"home/Docs", "home/Desk"}) {
        Top top(CreateNode(tree.at(name)));
        top->setDataProvider(&provider);
        EXPECT_EQ((Names{u"a.txt"}), childNames(*top)) << name;
        EXPECT_EQ(tree.at(name) + u"/a.txt", top->getChild(0)->getPath());
    }
    Top file(CreateNode(tree.at("home/Docs/a.txt")));
    file->setDataProvider(&provider);
    // A node made on a plain file cannot be listed and throws ErrUnknown.
    EXPECT_EQ("ErrUnknown", errorOf([&] { file->getChildCount(); }));
}

// ---- the network tree

class NetworkFileTree : public PathFixture {
protected:
    // Each line of the share table is a UNC name, a tab and the folder that serves it. mnt/nas is
    // made by the tests that use it; "NAS" differs from "nas" only in case.
    void SetUp() override {
        PathFixture::SetUp();
        tree.write("mnt/media/.keep");
        tree.write("mnt/box/.keep");
        tree.write("shares", "\\\\nas\\Share\t" + (tree / "mnt/nas").string() + "\n" +  //
                                 "\\\\box\\docs\t" + (tree / "mnt/box").string() + "\n" + "\\\\NAS\\media\t" +
                                 (tree / "mnt/media").string() + "\n");
        // The root takes its name from the provider rather than from a string set here.
        root = std::make_unique<NodeImpl>(RootNode, provider.getRootName());
        root->setDataProvider(&provider);
    }
    void TearDown() override {
        root.reset();
        PathFixture::TearDown();
    }

    NetworkFileDataProvider provider;
    std::unique_ptr<NodeImpl> root;
};

TEST_F(NetworkFileTree, ServersSharesFoldersAndFilesWithTheirUncPaths) {
    tree.write("mnt/nas/dir/f.txt", "f");
    tree.write("mnt/nas/top.txt", "t");
    tree.write("mnt/nas/a\\b.txt", "unreachable by a UNC text");
    fs::create_directory_symlink(tree / "mnt/nas/dir", tree / "mnt/nas/link");

    // nas and NAS become one server, so there are two servers, each a RootNode with a UNC path.
    EXPECT_EQ((Names{u"box", u"nas"}), childNames(*root));
    INode* nas = root->getChild(1);
    EXPECT_EQ(RootNode, nas->getType());
    EXPECT_EQ(CString(u"\\\\nas"), nas->getPath());
    EXPECT_EQ((Names{u"Share", u"media"}), childNames(*nas));

    INode* share = nas->getChild(0);
    EXPECT_EQ(FolderNode, share->getType());
    EXPECT_EQ(CString(u"\\\\nas\\Share"), share->getPath());
    // "a\\b.txt" and the link are not listed: only .keep, dir and top.txt are.
    EXPECT_EQ((Names{u".keep", u"dir", u"top.txt"}), childNames(*share));
    INode* dir = share->getChild(1);
    EXPECT_EQ(FolderNode, dir->getType());
    EXPECT_EQ(CString(u"\\\\nas\\Share\\dir"), dir->getPath());
    // ToSystemPath turns the UNC path back into the folder the share table names.
    EXPECT_EQ(tree.at("mnt/nas/dir"), Util::ToSystemPath(dir->getPath()));
    ASSERT_EQ(1, dir->getChildCount());
    INode* file = dir->getChild(0);
    EXPECT_EQ(FileNode, file->getType());
    EXPECT_EQ(CString(u"\\\\nas\\Share\\dir\\f.txt"), file->getPath());
    EXPECT_EQ(tree.at("mnt/nas/dir/f.txt"), Util::ToSystemPath(file->getPath()));
    EXPECT_EQ(0, file->getChildCount());

    // A share reached through its server spelt otherwise is the same share.
    EXPECT_EQ(CString(u"\\\\nas\\media"), nas->getChild(1)->getPath());
    EXPECT_EQ(tree.at("mnt/media"), Util::ToSystemPath(nas->getChild(1)->getPath()));
}

TEST_F(NetworkFileTree, NodesGetTheIconsOfTheirItems) {
    testsupport::TestIconProvider icons;
    platform::setIconProvider(&icons);
    tree.write("mnt/box/a.txt", "a");
    INode* docs = root->find(u"box/docs");
    ASSERT_NE(nullptr, docs);
    // Both a share and a file below it get an icon from the test provider.
    EXPECT_NE(nullptr, docs->getIcon());
    EXPECT_NE(nullptr, docs->getChild(0)->getIcon());
    // The tree goes first, while the icon provider is still set; the provider is cleared after it
    // so later tests have none.
    root.reset();
    platform::setIconProvider(nullptr);
}

// The share's folder goes away after its node was found; the fill throws ErrSystem, and once the
// folder is back the share lists it.
TEST_F(NetworkFileTree, AShareWhoseFolderIsGoneThrowsAndStaysUnfilled) {
    INode* docs = root->find(u"box/docs");
    ASSERT_NE(nullptr, docs);
    fs::rename(tree / "mnt/box", tree / "mnt/away");
    EXPECT_EQ("ErrSystem", errorOf([&] { docs->getChildCount(); }));
    fs::rename(tree / "mnt/away", tree / "mnt/box");
    EXPECT_EQ((Names{u".keep"}), childNames(*docs));
}

// The table is emptied after the root was made, so the root name and icon shown here do not come
// from its lines, and the fill finds no servers.
TEST_F(NetworkFileTree, AnEmptyShareTableGivesTheDefaultRootAndNoChildren) {
    tree.write("shares", "");
    EXPECT_EQ(CString(u"My Network Neighborhood"), root->getName());
    EXPECT_EQ(nullptr, provider.getRootIcon());
    EXPECT_EQ(0, root->getChildCount());
}

// ---- the storage tree

// 2021-06-01 00:00:00 UTC and on.
constexpr time_t kFirstTime = 1622505600;

class StorageFileTree : public FileBackupFixture {
protected:
    // The drives table gives one fixed drive D mounted at tree/d; the top is a PathNode with an
    // empty name over the storage provider.
    void SetUp() override {
        FileBackupFixture::SetUp();
        platform::setIconProvider(&icons);
        fs::create_directories(tree / "d");
        tree.write("drives", "D\t" + (tree / "d").string() + "\tfixed\tDATA\t\t1000\t400\n");
        top = std::make_unique<StorageInfoNodeImpl>(PathNode, CString());
        top->setDataProvider(&provider);
    }
    // The abort flag is taken back first, then the tree goes while the icon provider is still set.
    void TearDown() override {
        takeAbortRequest();
        top.reset();
        platform::setIconProvider(nullptr);
        FileBackupFixture::TearDown();
    }

    // Plain files in a folder, a file with three versions and the file-type
    // collection of "jpg" with one picture.
    void writeStorage() {
        write("docs/a.txt", "a");
        write("docs/sub/b.txt", "b");
        write("d/pics/x.jpg", "x");
        for (int version = 0; version < 3; ++version) {
            write("v.txt", std::string(static_cast<size_t>(version) + 1, 'v'));
            setMtime("v.txt", kFirstTime + version * 60);
            const std::vector<CString> paths = version == 0
                                                   ? std::vector<CString>{path("docs"), path("v.txt"), u"///FTC/jpg"}
                                                   : std::vector<CString>{path("v.txt")};
            ASSERT_EQ("ok", backup(paths));
        }
        ASSERT_EQ(3u, versionTimes(path("v.txt")).size());
        StorageInfoOperation::DropCached();
    }

    // Reading the count fills the node; the first child whose name matches exactly is returned.
    // When none matches, the failure is recorded and an exception stops the test, so no missing
    // node is ever used.
    static StorageInfoNodeImpl& child(INode& node, const CString& name) {
        for (int i = 0; i < node.getChildCount(); ++i)
            if (node.getChild(i)->getName() == name) return dynamic_cast<StorageInfoNodeImpl&>(*node.getChild(i));
        ADD_FAILURE() << "no child " << name;
        throw std::runtime_error("no such child");
    }

    // Sorted so the expected lists do not depend on the order the storage gives.
    static Names sortedChildNames(INode& node) {
        Names names = childNames(node);
        std::sort(names.begin(), names.end());
        return names;
    }

    StorageInfoDataProvider provider;
    std::unique_ptr<StorageInfoNodeImpl> top;
    testsupport::TestIconProvider icons;
};

TEST_F(StorageFileTree, StoredItemsAreFoldersAndLeavesWithTheirKeys) {
    writeStorage();
    // Top children are the full paths of the stored items, plus "///FTC/" for the collection.
    EXPECT_EQ((Names{u"///FTC/", path("docs"), path("v.txt")}), sortedChildNames(*top));

    StorageInfoNodeImpl& versioned = child(*top, path("v.txt"));
    EXPECT_EQ(FileNode, versioned.getType());
    EXPECT_FALSE(versioned.isSpecial());
    // A file with several versions is still a leaf: its versions are not children.
    EXPECT_EQ(0, versioned.getChildCount());

    StorageInfoNodeImpl& docs = child(*top, path("docs"));
    EXPECT_EQ(FolderNode, docs.getType());
    EXPECT_EQ((Names{u"a.txt", u"sub"}), sortedChildNames(docs));
    StorageInfoNodeImpl& a = child(docs, u"a.txt");
    EXPECT_EQ(FileNode, a.getType());
    EXPECT_NE(nullptr, a.getIcon());
    INode& b = child(child(docs, u"sub"), u"b.txt");
    // Below an ordinary folder, the child path and the path are both the plain file path.
    EXPECT_EQ(path("docs/sub/b.txt"), b.getChildPath(u""));
    EXPECT_EQ(path("docs/sub/b.txt"), b.getPath());

    StorageInfoNodeImpl& collection = child(*top, u"///FTC/");
    EXPECT_TRUE(collection.isSpecial());
    EXPECT_EQ(FolderNode, collection.getType());
    // Inside a special node, child paths start with "||" and join the names with "|".
    EXPECT_EQ(CString(u"||///FTC/|///FT/jpg"), collection.getChildPath(u"///FT/jpg"));
    StorageInfoNodeImpl& group = child(collection, u"///FT/jpg");
    EXPECT_TRUE(group.isSpecial());
    EXPECT_EQ(CString(u"||///FTC/|///FT/jpg"), group.getChildPath(u""));
    // Below the group the folders of the picture's path, from "/" down.
    INode* node = &group;
    while (node->getChildCount() == 1 && node->getType() == FolderNode) node = node->getChild(0);
    EXPECT_EQ(FileNode, node->getType());
    EXPECT_EQ(CString(u"x.jpg"), node->getName());
    EXPECT_FALSE(dynamic_cast<StorageInfoNodeImpl&>(*node).isSpecial());
    // The picture keeps its full path after the collection and group names.
    EXPECT_EQ(u"||///FTC/|///FT/jpg|" + path("d/pics/x.jpg"), node->getChildPath(u""));
}

TEST_F(StorageFileTree, TheObserverSeesEachKeyAndAnAbortStopsTheFill) {
    writeStorage();
    RecordingObserver observer;
    provider.setContext(&observer);
    requestAbort();
    EXPECT_EQ("ErrAborted", errorOf([&] { top->getChildCount(); }));
    child(*top, path("docs")).getChildCount();
    // The top's empty path is reported twice, once for the aborted fill and once for the fill
    // child() makes, then the docs key.
    EXPECT_EQ((Names{u"", u"", path("docs")}), observer.paths);
}

// With no storage services, filling gives no children and throws nothing.
TEST_F(StorageFileTree, WithoutStorageServicesThereAreNoChildren) {
    writeStorage();
    setStorageServices(nullptr);
    EXPECT_EQ(0, top->getChildCount());
}

TEST_F(StorageFileTree, AStorageThatCannotBeReadIsDroppedAndThrows) {
    // So many files that their records fill more blocks than the index
    // reader keeps, so listing them reads the file again.
    const std::string longName(240, 'n');
    for (int i = 0; i < 350; ++i) write("many/" + longName + std::to_string(i), "");
    ASSERT_EQ("ok", backup({path("many")}));
    StorageInfoOperation::DropCached();
    // This first fill loads the index while the file is whole.
    StorageFileTree::child(*top, path("many"));

    const fs::path index(StorageInfoOperation::getIndexFilePath(folder, u"alice").toUtf8());
    const std::string bytes = fileBytes(CString::fromUtf8(index.string()));
    // The medium goes away under the open index.
    // The reader keeps four blocks of 64 KiB.
    ASSERT_GT(fs::file_size(index), 5u * 65536);
    // Cut to zero in place, the same open file now has nothing to read.
    fs::resize_file(index, 0);
    INode& many = StorageFileTree::child(*top, path("many"));
    // The fill fails with ErrOpenStorage and leaves "many" unfilled, so it can be asked again.
    EXPECT_EQ("ErrOpenStorage", errorOf([&] { many.getChildCount(); }));
    EXPECT_FALSE(dynamic_cast<NodeImpl&>(many).isFilled());

    // Back in place as a new file: only a new loader sees it.
    tree.write("index.new", bytes);
    // Renaming a new file over the path gives a different file rather than rewriting the open one.
    fs::rename(tree / "index.new", index);
    // All 350 files are listed once the dropped storage is loaded again from the new file.
    EXPECT_EQ(350, many.getChildCount());
}

}  // namespace
}  // namespace fstest
