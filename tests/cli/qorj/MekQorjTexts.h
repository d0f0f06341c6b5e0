/*
 * Holds the whole console texts that mek prints as std::string constants: the top-level help, the
 * adapter and boot usages, the update warning and the reboot notice. Both usages end with
 * kIdBlock, the shared list of forms an adapter id can take, added by string concatenation.
 */
#ifndef TESTS_QORJ_MEK_QORJ_TEXTS_H
#define TESTS_QORJ_MEK_QORJ_TEXTS_H

// The texts mek_bootupdate prints whole, as the tests expect them.

#include <string>

namespace mek {

const std::string kHelp = "\nAvailable command options are:\nadapter\tboot\t\n\n";

const std::string kIdBlock =
    "\n\tadapter id could be any of:\n"
    "\t\t<adapter_id>\n"
    "\t\t<adapter-sn>\n"
    "\t\t<adapter-name>\n"
    "\t\t<adapter-hwpath>\n";

const std::string kAdapterUsage =
    "\nUsage: mek adapter [OPTIONS] [ARGUMENTS] ...\n"
    "Example: mek adapter --list\n\n"
    "Available commands are:\n"
    "\t--list\n"
    "\t\tList all the adapters in the system\n\n"
    "\t--query <adapter_id>\n"
    "\t\tQuery attributes of adapter\n\n" +
    kIdBlock;

// The --update line has no newline of its own; the next literal begins with one.
const std::string kBootUsage =
    "\nUsage: mek boot [OPTIONS] [ARGUMENTS] ...\n"
    "Direct Tessolan adapter specific commands using this option\n"
    "Example: mek boot --update 1 <image file>\n\n"
    "Available commands are:\n"
    "\t--update [<adapter_id>] <image file> [-a]"
    "\n\t\tUpdates the boot code in flash\n"
    "\t\t-a indicates boot code would be updated\n"
    "\t\ton all the Tessolan adapters found on the host\n"
    "\t\tAdapter id should not be given if -a is specified\n\n" +
    kIdBlock;

// The space after "complete." is part of the expected output.
const std::string kWarning =
    "\n\nBoot code update can take a lot of time to complete. \n"
    "Please don't terminate the command as it could result in\n"
    "undesirable adapter state.\n\n";

const std::string kReboot =
    "A reboot of the system is needed for the newly updated image to be effective\n\n";

}  // namespace mek

#endif
