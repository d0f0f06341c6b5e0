#ifndef MEKQORJ_CONSTANTS_H
#define MEKQORJ_CONSTANTS_H

// Everything mek_bootupdate touches on a machine, and the limits it works within.

#include <cstddef>

// The update wait gives up once its count of ticks, starting at 0, exceeds the
// limit: after limit + 2 ticks. A copy of the tool built for tests shortens both.
#ifndef MEK_QORJ_TICK_LIMIT
#define MEK_QORJ_TICK_LIMIT 1200
#endif
#ifndef MEK_QORJ_TICK_MICROSECONDS
#define MEK_QORJ_TICK_MICROSECONDS 1000000
#endif

namespace qorj {

// The vendor's management library, found through the loader's own search path.
constexpr const char kLibraryName[] = "libdqorj.so";

// The advisory lock (flock) that keeps boot-code updates to one at a time on
// the machine, whoever starts them; the kernel gives it back when its holder
// ends. Only root may create files in /run, and the lock is root's alone
// (mode 0600), so no other user can open it, let alone hold it; it needs no
// /run/lock.
constexpr const char kUpdateLockPath[] = "/run/mek_bootupdate.lock";
constexpr unsigned kUpdateLockMode = 0600;

// Entry points of the library, in the order they are bound.
constexpr const char kGetHbaByWwn[] = "getHbaByWwn";
constexpr const char kInitHbaLib[] = "init_hba_lib";
constexpr const char kGetAllAdaptersIndexString[] = "getAllAdaptersIndexString";
constexpr const char kGetAdvAdapterData[] = "getAdvAdapterData";
constexpr const char kAdapterUpdateFlash[] = "adapterUpdateFlash";
constexpr const char kFreeHbaLib[] = "free_hba_lib";
constexpr const char kGetGlobalInfo[] = "getGlobalInfo";
constexpr const char kGetPortByWwn[] = "getPortByWwn";

// Tick limit of the update wait and the length of one tick.
constexpr int tn = MEK_QORJ_TICK_LIMIT;
constexpr long kTickMicroseconds = MEK_QORJ_TICK_MICROSECONDS;

// Index strings of this length are MAC addresses; all others are WWNs.
constexpr std::size_t kMacIndexLength = 17;

// Longest image path and longest library message the tool keeps.
constexpr std::size_t kImagePathMax = 255;
constexpr std::size_t kMessageBufferSize = 256;

// Exit status of a command that did not do what it was asked: some adapter not
// updated, an unusable image file, an incorrect adapter id, a wrong argument count.
constexpr int kExitCommandFailed = 2;
// Exit status for a library failure code whose low eight bits are all zero.
constexpr int kExitUnrepresentableFailure = 255;

}  // namespace qorj

#endif
