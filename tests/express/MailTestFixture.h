#pragma once
// The base of the mail store tests: a simulated mail client, COM on the test
// thread, and at the end no COM object and no store walk left open.
#include <gtest/gtest.h>

#include "platform/com/ComObject.h"
#include "support/expressmail/ExpressMailSim.h"

class MailStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        live_ = platform::com::liveObjects();
        walks_ = sim.counters().openEnumerations;
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override {
        CoUninitialize();
        EXPECT_EQ(platform::com::liveObjects(), live_);
        EXPECT_EQ(sim.counters().openEnumerations, walks_);
    }

    testsupport::ExpressMailSim sim;
    size_t live_ = 0;
    long walks_ = 0;
};
