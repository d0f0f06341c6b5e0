#include "QorjSim.h"

#include <json/json.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim::dqorj {

std::string libraryDir(Variant variant)
{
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
    machine.writeFile(path, "QORBOOT image\n");
}

std::vector<std::string> trace(const SimCase& machine)
{
    std::vector<std::string> lines;
    if (!machine.exists(kTracePath))
        return lines;
    std::istringstream text(machine.readFile(kTracePath));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace sim::dqorj
