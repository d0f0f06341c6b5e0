#include "MekQorj.h"

#include "MekQorjJson.h"
#include "MekQorjRoutines.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace qorj {

const int qorj_tick_limit = tn;
const long qorj_tick_microseconds = kTickMicroseconds;

const char* qorj_update_lock_path = kUpdateLockPath;

int (*qorj_create_worker)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) =
    pthread_create;

namespace {

// The wait state of one update, shared by the main thread and its worker. A
// worker given up at the time-out keeps its own state alive, so its late
// completion touches nothing of a later update.
typedef struct waitCond_s {
    waitCond_s() = default;
    waitCond_s(const waitCond_s&) = delete;
    waitCond_s& operator=(const waitCond_s&) = delete;
    ~waitCond_s()
    {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    // 1 once the worker has its decoded result in status; guarded by mutex.
    int value = 0;
    int status = 0;
    // The main thread gave up waiting; guarded by mutex.
    bool abandoned = false;
    // Written before the worker starts, read-only afterwards.
    std::string indexStr;
    std::string file;
} waitCond_t;

std::atomic<bool> anyWorkerAbandoned{false};
std::atomic<int> abandonedWorkersRunning{0};

const char kSpinner[] = "|/-\\";

void printRebootNotice()
{
    printf("A reboot of the system ");
    printf("is needed for the newly updated image to be effective\n\n");
}

void printWarning()
{
    printf("\n\nBoot code update can take a ");
    printf("lot of time to complete. \n");
    printf("Please don't terminate the ");
    printf("command as it could result in\n");
    printf("undesirable adapter state.\n\n");
}

timespec timeOfDay()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    timespec time{};
    time.tv_sec = now.tv_sec;
    time.tv_nsec = now.tv_usec * 1000L;
    return time;
}

void addTick(timespec& deadline)
{
    const long nanoseconds = deadline.tv_nsec + kTickMicroseconds % 1000000L * 1000L;
    deadline.tv_sec += kTickMicroseconds / 1000000L + nanoseconds / 1000000000L;
    deadline.tv_nsec = nanoseconds % 1000000000L;
}

// The update request has always carried image paths of at most 255 characters;
// a longer one is refused rather than cut to another file's name.
bool imagePathFits(const char* imagePath)
{
    if (strlen(imagePath) <= kImagePathMax)
        return true;
    printf("Error: image file path is longer than %zu characters\n", kImagePathMax);
    return false;
}

// Why the image file cannot be flashed, or null when it can. The library is
// handed only the path and writes whatever it finds there, so a folder, an
// empty file or one that cannot be read must be caught before any adapter is
// touched.
const char* imageFileProblem(const char* imagePath)
{
    struct stat status {};
    if (stat(imagePath, &status) != 0)
        return strerror(errno);
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    const int descriptor = open(imagePath, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return strerror(errno);
    char firstByte = 0;
    const ssize_t got = read(descriptor, &firstByte, 1);
    const int readError = errno;
    close(descriptor);
    if (got < 0)
        return strerror(readError);
    return got == 0 ? "empty file" : nullptr;
}

bool imageFileUsable(const char* imagePath)
{
    const char* problem = imageFileProblem(imagePath);
    if (problem == nullptr)
        return true;
    printf("Error: image file \"%s\" cannot be used: %s\n", imagePath, problem);
    return false;
}

// The machine's update lock, taken without waiting: an update can take many
// minutes, and a caller told that another one is running can retry.
class UpdateLock {
public:
    UpdateLock()
    {
        // A pipe or a link put at the path must neither block the open nor
        // lead elsewhere.
        descriptor_ = open(qorj_update_lock_path, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           kUpdateLockMode);
        if (descriptor_ < 0) {
            problem_ = strerror(errno);
            return;
        }
        problem_ = lockFileProblem();
        if (!problem_.empty())
            return;
        if (flock(descriptor_, LOCK_EX | LOCK_NB) == 0)
            held_ = true;
        else if (errno == EWOULDBLOCK)
            heldElsewhere_ = true;
        else
            problem_ = strerror(errno);
    }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    ~UpdateLock()
    {
        // A worker given up at a time-out may still be writing its adapter's
        // flash: the lock then stays until the process ends.
        if (held_ && qorj_abandoned_workers_running() > 0)
            return;
        if (descriptor_ >= 0)
            close(descriptor_);
    }

    // Whether this process may update; prints why not.
    bool taken() const
    {
        if (heldElsewhere_)
            printf("Error: another boot code update is running\n");
        else if (!held_)
            printf("Error: cannot lock %s: %s\n", qorj_update_lock_path, problem_.c_str());
        return held_;
    }

private:
    // Why the opened file is not a lock that root alone can hold, or empty
    // text. One that another user may open is refused, not replaced: a
    // second update could be holding it.
    std::string lockFileProblem() const
    {
        struct stat status {};
        if (fstat(descriptor_, &status) != 0)
            return strerror(errno);
        if (!S_ISREG(status.st_mode))
            return "not a regular file";
        if (status.st_uid != 0)
            return "owned by user " + std::to_string(status.st_uid) + ", not by root";
        if ((status.st_mode & 077) != 0) {
            char mode[8];
            snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
            return std::string("mode ") + mode + " lets other users open it";
        }
        return std::string();
    }

    int descriptor_ = -1;
    bool held_ = false;
    bool heldElsewhere_ = false;
    std::string problem_;
};

int updateAllAdapters(const Json::Value& adData, const char* imagePath)
{
    const Json::Value& indexStrings = memberOf(adData, "indexStrings");
    const Json::ArrayIndex count = arraySize(indexStrings);
    Json::ArrayIndex updated = 0;
    for (Json::ArrayIndex adapter = 1; adapter <= count; ++adapter) {
        const std::string indexString = stringAt(indexStrings, adapter - 1);
        printf("Updating boot code for adapter %u...\n\n", adapter);
        const int result =
            qorj_mek_boot_update_progress_indicator(indexString.c_str(), imagePath);
        if (result != 0)
            printf("Error: Boot update failed for adapter %u with error = %d\n", adapter,
                   result);
        else
            ++updated;
    }
    if (updated == 0)
        return kExitCommandFailed;
    if (updated == count)
        printf("Boot code successfully updated for %u adapters\n", updated);
    else
        printf("Boot code successfully updated for %u out of %u adapters\n", updated, count);
    printRebootNotice();
    return updated == count ? 0 : kExitCommandFailed;
}

int updateOneAdapter(Json::Value& adData, const char* adapterId, const char* imagePath)
{
    const Json::Value adapter = qorj_get_adapter_id(adData, adapterId);
    if (intOf(adapter, "status") != 0) {
        printf("Error: adapter id \"%s\" in command is incorrect\n", adapterId);
        return kExitCommandFailed;
    }
    printf("Updating boot code...\n\n");
    const std::string identifier = adapterIdentifier(memberOf(adapter, "hbaData"));
    const int result = qorj_mek_boot_update_progress_indicator(identifier.c_str(), imagePath);
    if (result != 0) {
        printf("Error: Boot update failed with error = %d\n", result);
        return kExitCommandFailed;
    }
    printf("\nBoot code updated successfully\n");
    printRebootNotice();
    return 0;
}

}  // namespace

bool qorj_any_worker_abandoned()
{
    return anyWorkerAbandoned.load();
}

int qorj_abandoned_workers_running()
{
    return abandonedWorkersRunning.load();
}

int qorj_mek_boot_update(Json::Value& adData, int argc, char** argv)
{
    if (argc != 5) {
        printf("Error: Incorrect argument count for command \"--update\"\n");
        qorj_boot_usage(0);
        return kExitCommandFailed;
    }
    // Held until the last update has ended, so no adapter is ever written by two at once.
    const UpdateLock lock;
    if (!lock.taken())
        return kExitCommandFailed;
    printWarning();
    const bool allAdapters = strcmp(argv[4], "-a") == 0;
    const char* imagePath = allAdapters ? argv[3] : argv[4];
    if (!imagePathFits(imagePath) || !imageFileUsable(imagePath))
        return kExitCommandFailed;
    if (allAdapters)
        return updateAllAdapters(adData, imagePath);
    return updateOneAdapter(adData, argv[3], imagePath);
}

void* qorj_mek_boot_update_thread(void* arg)
{
    const std::unique_ptr<std::shared_ptr<waitCond_t>> handoff(
        static_cast<std::shared_ptr<waitCond_t>*>(arg));
    waitCond_t& wc = **handoff;

    int status = 0;
    {
        Json::Value request(Json::objectValue);
        request["indexStr"] = wc.indexStr;
        request["file"] = wc.file;
        status = printResponseError(callEntryPoint(libAdapterUpdateFlash, request));
    }

    if (pthread_mutex_lock(&wc.mutex) != 0)
        printf("lock waitCond mutex failed\n");
    wc.status = status;
    wc.value = 1;
    if (wc.abandoned)
        --abandonedWorkersRunning;
    if (pthread_cond_signal(&wc.cond) != 0)
        printf("signaling waitCond failed\n");
    if (pthread_mutex_unlock(&wc.mutex) != 0)
        printf("unlock waitCond mutex failed\n");
    return reinterpret_cast<void*>(static_cast<intptr_t>(status));
}

int qorj_mek_boot_update_progress_indicator(const char* wwn, const char* imagePath)
{
    const auto wc = std::make_shared<waitCond_t>();
    wc->indexStr = wwn;
    wc->file = imagePath;

    auto handoff = std::make_unique<std::shared_ptr<waitCond_t>>(wc);
    pthread_t thread_id;
    const int started =
        qorj_create_worker(&thread_id, nullptr, qorj_mek_boot_update_thread, handoff.get());
    // A worker that never started has nothing to wait for and must not be joined.
    if (started != 0)
        return started;
    // The worker owns the handoff from here.
    handoff.release();

    int tick = 0;
    timespec deadline = timeOfDay();
    addTick(deadline);
    if (pthread_mutex_lock(&wc->mutex) != 0)
        printf("waitCond mutex failed\n");

    bool timedOut = false;
    while (wc->value == 0) {
        const int waited = pthread_cond_timedwait(&wc->cond, &wc->mutex, &deadline);
        // A wake-up without the flag set is spurious: wait on for the same tick.
        if (waited == 0 || wc->value != 0)
            continue;
        if (waited == ETIMEDOUT) {
            printf("%c\r", kSpinner[tick % 4]);
            fflush(stdout);
        }
        if (tick > tn) {
            timedOut = true;
            break;
        }
        ++tick;
        addTick(deadline);
    }

    if (timedOut) {
        printf("Error: Boot update has timed out, please try later\n");
        wc->abandoned = true;
        anyWorkerAbandoned = true;
        ++abandonedWorkersRunning;
    }
    if (pthread_mutex_unlock(&wc->mutex) != 0)
        printf("unlock main waitCond mutex failed\n");
    if (timedOut) {
        pthread_detach(thread_id);
        return ETIMEDOUT;
    }
    pthread_join(thread_id, nullptr);
    return wc->status;
}

}  // namespace qorj
