/*
 * Runs the "mek" command line: argv[1] picks a command class from qorj_mek_class, and that class's
 * dispatcher picks a command from its own table by argv[2]. Help requests are answered before the
 * library is touched. Otherwise the library is set up and initialised, and the list of adapter
 * index strings is fetched as JSON. That list is handed to the chosen handler, and the library is
 * freed after it runs. Library replies are JSON values whose "error" or "status" members are read
 * into an integer code and a bounded message. User-given adapter ids resolve either as a 1-based
 * position in that list or by matching adapter fields.
 */
#include "MekQorj.h"

#include "MekQorjJson.h"
#include "MekQorjRoutines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace qorj {

// Each row pairs the word matched against argv[1] with its dispatcher and its usage printer;
// general help prints the names in this order.
const qorj_mek_class_t qorj_mek_class[2] = {
    {"adapter", qorj_mek_adapter, qorj_adapter_usage},
    {"boot", qorj_mek_boot, qorj_boot_usage},
};

// Rows are matched by exact string comparison against argv[2].
const qorj_mek_cmd_t qorj_mek_adapter_desc[2] = {
    {"--list", qorj_mek_adapter_list},
    {"--query", qorj_mek_adapter_query},
};

const qorj_mek_cmd_t qorj_mek_boot_desc[1] = {
    {"--update", qorj_mek_boot_update},
};

namespace {

bool isHelpWord(const char* word)
{
    return strcmp(word, "--help") == 0 || strcmp(word, "--ehelp") == 0;
}

void printGeneralHelp()
{
    printf("\nAvailable command options are:\n");
    for (const qorj_mek_class_t& commandClass : qorj_mek_class)
        printf("%s\t", commandClass.name);
    printf("\n\n");
}

const qorj_mek_class_t* findClass(const char* name)
{
    for (const qorj_mek_class_t& commandClass : qorj_mek_class) {
        if (strcmp(commandClass.name, name) == 0)
            return &commandClass;
    }
    return nullptr;
}

template <std::size_t Rows>
int dispatchCommand(const qorj_mek_cmd_t (&table)[Rows], Json::Value& adData, int argc,
                    char** argv)
{
    // With no argv[2] the empty string matches none of these rows, so the caller gets the "not
    // supported" error with an empty name.
    const char* command = argc > 2 ? argv[2] : "";
    for (const qorj_mek_cmd_t& row : table) {
        if (strcmp(row.name, command) == 0)
            return row.handler(adData, argc, argv);
    }
    printf("Error: \"%s\" Command not supported\n", command);
    return kExitCommandFailed;
}

// The exit status keeps only the low eight bits; a failure must not read as 0.
int failureStatus(int code)
{
    // Example: code 256 has low byte 0 and would exit as success, so it is replaced; code -1 has
    // low byte 0xFF and is kept.
    if (code != 0 && (code & 0xFF) == 0)
        return kExitUnrepresentableFailure;
    return code;
}

bool hasAdapters(const Json::Value& adData)
{
    return arraySize(memberOf(adData, "indexStrings")) >= 1;
}

void copyMessage(const std::string& message, char (&msg)[kMessageBufferSize])
{
    // The copy is cut to the buffer size minus one so the terminator always fits.
    const std::size_t length = std::min(message.size(), kMessageBufferSize - 1);
    memcpy(msg, message.data(), length);
    msg[length] = '\0';
}

// A response of another shape than the library's fails like a missing entry point.
void invocationFailed(int* code, char (&msg)[kMessageBufferSize])
{
    *code = -1;
    copyMessage("Qorj API invocation failed", msg);
}

bool isIntOrMissing(const Json::Value& value)
{
    return value.isInt() || value.isNull();
}

Json::Value withStatus(Json::Value response, int status)
{
    // A non-object reply, such as the null value used when no adapter is found, is replaced by an
    // empty object so "status" can be set.
    if (!response.isObject())
        response = Json::Value(Json::objectValue);
    response["status"] = status;
    return response;
}

// Only an id of decimal digits alone is an index; "2x", "+2" or " 2" could be
// a serial number or a name and are matched by value.
bool isIndexForm(const char* input)
{
    // Example: for "12", strspn gives 2 and input[2] is the terminator, so it is an index; ""
    // fails the first test.
    return *input != '\0' && input[strspn(input, "0123456789")] == '\0';
}

// The adapter an index-form id names, or 0 when it is not in 1..count.
Json::ArrayIndex adapterIndex(const char* digits, Json::ArrayIndex count)
{
    unsigned long long index = 0;
    for (const char* digit = digits; *digit != '\0'; ++digit) {
        // Example with count 3: "05" stays 0 after the first digit, then becomes 5 > 3 and returns
        // 0; "0" returns 0, so zero also means out of range.
        index = index * 10 + static_cast<unsigned>(*digit - '0');
        // Once past the count the number only grows, so it can never wrap
        // round to name another adapter.
        if (index > count)
            return 0;
    }
    return static_cast<Json::ArrayIndex>(index);
}

bool namesAdapter(const char* input, const Json::Value& hbaData)
{
    for (const char* field : {"serialNumber", "alias", "hardwarePath"}) {
        // Any one of the three fields equal to the whole input is a match.
        if (stringOf(hbaData, field) == input)
            return true;
    }
    return false;
}

// The end of both usages: what an adapter id may be.
void printAdapterIdForms()
{
    printf("\n\tadapter id could be any of:\n");
    printf("\t\t<adapter_id>\n");
    printf("\t\t<adapter-sn>\n");
    printf("\t\t<adapter-name>\n");
    printf("\t\t<adapter-hwpath>\n");
}

}  // namespace

