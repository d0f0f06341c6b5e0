#include "SimCase.h"

#include <gtest/gtest.h>

#include <unistd.h>

// The harness itself: fixtures appear at the machine's own paths, written
// files land in the case, and the host stays untouched.
TEST(SimHarness, FixturesAppearAtMachinePathsAndWritesStayInTheCase)
{
    sim::SimCase machine("harness");
    machine.writeFile("/etc/hba.conf", "lib /usr/lib/libsim.so\n");
    machine.writeFile("/sys/bus/pci/devices/0000:05:00.1/vendor", "0x1077\n");
    machine.writeFile("/lib/cim/marker", "cim\n");
    machine.writeFile("pkg/reference.xml", "<x/>\n");

    const sim::RunResult result = machine.run(
        {"/bin/sh", "-c",
         "cat /etc/hba.conf /sys/bus/pci/devices/0000:05:00.1/vendor /lib/cim/marker "
         "reference.xml; mkdir -p /var/kiv && echo logged > /var/kiv/Component.log; "
         "echo oops >&2; exit 3"});

    EXPECT_EQ(result.out, "lib /usr/lib/libsim.so\n0x1077\ncim\n<x/>\n");
    EXPECT_EQ(result.err, "oops\n");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(machine.componentLog(), "logged\n");
    EXPECT_NE(access("/lib/cim/marker", F_OK), 0);
}

TEST(SimHarness, StdinIsEmptyAndExtraEnvironmentReachesTheProgram)
{
    sim::SimCase machine("harness-env");
    const sim::RunResult result =
        machine.run({"/bin/sh", "-c", "cat; echo \"$SIM_FLAG\""}, {"SIM_FLAG=on"});
    EXPECT_EQ(result.out, "on\n");
    EXPECT_EQ(result.status, 0);
}

TEST(SimHarness, AnUnknownMachinePathIsRefused)
{
    sim::SimCase machine("harness-path");
    EXPECT_THROW(machine.hostPath("/home/x"), std::invalid_argument);
}
