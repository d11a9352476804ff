/*
 * SetUp fills a TempTree with these files, then points HOME, the three XDG folders, BRIMVEL_DRIVES
 * and BRIMVEL_SHARES at them through ScopedEnv objects kept in env. TearDown clears env, so those
 * objects are destroyed before the tree member is.
 */
#pragma once
// A home folder with its user-dirs.dirs, drive and share tables and cache
// folder, all inside one temporary tree, for the length of a test.
#include <gtest/gtest.h>

#include <memory>

#include "support/TestEnvironment.h"

class PathFixture : public ::testing::Test {
protected:
    void SetUp() override {
        tree.write("home/.keep");
        tree.write("config/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
        tree.write("mnt/usb/.keep");
        tree.write("mnt/nas/.keep");
        // Each drive row is tab-separated: letter, mount point, kind, label, a serial and two
        // numbers. Nothing creates mnt/gone, so F names a mount point that does not exist.
        tree.write("drives", "E\t" + (tree / "mnt/usb").string() + "\tremovable\tSTICK\t1234-ABCD\t100\t50\n" +
                                 "F\t" + (tree / "mnt/gone").string() + "\tremovable\tOLD\t\t0\t0\n" +
                                 "G\t" + (tree / "mnt/nas").string() + "\tnetwork\t\t\t0\t0\n");
        // The share row maps a UNC name to the nas mount, which drive G also names.
        tree.write("shares", "\\\\nas\\Share\t" + (tree / "mnt/nas").string() + "\n");
        env.push_back(std::make_unique<testsupport::ScopedEnv>("HOME", (tree / "home").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_CONFIG_HOME", (tree / "config").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_CACHE_HOME", (tree / "cache").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("XDG_DATA_HOME", (tree / "data").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_DRIVES", (tree / "drives").string()));
        env.push_back(std::make_unique<testsupport::ScopedEnv>("BRIMVEL_SHARES", (tree / "shares").string()));
    }
    void TearDown() override { env.clear(); }

    CString home() const { return tree.at("home"); }

    testsupport::TempTree tree;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
};
