/*
 * Reads library responses without throwing. Every typed reader goes through memberOf or elementOf,
 * which hand back the shared null value for a non-object, a non-array or an index past the end.
 * The reader then checks the type before converting. So a bad response and a missing field read
 * alike.
 */
#include "MekQorjJson.h"

namespace qorj {

namespace {

std::string textOf(const Json::Value& value)
{
    return value.isString() ? value.asString() : std::string();
}

}  // namespace

const Json::Value& memberOf(const Json::Value& object, const char* name)
{
    if (!object.isObject())
        return Json::Value::nullSingleton();
    // On a const object, an absent member also reads as the null value rather than being added.
    return object[name];
}

const Json::Value& elementOf(const Json::Value& array, Json::ArrayIndex index)
{
    if (!array.isArray() || index >= array.size())
        return Json::Value::nullSingleton();
    return array[index];
}

Json::ArrayIndex arraySize(const Json::Value& array)
{
    return array.isArray() ? array.size() : 0;
}

std::string stringOf(const Json::Value& object, const char* name)
{
    return textOf(memberOf(object, name));
}

int intOf(const Json::Value& object, const char* name)
{
    const Json::Value& value = memberOf(object, name);
    // A member present but of another type reads as 0, the same as one that is absent.
    return value.isInt() ? value.asInt() : 0;
}

std::string stringAt(const Json::Value& array, Json::ArrayIndex index)
{
    return textOf(elementOf(array, index));
}

bool boolAt(const Json::Value& array, Json::ArrayIndex index)
{
    const Json::Value& value = elementOf(array, index);
    // Only a true boolean gives true; the number 1 or the text "true" gives false.
    return value.isBool() && value.asBool();
}

}  // namespace qorj
