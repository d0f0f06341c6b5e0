#ifndef TESTS_QORJ_JSON_TEXT_H
#define TESTS_QORJ_JSON_TEXT_H

// Library requests and responses written as JSON text in the tests.

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>

namespace mek {

// The value of a JSON text that must parse.
inline Json::Value parseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << text << errors;
    return value;
}

}  // namespace mek

#endif