std::string adapterIdentifier(const Json::Value& hbaData)
{
    const std::string wwn = stringOf(hbaData, "wwn");
    return wwn.empty() ? stringOf(hbaData, "hbaMAC") : wwn;
}

Json::Value hbaByIndexString(const std::string& indexString)
{
    Json::Value request(Json::objectValue);
    // Index strings of kMacIndexLength go out as "mac" and all others as "wwn", through the same
    // library call.
    request[indexString.size() == kMacIndexLength ? "mac" : "wwn"] = indexString;
    return callEntryPoint(libGetHbaByWwn, request);
}

void qorj_get_response_error(const Json::Value& response, int* code,
                             char (&msg)[kMessageBufferSize])
{
    // "error" is checked before "status", so a reply carrying both is judged by its error.
    if (!response.isObject())
        return invocationFailed(code, msg);
    if (response.isMember("error")) {
        const Json::Value& failure = response["error"];
        if (!(failure.isObject() || failure.isNull()) || !isIntOrMissing(memberOf(failure, "code")))
            return invocationFailed(code, msg);
        *code = intOf(failure, "code");
        copyMessage(stringOf(failure, "message"), msg);
        return;
    }
    if (!isIntOrMissing(response["status"]))
        return invocationFailed(code, msg);
    *code = intOf(response, "status");
    // On status 0 msg is left as the caller initialised it.
    if (*code != 0)
        copyMessage(stringOf(response, "message"), msg);
}

int printResponseError(const Json::Value& response)
{
    int code = 0;
    char msg[kMessageBufferSize] = "";
    qorj_get_response_error(response, &code, msg);
    // Prints only on failure and hands the code back so callers can branch on it.
    if (code != 0)
        printf("Error: %s\n", msg);
    return code;
}

