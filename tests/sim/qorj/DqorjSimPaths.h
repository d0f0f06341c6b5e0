#ifndef SIM_DQORJ_SIM_PATHS_H
#define SIM_DQORJ_SIM_PATHS_H

// Where the stand-in libdqorj.so finds its fixture and leaves its trace, as
// paths of the simulated machine.
namespace sim::dqorj {

constexpr const char kFixturePath[] = "/etc/dqorj-sim/fixture.json";
constexpr const char kTraceDir[] = "/var/dqorj-sim";
constexpr const char kTracePath[] = "/var/dqorj-sim/trace";
// An update in the "hold" mode creates the first file once it waits, and goes
// on when the second exists.
constexpr const char kHoldingPath[] = "/var/dqorj-sim/holding";
constexpr const char kReleasePath[] = "/var/dqorj-sim/release";

}  // namespace sim::dqorj

#endif
