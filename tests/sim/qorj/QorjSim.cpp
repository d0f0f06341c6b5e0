/*
 * Test helpers for a simulated machine running the dqorj library and the update tool. Tests
 * install a chosen build of the library and the tool, write a fixture read from the test tree to
 * the fixed fixture path, and add an image file. After the runs they read the trace the library
 * left back as lines. runOverlapping starts two commands through one bash script and coordinates
 * them with the holding and release files, so that the second command runs while the first is held
 * inside an update.
 */
#include "QorjSim.h"

#include <json/json.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace sim::dqorj {

std::string libraryDir(Variant variant)
{
    // Full leaves the switch and reaches the final return, so every variant, and any other value,
    // returns a folder.
    switch (variant) {
    case Variant::WithoutInit:
        return DQORJ_SIM_DIR_WITHOUT_INIT;
    case Variant::WithoutPorts:
        return DQORJ_SIM_DIR_WITHOUT_PORTS;
    case Variant::Full:
        break;
    }
    return DQORJ_SIM_DIR_FULL;
}

void installLibrary(SimCase& machine, Variant variant)
{
    machine.copyFile(libraryDir(variant) + "/libdqorj.so", "/usr/lib/libdqorj.so");
}

void installTool(SimCase& machine, const std::string& binary)
{
    machine.copyFile(binary, "pkg/mek_bootupdate");
}

// Throws when the file cannot be opened; otherwise the file's whole text is returned unchanged.
std::string fixture(const std::string& name)
{
    const std::string path = std::string(DQORJ_SIM_FIXTURES) + "/" + name + ".json";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("no fixture " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Json::Value fixtureValue(const std::string& name)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream text(fixture(name));
    // Parse failures throw with the parser's own message.
    if (!Json::parseFromStream(builder, text, &value, &errors))
        throw std::runtime_error("fixture " + name + " is not JSON: " + errors);
    return value;
}

void writeFixture(SimCase& machine, const std::string& json)
{
    machine.writeFile(kFixturePath, json);
}

void writeFixture(SimCase& machine, const Json::Value& fixture)
{
    Json::StreamWriterBuilder builder;
    writeFixture(machine, Json::writeString(builder, fixture));
}

void writeImage(SimCase& machine, const std::string& path)
{
    // The content is fixed; updates need only a readable file.
    machine.writeFile(path, "QORBOOT image\n");
}

std::vector<std::string> trace(const SimCase& machine)
{
    std::vector<std::string> lines;
    // With no trace file, for example when nothing loaded the library, the result is empty rather
    // than an error.
    if (!machine.exists(kTracePath))
        return lines;
    std::istringstream text(machine.readFile(kTracePath));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

int mostUpdatesAtOnce(const std::vector<std::string>& trace)
{
    int inside = 0;
    int most = 0;
    for (const std::string& line : trace) {
        // The "done" test must come first, because a done line also starts with
        // "adapterUpdateFlash ". For example, start, start, done, done gives 2, while start, done,
        // start, done gives 1.
        if (line.rfind("adapterUpdateFlash done ", 0) == 0)
            --inside;
        else if (line.rfind("adapterUpdateFlash ", 0) == 0)
            most = std::max(most, ++inside);
    }
    return most;
}

OverlapResult runOverlapping(SimCase& machine, const std::string& first, const std::string& second,
                             bool killFirst)
{
    const std::string holding = kHoldingPath;
    const std::string release = kReleasePath;
    // The wait for the held update is bounded, so that a first command that
    // never gets there still lets the case end (and fail). The driver's own
    // complaints go to its standard output; its standard error would also
    // carry the shell's notice of a killed job.
    const std::string script =
        "exec 2>/dev/null\n"
        "bash -c \"exec $1\" >/var/tmp/overlap-first.out 2>&1 &\n"
        "first=$!\n"
        "for ((i = 0; i < 3000; ++i)); do\n"
        "  [[ -e " + holding + " ]] && break\n"
        "  kill -0 \"$first\" || break\n"
        "  sleep 0.01\n"
        "done\n"
        "[[ -e " + holding + " ]] || echo 'the first command never held an update'\n"
        "first_status=\n"
        "if [[ \"$3\" == kill ]]; then\n"
        // The kernel gives a killed holder's lock back as it ends, not as the signal is sent.
        "  kill -KILL \"$first\"\n"
        "  wait \"$first\"\n"
        "  first_status=$?\n"
        "fi\n"
        "bash -c \"exec $2\" >/var/tmp/overlap-second.out 2>&1\n"
        "echo $? >/var/tmp/overlap-second.status\n"
        "touch " + release + "\n"
        "if [[ -z \"$first_status\" ]]; then\n"
        "  wait \"$first\"\n"
        "  first_status=$?\n"
        "fi\n"
        "echo \"$first_status\" >/var/tmp/overlap-first.status\n";
    const RunResult driver =
        machine.run({"/bin/bash", "-c", script, "overlap", first, second, killFirst ? "kill" : ""});
    // The script prints only its notice that the first command never held an update, so any output
    // or a nonzero status means the overlap did not happen.
    if (driver.status != 0 || !driver.out.empty())
        throw std::runtime_error("the overlapping runs could not be set up: " + driver.out);
    OverlapResult result;
    // Each command's output and its status come back from the files the script wrote.
    for (auto [run, name] : {std::pair{&result.first, "first"}, std::pair{&result.second, "second"}}) {
        const std::string base = std::string("/var/tmp/overlap-") + name;
        run->out = machine.readFile(base + ".out");
        run->status = std::stoi(machine.readFile(base + ".status"));
    }
    return result;
}

}  // namespace sim::dqorj
