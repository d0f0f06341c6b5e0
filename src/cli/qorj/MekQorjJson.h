#ifndef MEKQORJ_JSON_H
#define MEKQORJ_JSON_H

// Type-checked reads of library responses. JsonCpp throws when a value of one
// type is read as another; these read a missing or wrongly typed member as
// null, empty text, 0 or false instead.

#include <json/value.h>

#include <string>

namespace qorj {

const Json::Value& memberOf(const Json::Value& object, const char* name);
const Json::Value& elementOf(const Json::Value& array, Json::ArrayIndex index);
Json::ArrayIndex arraySize(const Json::Value& array);

std::string stringOf(const Json::Value& object, const char* name);
int intOf(const Json::Value& object, const char* name);

std::string stringAt(const Json::Value& array, Json::ArrayIndex index);
bool boolAt(const Json::Value& array, Json::ArrayIndex index);

}  // namespace qorj

#endif