Json::Value qorj_get_adapter_id(Json::Value& adData, const char* input)
{
    const Json::Value& indexStrings = memberOf(adData, "indexStrings");
    const Json::ArrayIndex count = arraySize(indexStrings);
    int code = 0;
    char msg[kMessageBufferSize] = "";

    if (isIndexForm(input)) {
        const Json::ArrayIndex index = adapterIndex(input, count);
        // An out-of-range index fails with status 1 without calling the library.
        if (index == 0)
            return withStatus(Json::Value(), 1);
        // The user's index is 1-based, the array is 0-based.
        Json::Value response = hbaByIndexString(stringAt(indexStrings, index - 1));
        qorj_get_response_error(response, &code, msg);
        // The status is the reply's own code, so a library failure reaches the caller.
        return withStatus(std::move(response), code);
    }

    // An empty id names nothing, rather than the first adapter with an empty field.
    if (input[0] == '\0')
        return withStatus(Json::Value(), 1);

    Json::Value response;
    for (Json::ArrayIndex index = 0; index < count; ++index) {
        // Each adapter is fetched in turn; one whose fetch fails prints its error and is skipped
        // instead of ending the search.
        response = hbaByIndexString(stringAt(indexStrings, index));
        if (printResponseError(response) != 0)
            continue;
        if (namesAdapter(input, memberOf(response, "hbaData")))
            return withStatus(std::move(response), 0);
    }
    // With no match this is the last reply fetched, or null turned into an empty object when there
    // are no adapters, marked with status 1.
    return withStatus(std::move(response), 1);
}

void qorj_adapter_usage(int)
{
    printf("\nUsage: mek adapter [OPTIONS] [ARGUMENTS] ...\n");
    printf("Example: mek adapter --list\n\n");
    printf("Available commands are:\n");
    printf("\t--list\n");
    printf("\t\tList all the adapters in the system\n\n");
    printf("\t--query <adapter_id>\n");
    printf("\t\tQuery attributes of adapter\n\n");
    printAdapterIdForms();
}

void qorj_boot_usage(int)
{
    printf("\nUsage: mek boot [OPTIONS] [ARGUMENTS] ...\n");
    printf("Direct Tessolan adapter specific commands using this option\n");
    printf("Example: mek boot --update 1 <image file>\n\n");
    printf("Available commands are:\n");
    printf("\t--update [<adapter_id>] <image file> [-a]");
    printf("\n\t\tUpdates the boot code in flash\n");
    printf("\t\t-a indicates boot code would be updated\n");
    printf("\t\ton all the Tessolan adapters found on the host\n");
    printf("\t\tAdapter id should not be given if -a is specified\n\n");
    printAdapterIdForms();
}

int qorj_mek_adapter(Json::Value& adData, int argc, char** argv)
{
    return dispatchCommand(qorj_mek_adapter_desc, adData, argc, argv);
}

int qorj_mek_boot(Json::Value& adData, int argc, char** argv)
{
    return dispatchCommand(qorj_mek_boot_desc, adData, argc, argv);
}

int qorj_mek_main(int argc, char** argv)
{
    // Help paths return before setupDLLEntryPoints, so usage text needs no library.
    if (argc < 2 || (argc == 2 && isHelpWord(argv[1]))) {
        printGeneralHelp();
        return 0;
    }
    const qorj_mek_class_t* commandClass = findClass(argv[1]);
    // A known class with no command, or with exactly one help word after it, prints that class's
    // usage.
    if (commandClass != nullptr && (argc == 2 || (argc == 3 && isHelpWord(argv[2])))) {
        commandClass->usage(0);
        return 0;
    }
    if (commandClass == nullptr) {
        printf("Error: \"%s\" Command class not supported\n\n", argv[1]);
        return kExitCommandFailed;
    }

    setupDLLEntryPoints();

    Json::Value request(Json::objectValue);
    request["appId"] = 0;
    // The same appId request is reused for the index-string call below.
    int code = printResponseError(callEntryPoint(libInitHbaLib, request));
    // A failed initialisation returns before libFreeHbaLib is called.
    if (code != 0)
        return failureStatus(code);

    Json::Value adData = callEntryPoint(libGetAllAdapterIndexString, request);
    code = printResponseError(adData);
    int result = 0;
    if (code != 0) {
        result = failureStatus(code);
    } else if (hasAdapters(adData)) {
        result = commandClass->handler(adData, argc, argv);
    } else {
        printf("Error: No tessolan adapters found\n");
        result = 1;
    }
    // Runs on every path after a successful initialisation: handler result, fetch failure or no
    // adapters.
    callEntryPoint(libFreeHbaLib);
    return result;
}

}  // namespace qorj
