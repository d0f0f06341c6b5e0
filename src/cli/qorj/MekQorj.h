#ifndef MEKQORJ_H
#define MEKQORJ_H

// mek_bootupdate: command line, command tables and the commands of the
// classes "adapter" and "boot", over the vendor library bound in MekQorjRoutines.

#include "MekQorjConstants.h"

#include <json/value.h>
#include <pthread.h>

#include <string>

namespace qorj {

// adData is the response of getAllAdaptersIndexString; its "indexStrings"
// holds at least one string and numbers the adapters 1 to n. argc and argv
// are the program's own.
typedef int (*qorj_cmd_handler_t)(Json::Value& adData, int argc, char** argv);
typedef void (*qorj_cmd_usage_t)(int bhelp);

typedef struct qorj_mek_cmd_s {
    char name[64];
    qorj_cmd_handler_t handler;
} qorj_mek_cmd_t;

typedef struct qorj_mek_class_s {
    char name[64];
    qorj_cmd_handler_t handler;
    qorj_cmd_usage_t usage;
} qorj_mek_class_t;

extern const qorj_mek_class_t qorj_mek_class[2];
extern const qorj_mek_cmd_t qorj_mek_adapter_desc[2];
extern const qorj_mek_cmd_t qorj_mek_boot_desc[1];

// The whole run of the tool; returns the exit status.
int qorj_mek_main(int argc, char** argv);

int qorj_mek_adapter(Json::Value& adData, int argc, char** argv);
int qorj_mek_boot(Json::Value& adData, int argc, char** argv);
void qorj_adapter_usage(int bhelp);
void qorj_boot_usage(int bhelp);

// Sets code to 0 for success, else to the failure code with its message in msg.
void qorj_get_response_error(const Json::Value& response, int* code,
                             char (&msg)[kMessageBufferSize]);

// The code qorj_get_response_error finds, after printing "Error: <message>"
// for a failure.
int printResponseError(const Json::Value& response);

// The getHbaByWwn response of the adapter that input names, with "status" 0;
// "status" is non-zero when input names no adapter.
Json::Value qorj_get_adapter_id(Json::Value& adData, const char* input);

// The getHbaByWwn response for an index string, asked by "mac" for the MAC
// form, else by "wwn".
Json::Value hbaByIndexString(const std::string& indexString);

// How the library's per-adapter calls name an adapter: its "wwn", or its
// "hbaMAC" when it has no WWN (a converged adapter known only by its MAC).
std::string adapterIdentifier(const Json::Value& hbaData);

int qorj_mek_adapter_list(Json::Value& adData, int argc, char** argv);
int qorj_mek_adapter_query(Json::Value& adData, int argc, char** argv);

int qorj_mek_boot_update(Json::Value& adData, int argc, char** argv);
// Writes the image at imagePath to the adapter wwn on a worker thread under the
// timed wait; 0 for success, else the failure code.
int qorj_mek_boot_update_progress_indicator(const char* wwn, const char* imagePath);
void* qorj_mek_boot_update_thread(void* arg);

// The tick limit and tick length this copy of the tool was built with.
extern const int qorj_tick_limit;
extern const long qorj_tick_microseconds;

// Where "boot --update" takes its lock; tests that update in-process replace it.
extern const char* qorj_update_lock_path;

// Starts update workers; tests replace it to make a start fail.
extern int (*qorj_create_worker)(pthread_t* thread, const pthread_attr_t* attributes,
                                 void* (*start)(void*), void* arg);

// Whether an update was given up while its worker was still in the library,
// and how many such workers have not returned yet.
bool qorj_any_worker_abandoned();
int qorj_abandoned_workers_running();

}  // namespace qorj

#endif
